// The port table: audio ports from the processor's buses, control ports from its parameters.
#include <cmath>
#include <set>

#include "base/format.h"
#include "framework/bus.h"
#include "lv2/lv2.h"

namespace tessel::lv2 {

namespace {

// lv2:symbol's rule: a C identifier.
bool validSymbol(std::string_view s) {
  // The empty test comes first, so s[0] is read only when there is a first character.
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// "Input" -> "input": the bus name in lower case, anything but letters and digits as '_'.
std::string symbolStem(const std::string& name) {
  // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores.
  std::string s;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      s += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      s += c;
    } else {
      s += '_';
    }
  }
  // After the mapping above, only an empty name or a leading digit can still fail: "2nd In"
  // becomes "bus_2nd_in".
  return validSymbol(s) ? s : "bus_" + s;
}

// A stereo bus's channels are "L" and "R", any other bus's are numbered from 1.
std::string channelSuffix(int32_t channel, int32_t count, bool lower) {
  if (count == 2) return channel == 0 ? (lower ? "l" : "L") : (lower ? "r" : "R");
  return std::to_string(channel + 1);
}

// Appends one port per channel for one direction. Index is the port's position in the shared
// vector, so a second call carries on the numbering: one stereo input and one stereo output give
// 0, 1 and then 2, 3.
void addAudio(std::vector<Port>& ports, const bus::Configuration& buses, int32_t direction) {
  const int32_t count = buses.GetBusCount(bus::MediaTypeAudio, direction);
  for (int32_t b = 0; b < count; ++b) {
    const std::optional<bus::Info> info = buses.GetBusInfo(bus::MediaTypeAudio, direction, b);
    // A bus without info takes no port index, yet later buses keep their own number in Port::Bus.
    if (!info) continue;
    for (int32_t c = 0; c < info->ChannelCount; ++c) {
      Port port;
      port.Index = static_cast<uint32_t>(ports.size());
      port.Kind = direction == bus::DirectionInput ? PortKind::AudioInput : PortKind::AudioOutput;
      port.Symbol = symbolStem(info->Name) + "_" + channelSuffix(c, info->ChannelCount, true);
      port.Name = info->Name + " " + channelSuffix(c, info->ChannelCount, false);
      port.Bus = b;
      port.Channel = c;
      ports.push_back(std::move(port));
    }
  }
}

// An empty Error means the style fits. Continuous suits a stepped parameter too; its step count
// still reaches the port.
Error styleFits(const ControlEntry& control, const param::Parameter& p) {
  switch (control.Style) {
    case ControlStyle::Continuous:
      return {};
    case ControlStyle::Toggled:
      if (p.StepCount == 1 && p.Min == 0 && p.Max == 1) return {};
      return Errorf("control %q: parameter %d is not a 0..1 toggle", control.Symbol, p.ID);
    case ControlStyle::Integer:
    case ControlStyle::Enumeration:
      if (p.StepCount > 0) return {};
      return Errorf("control %q: parameter %d has no steps", control.Symbol, p.ID);
  }
  // Reached only by a Style value outside the enumerators, since each case above returns.
  return Errorf("control %q: unknown style", control.Symbol);
}

}  // namespace

// Ports are built in index order: input channels, output channels, then controls. On a refused
// control the half-built table is dropped and the result carries an empty one with the error.
Result<PortTable> PortTable::Make(const PluginEntry& entry, plugin::Processor& processor) {
  PortTable table;
  if (std::shared_ptr<bus::Configuration> buses = processor.GetBuses()) {
    addAudio(table.ports_, *buses, bus::DirectionInput);
    addAudio(table.ports_, *buses, bus::DirectionOutput);
  }
  std::shared_ptr<param::Registry> registry = processor.GetParameters();
  std::set<std::string> symbols;
  // Audio symbols go in first, so a control cannot take one of them, such as "input_l".
  for (const Port& audio : table.ports_) symbols.insert(audio.Symbol);
  std::set<uint32_t> driven;
  for (const ControlEntry& control : entry.Controls) {
    // A null Symbol is read as empty, which validSymbol then refuses.
    const std::string symbol = control.Symbol ? control.Symbol : "";
    if (!validSymbol(symbol)) return {{}, Errorf("control %q: not an LV2 symbol", symbol)};
    if (!symbols.insert(symbol).second) {
      return {{}, Errorf("control %q: symbol used twice", symbol)};
    }
    // Without a registry the first control is refused here, while an entry with no controls still
    // gets its audio ports.
    const param::Parameter* p = registry ? registry->Get(control.ParamID) : nullptr;
    if (!p) return {{}, Errorf("control %q: no parameter %d", symbol, control.ParamID)};
    if (!driven.insert(control.ParamID).second) {
      return {{}, Errorf("control %q: parameter %d has a port already", symbol, control.ParamID)};
    }
    // Must pass before the scale points are made: it ensures an Enumeration parameter has at least
    // one step.
    if (Error err = styleFits(control, *p)) return {{}, err};

    Port port;
    port.Index = static_cast<uint32_t>(table.ports_.size());
    port.Kind = PortKind::ControlInput;
    port.Symbol = symbol;
    port.Name = p->Name;
    port.ParamID = p->ID;
    port.Style = control.Style;
    port.Unit = control.Unit ? control.Unit : "";
    // The plain range comes from the two ends of the normalised one. DefaultValue is normalised as
    // well, so it takes the same conversion.
    port.Minimum = p->Denormalize(0);
    port.Maximum = p->Denormalize(1);
    port.Default = p->Denormalize(p->DefaultValue);
    port.Steps = p->StepCount;
    port.Logarithmic = p->LogarithmicFactor() > 0;
    if (control.Style == ControlStyle::Enumeration) {
      // StepCount counts the intervals, hence the inclusive end: Min 0 with StepCount 3 gives the
      // values 0, 1, 2 and 3. The label is formatted from the normalised value, so each plain
      // value is normalised first.
      for (int32_t i = 0; i <= p->StepCount; ++i) {
        const double value = p->Min + i;
        port.ScalePoints.push_back({value, p->FormatValue(p->Normalize(value))});
      }
    }
    table.ports_.push_back(std::move(port));
  }
  return {std::move(table), {}};
}

const Port* PortTable::At(uint32_t index) const {
  // At relies on each port's Index being its position in the vector.
  return index < ports_.size() ? &ports_[index] : nullptr;
}

std::optional<double> PortTable::ToNormalized(const param::Parameter& parameter, double plain) {
  if (!std::isfinite(plain)) return std::nullopt;
  return parameter.Normalize(plain);
}

double PortTable::ToPlain(const param::Parameter& parameter, double normalized) {
  return parameter.Denormalize(normalized);
}

}  // namespace tessel::lv2

// The LV2 glue's door: how a plug-in describes its LV2 plug-ins, the port table that the DSP, the
// .ttl generator and a UI all read, and the module's registration behind lv2_descriptor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "framework/param.h"
#include "framework/processor.h"

namespace tessel::lv2 {

// How a control port offers its parameter's values to the host.
enum class ControlStyle : uint8_t {
  Continuous,   // any value of the range
  Integer,      // lv2:integer: the parameter's steps, whole numbers
  Toggled,      // lv2:toggled: 0 or 1
  Enumeration,  // lv2:integer and lv2:enumeration, one scale point per step with its text
};

// One control input: the parameter it drives and what LV2 adds to it. The name, range, default,
// steps and the logarithmic mapping are the parameter's own.
struct ControlEntry {
  uint32_t ParamID = 0;
  const char* Symbol = "";  // lv2:symbol, what a user types
  ControlStyle Style = ControlStyle::Continuous;
  const char* Unit = nullptr;  // an LV2 units URI (units:hz), or null
};

// One LV2 plug-in. Its strings and controls are the plug-in's constants: they must outlive every
// use (the module keeps pointers to them).
struct PluginEntry {
  const char* URI = "";  // permanent: hosts store it in their sessions
  // A new processor, or null when none can be made. [instantiation thread]
  std::unique_ptr<plugin::Processor> (*Create)() = nullptr;
  // The control inputs in port order, after the audio ports.
  std::span<const ControlEntry> Controls;
};

enum class PortKind : uint8_t { AudioInput, AudioOutput, ControlInput };

struct ScalePoint {
  double Value = 0;
  std::string Label;
};

// One port, as the .ttl describes it and run() reads it.
struct Port {
  uint32_t Index = 0;
  PortKind Kind = PortKind::AudioInput;
  std::string Symbol;
  std::string Name;
  // Audio ports: the bus (of its direction) and the channel in it.
  int32_t Bus = 0;
  int32_t Channel = 0;
  // Control ports: the parameter, and its range and default as plain values.
  uint32_t ParamID = 0;
  ControlStyle Style = ControlStyle::Continuous;
  std::string Unit;
  double Minimum = 0;
  double Maximum = 0;
  double Default = 0;
  int32_t Steps = 0;  // the parameter's step count, 0 when continuous
  bool Logarithmic = false;
  std::vector<ScalePoint> ScalePoints;  // Enumeration only
};

// Every port of one plug-in, by index: the audio inputs bus after bus, then the audio outputs,
// then the control inputs. The DSP and a UI both address a parameter by these indices and
// convert with the two functions below, so a port value means what the same parameter value
// means in every format.
class PortTable {
 public:
  // The ports of entry over the processor's buses and parameters. An error names the first
  // control that does not fit: a parameter the processor lacks or two ports on one parameter,
  // a symbol that is not a C identifier or repeats, a Toggled parameter that is not a 0..1
  // toggle, an Integer or Enumeration one without steps.
  static Result<PortTable> Make(const PluginEntry& entry, plugin::Processor& processor);

  std::span<const Port> Ports() const { return ports_; }
  uint32_t Count() const { return static_cast<uint32_t>(ports_.size()); }
  // Null outside 0..Count()-1.
  const Port* At(uint32_t index) const;

  // The normalised value a control port's plain value stands for, with the parameter's own
  // Normalize: a finite value outside the range gives the range's end, NaN and infinities give
  // none (they change nothing, as the VST3 path ignores them). [any thread, no allocation]
  static std::optional<double> ToNormalized(const param::Parameter& parameter, double plain);
  // The plain value a control port carries for a normalised value (Denormalize).
  static double ToPlain(const param::Parameter& parameter, double normalized);

 private:
  std::vector<Port> ports_;
};

// Start-up, from a static initialiser of the module: the plug-ins lv2_descriptor offers, in its
// index order. Never throws; a refused list (empty, an entry without URI or Create, a URI twice) or
// a second registration is written to standard error and lv2_descriptor then offers nothing.
// Returns true on success.
bool MustRegister(std::span<const PluginEntry> plugins) noexcept;

}  // namespace tessel::lv2

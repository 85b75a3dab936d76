// The Quillon processor: parameters, presence toggles, program bank, block processing and state.
#include "quillon/processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/format.h"
#include "dsp/dither.h"
#include "dsp/fpenv.h"
#include "framework/bus.h"
#include "quillon/editor_model.h"
#include "quillon/format.h"
#include "quillon/shelf.h"

namespace quillon {
namespace {

using tessel::param::Parameter;

// Connects the host's parameters to the quantizer and keeps them in step with the program bank,
// the saved state and the editor. The constructor builds the controls and hands them to the bank,
// Initialize clears the quantizer and binds the program selector, and ProcessAudio turns the
// current controls into one settings value per block. Two presence toggles record whether the
// program carries a bit depth and a frequency; the formatters, the shelf frequency, the state
// flags and the editor's values all consult them. In the FIR edition hasFrequency_ is null, so it
// is tested before use.
constexpr const char* kDitherNames[] = {"None", "Rectangular", "Triangular", "Gauss",
                                        "Gauss (fast)"};

// The name at round-half-even(plain) of a fixed list; the framework only passes plain values of
// the parameter's own range, the clamp keeps any other value inside the list.
template <size_t N>
tessel::param::FormatFunc listFormatter(const std::array<std::string, N>& names) {
  // The names are captured by value because the formatter outlives the constructor's local arrays.
  // NaN is handled apart, since clamp would pass it through and converting it to an index is
  // undefined.
  return [names](double plain) {
    double r = std::isnan(plain) ? 0 : std::nearbyint(std::clamp(plain, 0.0, double(N - 1)));
    return names[static_cast<size_t>(r)];
  };
}

// Id 0 repeats kDepthID without a clash, because the toggles are never added to the registry; they
// are handed to the bank instead.
std::shared_ptr<Parameter> presenceToggle(const char* name) {
  return tessel::param::New(0, name).Toggle().Default(1).Build();
}

void zero(std::span<float> channel, size_t from, size_t to) {
  if (from < to) std::fill(channel.begin() + from, channel.begin() + to, 0.0f);
}

}  // namespace

processor::processor(editionKind edition, editorMaker makeEditor)
    : edition_(edition),
      makeEditor_(makeEditor),
      base_(std::make_shared<tessel::bus::Configuration>(tessel::bus::NewBuilder()
                                                             .WithStereoInput("Input")
                                                             .WithStereoOutput("Output")
                                                             .MustBuild())),
      quantizer_(edition) {
  hasDepth_ = presenceToggle("Program bit depth present");
  // The formatter holds its own reference to the toggle, not to the processor, so it stays valid
  // for as long as the parameter does.
  std::shared_ptr<Parameter> depthToggle = hasDepth_;
  controls_[kDepthID] =
      tessel::param::New(kDepthID, "Bit Depth")
          .Range(1, 32)
          .Steps(31)
          .Default(16)
          .Unit("Bit")
          .Formatter(
              [depthToggle](double v) { return formatDepth(v, depthToggle->GetNormalized() != 0); },
              nullptr)
          .Build();
  controls_[kLimitID] =
      tessel::param::New(kLimitID, "Limit")
          .Toggle()
          .Default(1)
          .Formatter(listFormatter(std::array<std::string, 2>{"Off", "On"}), nullptr)
          .Build();
  std::array<std::string, 5> ditherNames;
  std::copy(std::begin(kDitherNames), std::end(kDitherNames), ditherNames.begin());
  controls_[kDitherTypeID] = tessel::param::New(kDitherTypeID, "Dither Type")
                                 .Range(0, 4)
                                 .Steps(4)
                                 .Default(2)
                                 .Formatter(listFormatter(ditherNames), nullptr)
                                 .Build();
  controls_[kAmplitudeID] = tessel::param::New(kAmplitudeID, "Dither Amplitude")
                                .Range(0, 4)
                                .Default(1)
                                .Unit("Steps")
                                .Formatter([](double v) { return formatLegacyNumber(v); }, nullptr)
                                .Build();
  if (IsFIR()) {
    std::array<std::string, tessel::dsp::dither::kPresetCount> shaperNames;
    for (int i = 0; i < tessel::dsp::dither::kPresetCount; ++i) {
      shaperNames[i] = std::string(tessel::dsp::dither::PresetName(i));
    }
    controls_[kShapeID] = tessel::param::New(kShapeID, "Noiseshaper Type")
                              .Range(0, tessel::dsp::dither::kPresetCount - 1)
                              .Steps(tessel::dsp::dither::kPresetCount - 1)
                              .Default(0)
                              .Formatter(listFormatter(shaperNames), nullptr)
                              .Build();
  } else {
    hasFrequency_ = presenceToggle("Program frequency present");
    std::shared_ptr<Parameter> frequencyToggle = hasFrequency_;
    controls_[kShapeID] =
        tessel::param::New(kShapeID, "Frequency")
            .Range(200, 20000)
            .Logarithmic(10)
            .Default(14000)
            .Unit("Hz")
            .Formatter(
                [frequencyToggle](double v) {
                  return formatFrequency(v, frequencyToggle->GetNormalized() != 0);
                },
                nullptr)
            .Build();
  }

  // Just the five controls are registered here, in id order; the presence toggles stay hidden from
  // the host.
  if (tessel::Error err = base_.Parameters().Add(
          std::span<const std::shared_ptr<Parameter>>(controls_.data(), controls_.size()))) {
    throw std::logic_error("quillon: register parameters: " + err.Text());
  }

  // The bank's control order is the five ids, then the depth toggle, then the frequency toggle
  // where there is one: six controls in the FIR edition, seven in the others. The callback's index
  // into defaults depends on this order.
  std::vector<std::shared_ptr<Parameter>> programControls(controls_.begin(), controls_.end());
  programControls.push_back(hasDepth_);
  if (hasFrequency_) programControls.push_back(hasFrequency_);
  std::vector<double> defaults;
  for (const auto& p : programControls) defaults.push_back(p->GetNormalized());
  // Program 0 takes the values the controls were built with. Programs 1 and 2 start with
  // normalised 0 throughout, presence toggles included, so their bit depth is the minimum 1 and is
  // displayed as "0". The callback borrows the local defaults and must not be called once the
  // constructor has returned.
  presets_ = Bank::New(std::move(programControls), kProgramCount,
                       [&defaults](int32_t program, int32_t control) {
                         return program == 0 ? defaults[static_cast<size_t>(control)] : 0.0;
                       });
}

processor::~processor() = default;

// A refused rate returns before anything is changed, so the error memories and the selector's
// binding stay as they were.
tessel::Error processor::Initialize(double sampleRate, int32_t maxBlockSize) {
  if (!(std::isfinite(sampleRate) && sampleRate > 0)) {
    return tessel::Errorf("dither: invalid sample rate %g", sampleRate);
  }
  quantizer_.reset();
  presets_->BindSelector(base_.Parameters().Get(kProgramID));
  return base_.Initialize(sampleRate, maxBlockSize);
}

// The audio settings and the editor's dial both take the frequency from here, so they agree on it.
double processor::ShelfFrequency() const {
  if (!hasFrequency_ || hasFrequency_->GetNormalized() == 0) return 0;
  const Parameter& frequency = *controls_[kShapeID];
  return legacyFrequency(frequency.GetNormalized(), frequency.DefaultValue);
}

// Runs under the processing call's floating-point environment, where nearbyint rounds halves to
// even.
quantizerSettings processor::readSettings() const {
  quantizerSettings s;
  s.bits = static_cast<int>(std::nearbyint(controls_[kDepthID]->GetPlain()));
  s.limit = controls_[kLimitID]->GetNormalized() > 0.5;
  // Rounding comes before the cast because a cast truncates: a plain value of 2.9999999 has to
  // select 3, not 2.
  s.distribution = static_cast<tessel::dsp::dither::DitherType>(
      static_cast<int>(std::nearbyint(controls_[kDitherTypeID]->GetPlain())));
  s.amplitude = static_cast<float>(controls_[kAmplitudeID]->GetPlain());
  if (IsFIR()) {
    s.shape = static_cast<int>(std::nearbyint(controls_[kShapeID]->GetPlain()));
    s.frequency = 0;
  } else {
    s.shape = 0;
    s.frequency = ShelfFrequency();
  }
  return s;
}

void processor::ProcessAudio(tessel::process::Context& context) {
  const int32_t numSamples = context.NumSamples();
  if (numSamples <= 0) return;
  const size_t n = static_cast<size_t>(numSamples);
  // Has to precede readSettings, whose rounding relies on the environment this guard installs.
  tessel::dsp::FloatEnvironmentGuard environment;

  quantizer_.prepare(base_.SampleRate(), readSettings());

  const size_t outputs = std::min<size_t>(context.Output.size(), quantizer::kChannels);
  channelIO io[quantizer::kChannels];
  // Whole output lengths, not processed counts, go into the overlap test, because finish may also
  // clear samples beyond the count.
  size_t outputLength[quantizer::kChannels] = {0, 0};
  for (size_t c = 0; c < outputs; ++c) {
    std::span<float> out = context.Output[c];
    outputLength[c] = out.size();
    if (c < context.Input.size()) {
      std::span<float> in = context.Input[c];
      // The count is the shortest of block, input and output, so a short host buffer is not
      // overrun.
      io[c] = {in.data(), out.data(), std::min({n, in.size(), out.size()})};
    }
  }
  // Silences what the quantizer did not fill. An output without an input is cleared completely;
  // otherwise the rest of the block is: with 64 samples, 48 of input and 64 of output, samples 48
  // to 63 become zero.
  auto finish = [&](size_t c) {
    if (c >= outputs) return;
    std::span<float> out = context.Output[c];
    if (c >= context.Input.size()) {
      zero(out, 0, out.size());
    } else {
      zero(out, io[c].count, std::min(n, out.size()));
    }
  };

  // Channel 0 is complete before channel 1 starts. Only a host that lets one channel's output
  // overlap the other channel's input can tell the channels ran side by side; for it they run
  // in turn.
  if (outputs > 1 &&
      (overlaps(context.Output[0].data(), outputLength[0], io[1].input, io[1].count) ||
       overlaps(context.Output[1].data(), outputLength[1], io[0].input, io[0].count))) {
    quantizer_.process(random_, io[0], channelIO{});
    finish(0);
    quantizer_.process(random_, channelIO{}, io[1]);
    finish(1);
  } else {
    quantizer_.process(random_, io[0], io[1]);
    finish(0);
    finish(1);
  }
}

// The value is ignored, so an edit that lands on the minimum counts too: the depth then reads "1"
// instead of "0".
void processor::AutomationParameterChanged(uint32_t id, double) {
  if (id == kDepthID) hasDepth_->SetNormalized(1);
  if (id == kShapeID && hasFrequency_) hasFrequency_->SetNormalized(1);
}

void processor::ControllerParameterChanged(uint32_t id, double value) {
  AutomationParameterChanged(id, value);
}

// With both present the byte is 3; the FIR edition writes 0 or 1.
tessel::Error processor::SaveCustomState(tessel::state::Writer& writer) {
  uint8_t flags = 0;
  if (hasDepth_->GetNormalized() != 0) flags |= 1;
  if (hasFrequency_ && hasFrequency_->GetNormalized() != 0) flags |= 2;
  if (tessel::Error err = tessel::state::WriteUint8(writer, flags)) return err;
  return presets_->Save(writer);
}

// Values from 4 up use bits that have no meaning here and are refused before the bank is read. The
// toggles are set after the bank has loaded, so a failed load does not reach them here and the
// saved flags have the last word. A byte of 2 means no bit depth but a frequency; the FIR edition
// ignores that second bit.
tessel::Error processor::LoadCustomState(tessel::state::Reader& reader) {
  tessel::Result<uint8_t> flags = tessel::state::ReadUint8(reader);
  if (flags.err) return flags.err;
  if (flags.value >= 4) return tessel::Error(errInvalidProgramParameters);
  if (tessel::Error err = presets_->Load(reader)) return err;
  hasDepth_->SetNormalized(flags.value & 1);
  if (hasFrequency_) hasFrequency_->SetNormalized((flags.value >> 1) & 1);
  return {};
}

// The names must match kProgramCount in number, as their index is what ApplyFactoryProgram passes
// to the bank.
tessel::plugin::FactoryProgramList processor::FactoryPrograms() {
  return tessel::plugin::FactoryProgramList{
      .ID = 0,
      .Name = "Quillon",
      .ParameterID = kProgramID,
      .Names = {"Default", "Preset 1", "Preset 2"},
      .DefaultIndex = 0,
  };
}

void processor::ApplyFactoryProgram(int32_t index) {
  presets_->Select(index);
}

std::array<double, kControlCount> processor::editorValues() const {
  std::array<double, kControlCount> v;
  for (uint32_t id = 0; id < kControlCount; ++id) v[id] = controls_[id]->GetPlain();
  // The depth's range starts at 1, so 0 cannot be mistaken for a real depth.
  if (hasDepth_->GetNormalized() == 0) v[kDepthID] = 0;
  v[kLimitID] = controls_[kLimitID]->GetNormalized() > 0.5 ? 1 : 0;
  v[kAmplitudeID] = static_cast<float>(v[kAmplitudeID]);
  if (hasFrequency_) {
    v[kShapeID] = hasFrequency_->GetNormalized() != 0 ? frequencyPosition(ShelfFrequency()) : 0;
  }
  return v;
}

processor::editorChangeResult processor::editorChange(int id, editMode mode, double plain,
                                                      double depth) const {
  if (id < 0 || id >= kControlCount) return {};
  const Parameter& p = *controls_[static_cast<size_t>(id)];
  double target = plain;
  if (id == int(kDepthID) && mode == editMode::step) {
    // Steps count from the depth shown, which is 0 while none is present: one step up then gives
    // 1, where the parameter's own minimum of 1 would lead to 2.
    target = plain + depth;
  } else if (id == int(kAmplitudeID)) {
    // Drags and steps move the dial in the square root of the normalised amplitude.
    if (mode == editMode::drag || mode == editMode::step) {
      // An amplitude of 1 is normalised 0.25, so the dial stands at 0.5; a drag of 0.25 moves it
      // to 0.75, and 4 * 0.75 * 0.75 gives 2.25.
      const double position = std::clamp(plain + std::sqrt(p.GetNormalized()), 0.0, 1.0);
      target = 4 * position * position;
    }
  } else if (id == int(kShapeID) && hasFrequency_) {
    // The editor gives a dial position here, not hertz, whatever the mode. The FIR edition skips
    // this branch and keeps plain as the shaper's index.
    target = frequencyAtPosition(plain);
  }
  // NaN fails every comparison, so this also turns away infinities' and NaN's targets.
  if (!(std::abs(target) <= std::numeric_limits<double>::max())) return {};
  // Finite targets are pinned to the range, so a depth of 40 becomes 32. This follows the test
  // above because clamp would let NaN through and would turn infinity into a limit.
  target = std::clamp(target, p.Min, p.Max);
  if (id == int(kAmplitudeID)) target = static_cast<float>(target);

  editorChangeResult r;
  r.normalized = p.Normalize(target);
  if (id == int(kAmplitudeID)) {
    // Compared in single precision, the form the editor shows and the quantizer receives, so a
    // smaller difference does not count as an edit.
    r.changed = static_cast<float>(target) != static_cast<float>(p.GetPlain());
  } else {
    r.changed = r.normalized != p.GetNormalized();
  }
  // While no depth is present, an edit to the value already stored still has to be sent, since
  // sending it is what sets the toggle. Stepping from a shown 0 to 1 is such a case: the
  // normalised value stays 0. The frequency below follows the same rule.
  if (id == int(kDepthID) && hasDepth_->GetNormalized() == 0) r.changed = true;
  if (id == int(kShapeID) && hasFrequency_ && hasFrequency_->GetNormalized() == 0) {
    r.changed = true;
  }
  return r;
}

std::unique_ptr<tessel::plugin::EditorView> processor::CreateEditor(
    const tessel::plugin::EditorContext& context) {
  return makeEditor_ ? makeEditor_(*this, context) : nullptr;
}

// Leaves out the editor maker, so CreateEditor returns null for processors made here.
std::unique_ptr<tessel::plugin::Processor> newProcessor(int edition) {
  const std::optional<editionKind> kind = editionOf(edition);
  if (!kind) return nullptr;
  return std::make_unique<processor>(*kind);
}

}  // namespace quillon

// The Quillon processor: stereo buses, the five parameters and two hidden presence toggles, the
// quantizer and noise generators, the program bank, and the processor's block of the state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/error.h"
#include "framework/param.h"
#include "framework/processor.h"
#include "plugin/editor.h"
#include "quillon/bank.h"
#include "quillon/editions.h"
#include "quillon/quantizer.h"
#include "quillon/random.h"

namespace quillon {

inline constexpr tessel::Sentinel errInvalidProgramParameters{
    "dither: invalid saved program parameters"};

// Parameter ids; the framework adds the program selector as kProgramID.
inline constexpr uint32_t kDepthID = 0;
inline constexpr uint32_t kLimitID = 1;
inline constexpr uint32_t kDitherTypeID = 2;
inline constexpr uint32_t kAmplitudeID = 3;
inline constexpr uint32_t kShapeID = 4;  // "Noiseshaper Type" (FIR) or "Frequency" (shelf)
inline constexpr uint32_t kProgramID = 5;
inline constexpr int kControlCount = 5;
inline constexpr int kProgramCount = 3;

// How an editor edit gives its value (the numbers are the modes' own).
enum class editMode : int {
  set = 0,    // the plain value
  drag = 1,   // relatively while dragging; the gesture stays open
  step = 3,   // relatively, one complete gesture
  track = 4,  // absolutely while dragging; the gesture stays open
};
constexpr bool isTrackingMode(editMode mode) {
  return mode == editMode::drag || mode == editMode::track;
}

class processor;

// Makes the editor of one plug view over a processor: the X11 panel, which the editor's library
// supplies (quillon_lib), so that the processor alone links no window system.
using editorMaker = std::unique_ptr<tessel::plugin::EditorView> (*)(
    processor& proc, const tessel::plugin::EditorContext& context);

class processor final : public tessel::plugin::Processor,
                        public tessel::plugin::AutomationParameterProcessor,
                        public tessel::plugin::ControllerParameterProcessor,
                        public tessel::plugin::StatefulProcessor,
                        public tessel::plugin::FactoryProgramProvider,
                        public tessel::plugin::EditorProvider,
                        public tessel::plugin::TransportNeedsProvider {
 public:
  // Seeds the noise generators from the system's random source, so construct it off the audio
  // thread. Without makeEditor it offers no editor.
  explicit processor(editionKind edition, editorMaker makeEditor = nullptr);
  ~processor() override;

  std::shared_ptr<tessel::bus::Configuration> GetBuses() override { return base_.GetBuses(); }
  int32_t GetLatencySamples() override { return 0; }
  std::shared_ptr<tessel::param::Registry> GetParameters() override {
    return base_.GetParameters();
  }
  int32_t GetTailSamples() override { return 0; }
  // "dither: invalid sample rate %g" unless the rate is finite and positive; otherwise clears
  // both channels' error memories and binds the program selector to the bank. [set-up path]
  tessel::Error Initialize(double sampleRate, int32_t maxBlockSize) override;
  // [audio thread] Reads the controls once, then requantises channels 0 and 1. The host's
  // floating-point environment is replaced for the call and restored afterwards.
  void ProcessAudio(tessel::process::Context& context) override;
  tessel::Error SetActive(bool active) override { return base_.SetActive(active); }

  // A host or editor edit of the bit depth (frequency) marks the program as carrying one.
  void AutomationParameterChanged(uint32_t id, double value) override;
  void ControllerParameterChanged(uint32_t id, double value) override;

  // One flags byte (bit 0: bit depth present, bit 1: frequency present), then the bank's block.
  tessel::Error SaveCustomState(tessel::state::Writer& writer) override;
  tessel::Error LoadCustomState(tessel::state::Reader& reader) override;

  // "Default", "Preset 1", "Preset 2" on parameter kProgramID.
  tessel::plugin::FactoryProgramList FactoryPrograms() override;
  void ApplyFactoryProgram(int32_t index) override;

  // [UI thread] The editor of one plug view that makeEditor gives, or null without one.
  std::unique_ptr<tessel::plugin::EditorView> CreateEditor(
      const tessel::plugin::EditorContext& context) override;

  // Dithering needs no tempo or position: hosts may leave the transport out.
  bool NeedsTransport() override { return false; }

  editionKind Edition() const { return edition_; }
  bool IsFIR() const { return edition_ == editionKind::fir; }
  // Parameters 0..4 by id.
  tessel::param::Parameter& Control(uint32_t id) const { return *controls_[id]; }
  // "Program bit depth present".
  tessel::param::Parameter& HasDepth() const { return *hasDepth_; }
  // "Program frequency present"; null in the FIR edition.
  tessel::param::Parameter* HasFrequency() const { return hasFrequency_.get(); }
  Bank& Presets() const { return *presets_; }
  double SampleRate() const { return base_.SampleRate(); }

  // The shelf frequency in Hz the processor derives from the "Frequency" parameter (0 when the
  // program has no frequency, and always 0 in the FIR edition).
  double ShelfFrequency() const;

  // The values the editor shows by control id: the bit depth (0 while the program carries none),
  // the limit as 0 or 1, the dither type, the amplitude in single precision, and the noise-shaper
  // type or the frequency's position 0..1000 (0 while the program carries no frequency).
  std::array<double, kControlCount> editorValues() const;

  struct editorChangeResult {
    double normalized = 0;
    bool changed = false;
  };
  // The normalised value an editor edit of control `id` sets (mode and plain as ditherControl's
  // edit gives them, `depth` the shown bit depth), and whether sending it changes anything. The
  // target is kept inside the parameter's range; a NaN or infinite one changes nothing.
  editorChangeResult editorChange(int id, editMode mode, double plain, double depth) const;

  // Test seams: the generators and the error memories.
  legacyRandom& RandomForTest() { return random_; }
  quantizer& QuantizerForTest() { return quantizer_; }

 private:
  quantizerSettings readSettings() const;

  editionKind edition_;
  editorMaker makeEditor_;
  tessel::plugin::BaseProcessor base_;
  quantizer quantizer_;
  legacyRandom random_;
  std::array<std::shared_ptr<tessel::param::Parameter>, kControlCount> controls_;
  std::shared_ptr<tessel::param::Parameter> hasDepth_;
  std::shared_ptr<tessel::param::Parameter> hasFrequency_;
  std::unique_ptr<Bank> presets_;
};

// A new processor of the edition numbered `edition` without an editor, or null for a number
// outside 0..2.
std::unique_ptr<tessel::plugin::Processor> newProcessor(int edition);

}  // namespace quillon

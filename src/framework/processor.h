// The processor interface every plug-in implements, its optional capabilities, and the small
// base processor that holds the registry, the bus layout and the sample rate.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "framework/bus.h"
#include "framework/param.h"
#include "framework/process.h"
#include "framework/state.h"

namespace tessel::plugin {

// Defined with the editor interfaces; a processor that offers an editor includes them.
class EditorContext;
class EditorView;

// The contract between the framework and a plug-in's audio processor.
class Processor {
 public:
  virtual ~Processor();

  // The bus layout; null when the processor has none.
  virtual std::shared_ptr<bus::Configuration> GetBuses() = 0;
  virtual int32_t GetLatencySamples() = 0;
  // The parameter registry; null when the processor has none.
  virtual std::shared_ptr<param::Registry> GetParameters() = 0;
  virtual int32_t GetTailSamples() = 0;
  // [set-up path] Never runs while a process call does.
  virtual Error Initialize(double sampleRate, int32_t maxBlockSize) = 0;
  // [audio thread] One block or sub-block; must not allocate, lock or block.
  virtual void ProcessAudio(process::Context& context) = 0;
  virtual Error SetActive(bool active) = 0;
};

// The optional capabilities. Each is its own interface; the framework asks for one with
// As<Capability>(processor) at the moment it needs it and skips the step when it gets null.
template <class Capability>
Capability* As(Processor* processor) {
  return dynamic_cast<Capability*>(processor);
}

// One host call as an observer sees it. Method names are static texts, so reporting a call
// (also on the audio thread) copies no string.
struct HostCall {
  std::string_view Method;
  std::array<int64_t, 3> Int{};
  double Float = 0;
};

class HostCallObserver {
 public:
  virtual ~HostCallObserver();
  // On entry to each observed host operation, on the calling thread.
  virtual void ObserveHostCall(const HostCall& call) = 0;
};

class TerminatingProcessor {
 public:
  virtual ~TerminatingProcessor();
  // The framework calls it again after a failure, and never again after a success.
  virtual Error Terminate() = 0;
};

class ProcessingStateProcessor {
 public:
  virtual ~ProcessingStateProcessor();
  virtual Error SetProcessing(bool processing) = 0;
};

class OutputEventCapacityProvider {
 public:
  virtual ~OutputEventCapacityProvider();
  // How many output events a block of maxBlockSize samples may produce (at least 128 is kept).
  virtual int32_t OutputEventCapacity(int32_t maxBlockSize) = 0;
};

using LatencyChangeNotifier = std::function<void()>;

class LatencyChangeProcessor {
 public:
  virtual ~LatencyChangeProcessor();
  // The processor calls notify when its latency changed; the host is then asked to re-read it
  // (restartComponent). Call it on the UI thread, where hosts take that request, never on the
  // audio thread; after the instance is gone it does nothing.
  virtual void SetLatencyChangeNotifier(LatencyChangeNotifier notify) = 0;
};

class AutomationParameterProcessor {
 public:
  virtual ~AutomationParameterProcessor();
  // [audio thread] A registered parameter took a finite automation value, clamped to 0..1.
  virtual void AutomationParameterChanged(uint32_t id, double value) = 0;
};

// A write, from the controller or from automation, that moves a normalised value by no more than
// this is no change: the value stays and nothing reacts to it. Hosts echo values back rounded to
// single precision (Ardour sends every saved value back on re-opening a session, and every value
// the process call reported), and such an echo must not set a program's presence flags. A value
// the user sets in the plug-in's own editor is never an echo.
inline constexpr double UnchangedTolerance = 1e-6;

// [audio thread] How a host's value reaches a parameter while processing, in every plug-in
// format (a VST3 parameter change, an LV2 control port): a NaN or infinite value is ignored and
// any other clamped to [0, 1]; one within UnchangedTolerance of the current value is no change.
// Otherwise the parameter takes it and automation, when not null, hears of it. True when the
// value changed. Never allocates or locks.
bool ApplyAutomationValue(param::Parameter& parameter, double normalized,
                          AutomationParameterProcessor* automation);

class ControllerParameterProcessor {
 public:
  virtual ~ControllerParameterProcessor();
  // [UI thread] The editor or the host changed a parameter through the edit controller.
  virtual void ControllerParameterChanged(uint32_t id, double value) = 0;
};

class StatefulProcessor {
 public:
  virtual ~StatefulProcessor();
  // The processor's own block inside the component state.
  virtual Error LoadCustomState(state::Reader& reader) = 0;
  virtual Error SaveCustomState(state::Writer& writer) = 0;
};

class EditorStateProvider {
 public:
  virtual ~EditorStateProvider();
  // The controller's state.
  virtual Error LoadEditorState(state::Reader& reader) = 0;
  virtual Error SaveEditorState(state::Writer& writer) = 0;
};

// A processor's fixed list of named programs; the framework adds the program parameter.
struct FactoryProgramList {
  int32_t ID = 0;
  std::string Name;
  uint32_t ParameterID = 0;
  std::vector<std::string> Names;
  int32_t DefaultIndex = 0;
};

class FactoryProgramProvider {
 public:
  virtual ~FactoryProgramProvider();
  virtual FactoryProgramList FactoryPrograms() = 0;
  // Loads program index; may run on the audio thread or the UI thread (never both at once).
  virtual void ApplyFactoryProgram(int32_t index) = 0;
};

class MIDIControllerMapper {
 public:
  virtual ~MIDIControllerMapper();
  // The parameter a MIDI controller of an event input bus drives, or none.
  virtual std::optional<uint32_t> MIDIControllerAssignment(int32_t busIndex, int16_t channel,
                                                           int16_t controller) = 0;
};

class TransportNeedsProvider {
 public:
  virtual ~TransportNeedsProvider();
  // Whether ProcessAudio reads Context::Transport. False lets the host leave the transport out of
  // its process calls; without this capability the host is asked for all of it.
  virtual bool NeedsTransport() = 0;
};

class EditorProvider {
 public:
  virtual ~EditorProvider();
  // A new editor for one plug view; null means there is no editor.
  virtual std::unique_ptr<EditorView> CreateEditor(const EditorContext& context) = 0;
};

// What most processors share: the registry, the bus layout, the sample rate, and optional hooks.
// A processor keeps one and answers the matching Processor operations from it.
class BaseProcessor {
 public:
  using InitializeFunc = std::function<Error(double sampleRate, int32_t maxBlockSize)>;
  using SetActiveFunc = std::function<Error(bool active)>;
  using ResetFunc = std::function<void()>;

  // An empty registry, the given layout (Stereo() when null), sample rate 0, no hooks.
  explicit BaseProcessor(std::shared_ptr<bus::Configuration> buses = nullptr);

  // Stores the rate, then runs the initialise hook if set and returns its result.
  Error Initialize(double sampleRate, int32_t maxBlockSize);
  // When deactivating, runs the reset hook first; then the activation hook if set.
  Error SetActive(bool active);

  std::shared_ptr<param::Registry> GetParameters() const { return params_; }
  param::Registry& Parameters() const { return *params_; }
  std::shared_ptr<bus::Configuration> GetBuses() const { return buses_; }
  double SampleRate() const { return sampleRate_; }
  int32_t GetLatencySamples() const { return 0; }
  int32_t GetTailSamples() const { return 0; }

  void OnInitialize(InitializeFunc f) { onInitialize_ = std::move(f); }
  void OnSetActive(SetActiveFunc f) { onSetActive_ = std::move(f); }
  void OnReset(ResetFunc f) { onReset_ = std::move(f); }

 private:
  std::shared_ptr<param::Registry> params_;
  std::shared_ptr<bus::Configuration> buses_;
  double sampleRate_ = 0;
  InitializeFunc onInitialize_;
  SetActiveFunc onSetActive_;
  ResetFunc onReset_;
};

// A base processor over the stereo layout.
BaseProcessor NewBaseProcessor();
// A base processor over the given layout.
BaseProcessor NewBaseProcessor(bus::Configuration buses);
BaseProcessor NewBaseProcessor(std::shared_ptr<bus::Configuration> buses);

}  // namespace tessel::plugin

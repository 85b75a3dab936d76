// The framework component of one instance: the host operations behind the flat callbacks, and
// componentImpl, which drives the plug-in's processor through them.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/check.h"
#include "base/error.h"
#include "base/gate.h"
#include "framework/bus.h"
#include "framework/midi.h"
#include "framework/param.h"
#include "framework/process.h"
#include "plugin/host_calls.h"
#include "plugin/observer.h"
#include "vst3/abi.h"

namespace tessel::plugin {

class Processor;
class TerminatingProcessor;
class ProcessingStateProcessor;
class OutputEventCapacityProvider;
class LatencyChangeProcessor;
class AutomationParameterProcessor;
class ControllerParameterProcessor;
class StatefulProcessor;
class EditorStateProvider;
class FactoryProgramProvider;
class MIDIControllerMapper;
class EditorProvider;
// An instance's factory programs (plugin/programs.h); shared_ptr so that this header and the
// component's destructor need not see the type.
struct factoryPrograms;

// The framework form of the host's set-up record.
struct ProcessSetup {
  int32_t ProcessMode = 0;
  int32_t SymbolicSampleSize = 0;  // 0 = 32-bit float, 1 = 64-bit float
  int32_t MaxSamplesPerBlock = 0;
  double SampleRate = 0;
};

// The framework form of a bus description.
struct BusInfo {
  int32_t MediaType = 0;
  int32_t Direction = 0;
  int32_t ChannelCount = 0;
  std::string Name;
  int32_t BusType = 0;
  uint32_t Flags = 0;  // BusFlagDefaultActive
};
inline constexpr uint32_t BusFlagDefaultActive = 1;

// The framework form of a parameter description, filled from the Parameter.
struct ParameterInfo {
  uint32_t ID = 0;
  std::string Title;
  std::string ShortTitle;
  std::string Units;
  int32_t StepCount = 0;
  double DefaultValue = 0;  // normalised
  int32_t UnitID = 0;
  uint32_t Flags = 0;
};

// The initial maximum block size, used until the host's set-up.
inline constexpr int32_t DefaultMaxBlockSize = 8192;
// Limits of the parameter-change array made at set-up.
inline constexpr size_t MinParameterChanges = 128;
inline constexpr size_t MaxParameterChanges = 16384;
// The largest block set-up accepts (about 22 s at 48 kHz); larger blocks fail and change nothing.
inline constexpr int32_t MaxSupportedBlockSize = 1 << 20;
// Output event room when the processor has an event output bus.
inline constexpr size_t MinOutputEvents = 128;
// UnchangedTolerance, the echo rule of every host write, is defined with the processor
// interface; the editor's own edits are never echoes (EditParamNormalized).

// How far the host has taken an instance. A host call belongs to certain stages (the tags beside
// the method tables in bridge/component.cc); made in another one it still gets the answer it got
// before there were stages, and checking builds report it.
enum class lifecycleStage : uint8_t {
  created,      // made, or terminated again
  initialised,  // initialize succeeded
  setUp,        // setupProcessing succeeded while inactive
  active,       // setActive(true) succeeded
  processing,   // setProcessing(true) succeeded: process calls run the processor
};

// The stage's name in reports ("created", "initialised", "set up", "active", "processing").
const char* stageName(lifecycleStage stage);

// The VST3 speaker arrangement the component reports for a bus of channelCount channels.
uint64_t speakerArrangement(int32_t channelCount);

// The component of one instance. Fields are public: the component's operations live in several
// files (component.cc: lifecycle, buses, set-up; component_process.cc: Process; the controller,
// state and program files: the rest), all of which work on these fields.
//
// Threads: the audio thread runs only Process, which reads stage, processCtx and
// sampleRateBits atomically, and uses the context, the chunk lists, blockEvents, outputEvents
// and the host scratch, which nothing else touches between two set-ups. Everything else runs
// on the UI thread; SetupProcessing, SetActive and Terminate serialise on mu.
class componentImpl final {
 public:
  ~componentImpl();

  Error ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state);
  Error CanProcessSampleSize(int32_t symbolicSampleSize);
  Result<uint64_t> GetBusArrangement(int32_t direction, int32_t index);
  int32_t GetBusCount(int32_t mediaType, int32_t direction);
  Result<BusInfo> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index);
  int32_t GetLatencySamples();
  // An error for an unknown id (the callback then answers 0).
  Result<double> GetParamNormalized(uint32_t id);
  Result<std::string> GetParamStringByValue(uint32_t id, double valueNormalized);
  Result<double> GetParamValueByString(uint32_t id, std::string_view text);
  int32_t GetParameterCount();
  Result<ParameterInfo> GetParameterInfo(int32_t index);
  Result<std::vector<uint8_t>> GetState();
  int32_t GetTailSamples();
  Error Initialize();
  // An error for an unknown id (the callback then answers its input).
  Result<double> NormalizedParamToPlain(uint32_t id, double valueNormalized);
  Result<double> PlainParamToNormalized(uint32_t id, double plainValue);
  // Never locks or allocates.
  Error Process(vst3::ProcessData& data);
  Error SetActive(bool state);
  Error SetBusArrangements(std::span<const uint64_t> inputs, std::span<const uint64_t> outputs);
  Error SetIOMode(int32_t mode);
  Error SetParamNormalized(uint32_t id, double value);
  // The editor's write (its PerformEdit), as SetParamNormalized but never taken for an echo:
  // ControllerParameterChanged hears it also when the value does not move, since the user chose
  // that value (a program that carries no bit depth shows one once the user sets it).
  Error EditParamNormalized(uint32_t id, double value);
  Error SetProcessing(bool state);
  Error SetState(std::span<const uint8_t> data);
  Error SetupProcessing(const ProcessSetup& setup);
  Error Terminate();

  // Checking builds: reports call when the component is in none of the allowed stages. Never
  // allocates or locks. Use TESSEL_EXPECT_STAGE, which compiles to nothing in release builds.
  void expectStage(const hostCall& call, std::initializer_list<lifecycleStage> allowed,
                   const char* file, int line) const;
  // The final release's terminate: like Terminate, without the stage check.
  Error TerminateOnRelease();

  // Reports a host call to the processor's HostCallObserver, if it has one. Never allocates.
  void observe(const hostCall& call, int64_t i0 = 0, int64_t i1 = 0, int64_t i2 = 0,
               double f = 0) const;

  // The bus configuration in use: busConfig when known, else the processor's; may be null.
  std::shared_ptr<bus::Configuration> busesInUse() const;

  // A process call's claim on the published context. Process takes one before it touches the
  // context or any of the audio-thread lists, and keeps it to the end of the call:
  //   processScope scope(*this);
  //   process::Context* ctx = scope.Context();
  //   if (!ctx) return {};  // set-up is rebuilding the instance: do nothing, report success
  // Taking it never blocks: it enters processGate and loads the context. While one is held,
  // set-up, activation and termination wait for it before they change anything the audio
  // thread uses, and they free the old context only after every claim on it is gone.
  class processScope {
   public:
    explicit processScope(componentImpl& component);
    processScope(const processScope&) = delete;
    processScope& operator=(const processScope&) = delete;
    process::Context* Context() const { return ctx_; }

   private:
    Gate::Pass pass_;
    process::Context* ctx_ = nullptr;
  };

  // ---- Fields, in the order of the component's design ----

  // The plug-in's processor; its registry is read once at creation (registry below).
  std::unique_ptr<Processor> processor;
  // The processor as HostCallObserver, or null.
  HostCallObserver* hostCallObserver = nullptr;
  // The processor's other capabilities, looked up once at creation (the audio thread must not
  // search the processor's type); each null when the processor lacks it.
  struct capabilities {
    TerminatingProcessor* terminating = nullptr;
    ProcessingStateProcessor* processingState = nullptr;
    OutputEventCapacityProvider* outputEventCapacity = nullptr;
    LatencyChangeProcessor* latencyChange = nullptr;
    AutomationParameterProcessor* automation = nullptr;
    ControllerParameterProcessor* controllerParameter = nullptr;
    StatefulProcessor* stateful = nullptr;
    EditorStateProvider* editorState = nullptr;
    FactoryProgramProvider* factoryPrograms = nullptr;
    MIDIControllerMapper* midiMapper = nullptr;
    EditorProvider* editor = nullptr;
    TransportNeedsProvider* transportNeeds = nullptr;
  } caps;
  // Null when the processor offers no factory programs.
  std::shared_ptr<factoryPrograms> programs;
  // The published process context; never null after creation. Owned by ownedCtx.
  std::atomic<process::Context*> processCtx{nullptr};
  // Null until initialize or set-up learns the processor's buses.
  std::shared_ptr<bus::Configuration> busConfig;
  // Bits of the sample rate (a double); 0 until set-up.
  std::atomic<uint64_t> sampleRateBits{0};
  // Moved by the lifecycle calls; Process runs the processor only while it is processing, which
  // only setProcessing enters and leaves.
  std::atomic<lifecycleStage> stage{lifecycleStage::created};
  int32_t maxBlockSize = DefaultMaxBlockSize;
  // The processor's Terminate succeeded; it is not called again, not even by the final release.
  bool terminated = false;
  std::mutex mu;
  // Sub-block channel windows, with room for every channel of the buses of their direction.
  process::ChannelList chunkInput;
  process::ChannelList chunkOutput;
  // This block's input events; its capacity, reserved at creation, is never exceeded.
  std::vector<midi::Event> blockEvents;
  // Output events moved out of the context's queue for sending; capacity fixed at set-up.
  std::vector<midi::Event> outputEvents;
  // The first event output bus (its active flag is shared with the configuration), or none.
  std::optional<bus::Info> noteOutputBus;
  // Per-bus sub-block views, as long as the context's bus view lists.
  std::vector<process::BusBuffers> chunkInputBuses;
  std::vector<process::BusBuffers> chunkOutputBuses;
  // Host scratch: the host's queues and event lists are read into these during a process call.
  int32_t scratchOffset = 0;
  double scratchValue = 0;
  vst3::Event scratchEvent{};

  // ---- Beyond the design's fields ----

  // The processor's parameter registry, read at creation; may be null.
  std::shared_ptr<param::Registry> registry;
  // Owner of the published context.
  std::unique_ptr<process::Context> ownedCtx;
  // Process calls enter it for their processScope; UI-thread operations that change what a
  // process call uses close it (processExclusion).
  Gate processGate;

 private:
  friend std::unique_ptr<componentImpl> newComponent(std::unique_ptr<Processor> processor);
  componentImpl() = default;

  // Under mu: keeps process calls out until the returned guard ends; waits for calls in flight.
  class processExclusion;
  // SetParamNormalized's work; a value the user chose is applied even when it does not move.
  Error writeParamNormalized(uint32_t id, double value, bool chosen);
};

// Makes the component of a new processor (see the creation steps in component.cc): records the
// processor and its observer, and publishes a context for 8192-sample blocks. Null for a null
// processor.
std::unique_ptr<componentImpl> newComponent(std::unique_ptr<Processor> processor);

}  // namespace tessel::plugin

#if TESSEL_CHECKS_ON
#define TESSEL_EXPECT_STAGE(component, call, ...) \
  (component).expectStage((call), {__VA_ARGS__}, __FILE_NAME__, __LINE__)
#else
#define TESSEL_EXPECT_STAGE(component, call, ...) ((void)0)
#endif

// The component's creation, lifecycle, buses, speaker arrangements, activation and processing
// set-up.
#include "plugin/component.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "base/format.h"
#include "framework/processor.h"
#include "plugin/callbacks.h"
#include "vst3/errors.h"

namespace tessel::plugin {

namespace {

// The sample rate the processor is initialised with before the host's set-up.
constexpr double kInitialSampleRate = 48000;

}  // namespace

uint64_t speakerArrangement(int32_t channelCount) {
  namespace arr = vst3::SpeakerArr;
  switch (channelCount) {
    case 1:
      return arr::kMono;
    case 2:
      return arr::kStereo;
    case 4:
      return arr::k40Music;
    case 5:
      return arr::k50;
    case 6:
      return arr::k51;
    case 7:
      return arr::k70Music;
    case 8:
      return arr::k71Music;
    default:
      break;
  }
  // Other counts: the lowest channelCount speaker bits.
  if (channelCount <= 0) return 0;
  if (channelCount >= 64) return ~uint64_t{0};
  return (uint64_t{1} << channelCount) - 1;
}

// ---- Keeping process calls out of set-up ----

componentImpl::processScope::processScope(componentImpl& component) : pass_(component.processGate) {
  if (pass_) ctx_ = component.processCtx.load(std::memory_order_seq_cst);
}

// Taken under mu by the UI-thread operations that change what a process call uses. A host
// must not overlap these with process at all; should one do so anyway, the process call sees
// no context and returns at once instead of racing the rebuild, and the rebuild waits (on the
// UI thread, for at most the one call in flight) instead of freeing memory under it.
class componentImpl::processExclusion {
 public:
  explicit processExclusion(componentImpl& component) : closure_(component.processGate) {}

 private:
  Gate::Closure closure_;
};

// ---- Creation ----

std::unique_ptr<componentImpl> newComponent(std::unique_ptr<Processor> processor) {
  if (!processor) return nullptr;
  std::unique_ptr<componentImpl> c(new componentImpl());
  c->registry = processor->GetParameters();
  Processor* p = processor.get();
  c->hostCallObserver = As<HostCallObserver>(p);
  c->caps.terminating = As<TerminatingProcessor>(p);
  c->caps.processingState = As<ProcessingStateProcessor>(p);
  c->caps.outputEventCapacity = As<OutputEventCapacityProvider>(p);
  c->caps.latencyChange = As<LatencyChangeProcessor>(p);
  c->caps.automation = As<AutomationParameterProcessor>(p);
  c->caps.controllerParameter = As<ControllerParameterProcessor>(p);
  c->caps.stateful = As<StatefulProcessor>(p);
  c->caps.editorState = As<EditorStateProvider>(p);
  c->caps.factoryPrograms = As<FactoryProgramProvider>(p);
  c->caps.midiMapper = As<MIDIControllerMapper>(p);
  c->caps.editor = As<EditorProvider>(p);
  c->caps.transportNeeds = As<TransportNeedsProvider>(p);
  c->processor = std::move(processor);
  c->maxBlockSize = DefaultMaxBlockSize;
  c->ownedCtx = process::NewContext(DefaultMaxBlockSize, DefaultMaxBlockSize, c->registry);
  c->processCtx.store(c->ownedCtx.get(), std::memory_order_release);
  c->blockEvents.reserve(midi::EventQueue::kInitialCapacity);
  return c;
}

componentImpl::~componentImpl() = default;

void componentImpl::observe(const hostCall& call, int64_t i0, int64_t i1, int64_t i2,
                            double f) const {
  observeHostCall(hostCallObserver, call.method, i0, i1, i2, f);
}

std::shared_ptr<bus::Configuration> componentImpl::busesInUse() const {
  if (busConfig) return busConfig;
  return processor ? processor->GetBuses() : nullptr;
}

// ---- Stages ----

const char* stageName(lifecycleStage stage) {
  switch (stage) {
    case lifecycleStage::created:
      return "created";
    case lifecycleStage::initialised:
      return "initialised";
    case lifecycleStage::setUp:
      return "set up";
    case lifecycleStage::active:
      return "active";
    case lifecycleStage::processing:
      return "processing";
  }
  return "unknown";
}

void componentImpl::expectStage(const hostCall& call, std::initializer_list<lifecycleStage> allowed,
                                const char* file, int line) const {
  const lifecycleStage now = stage.load(std::memory_order_acquire);
  for (lifecycleStage s : allowed) {
    if (s == now) return;
  }
  char what[160];
  std::snprintf(what, sizeof what, "%.*s called while %s", static_cast<int>(call.method.size()),
                call.method.data(), stageName(now));
  ReportFailedCheck(what, file, line);
}

// ---- Lifecycle ----

Error componentImpl::Initialize() {
  observe(calls::componentInitialize);
  TESSEL_EXPECT_STAGE(*this, calls::componentInitialize, lifecycleStage::created);
  std::lock_guard<std::mutex> lock(mu);
  processExclusion exclusion(*this);
  if (Error err = processor->Initialize(kInitialSampleRate, maxBlockSize)) return err;
  busConfig = processor->GetBuses();
  lifecycleStage expected = lifecycleStage::created;
  stage.compare_exchange_strong(expected, lifecycleStage::initialised);
  return {};
}

Error componentImpl::Terminate() {
  TESSEL_EXPECT_STAGE(*this, calls::componentTerminate, lifecycleStage::initialised,
                      lifecycleStage::setUp);
  if (Error err = TerminateOnRelease()) return err;
  // Terminated while inactive: initialize may follow again. A terminate while active leaves the
  // stage alone, so a running host keeps processing as it did.
  const lifecycleStage now = stage.load(std::memory_order_acquire);
  if (now == lifecycleStage::initialised || now == lifecycleStage::setUp) {
    stage.store(lifecycleStage::created, std::memory_order_release);
  }
  return {};
}

Error componentImpl::TerminateOnRelease() {
  observe(calls::componentTerminate);
  TerminatingProcessor* terminating = caps.terminating;
  if (!terminating) return {};
  std::lock_guard<std::mutex> lock(mu);
  if (terminated) return {};
  processExclusion exclusion(*this);
  // A failure leaves terminated false, so a later terminate or the final release tries again.
  if (Error err = terminating->Terminate()) return err;
  terminated = true;
  return {};
}

Error componentImpl::SetIOMode(int32_t mode) {
  observe(calls::componentSetIoMode, mode);
  TESSEL_EXPECT_STAGE(*this, calls::componentSetIoMode, lifecycleStage::created);
  return {};
}

// ---- Buses ----

int32_t componentImpl::GetBusCount(int32_t mediaType, int32_t direction) {
  observe(calls::componentGetBusCount, mediaType, direction);
  std::shared_ptr<bus::Configuration> config = busesInUse();
  return config ? config->GetBusCount(mediaType, direction) : 0;
}

Result<BusInfo> componentImpl::GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) {
  observe(calls::componentGetBusInfo, mediaType, direction, index);
  std::shared_ptr<bus::Configuration> config = busesInUse();
  std::optional<bus::Info> info =
      config ? config->GetBusInfo(mediaType, direction, index) : std::nullopt;
  if (!info) return {{}, Error(bus::ErrBusNotFound)};
  BusInfo out;
  out.MediaType = info->MediaType;
  out.Direction = info->Direction;
  out.ChannelCount = info->ChannelCount;
  out.Name = info->Name;
  out.BusType = info->BusType;
  out.Flags = info->ActiveByDefault() ? BusFlagDefaultActive : 0;
  return {std::move(out), {}};
}

Error componentImpl::ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) {
  observe(calls::componentActivateBus, mediaType, direction, index, state ? 1.0 : 0.0);
  // Hosts switch buses while processing too; the process call maps whole buses only.
  TESSEL_EXPECT_STAGE(*this, calls::componentActivateBus, lifecycleStage::initialised,
                      lifecycleStage::setUp, lifecycleStage::active, lifecycleStage::processing);
  // Only a configuration learnt at initialize or set-up is switched: the processor's answer
  // before then may be a fresh copy whose flags nothing reads.
  if (!busConfig) return Error(bus::ErrBusNotFound);
  return busConfig->SetBusActive(mediaType, direction, index, state);
}

Result<uint64_t> componentImpl::GetBusArrangement(int32_t direction, int32_t index) {
  observe(calls::audioGetBusArrangement, direction, index);
  std::shared_ptr<bus::Configuration> config = busesInUse();
  std::optional<bus::Info> info =
      config ? config->GetBusInfo(bus::MediaTypeAudio, direction, index) : std::nullopt;
  if (!info) return {0, Error(bus::ErrBusNotFound)};
  return {speakerArrangement(info->ChannelCount), {}};
}

Error componentImpl::SetBusArrangements(std::span<const uint64_t> inputs,
                                        std::span<const uint64_t> outputs) {
  observe(calls::audioSetBusArrangements, static_cast<int64_t>(inputs.size()),
          static_cast<int64_t>(outputs.size()));
  TESSEL_EXPECT_STAGE(*this, calls::audioSetBusArrangements, lifecycleStage::initialised,
                      lifecycleStage::setUp);
  std::shared_ptr<bus::Configuration> config = busesInUse();
  // The layout is fixed: only the processor's own arrangements, bit for bit, are accepted, and
  // nothing is stored.
  auto matches = [&](int32_t direction, std::span<const uint64_t> requested) {
    const int32_t count = config ? config->GetBusCount(bus::MediaTypeAudio, direction) : 0;
    if (requested.size() != static_cast<size_t>(count)) return false;
    for (int32_t i = 0; i < count; ++i) {
      std::optional<bus::Info> info = config->GetBusInfo(bus::MediaTypeAudio, direction, i);
      if (!info || speakerArrangement(info->ChannelCount) != requested[static_cast<size_t>(i)]) {
        return false;
      }
    }
    return true;
  };
  if (!matches(bus::DirectionInput, inputs) || !matches(bus::DirectionOutput, outputs)) {
    return Error(vst3::ErrInvalidArgument);
  }
  return {};
}

// ---- Activation and processing ----

Error componentImpl::SetActive(bool state) {
  observe(calls::componentSetActive, state ? 1 : 0);
  if (state) {
    TESSEL_EXPECT_STAGE(*this, calls::componentSetActive, lifecycleStage::setUp);
  } else {
    // Validators also deactivate an inactive component.
    TESSEL_EXPECT_STAGE(*this, calls::componentSetActive, lifecycleStage::initialised,
                        lifecycleStage::setUp, lifecycleStage::active);
  }
  std::lock_guard<std::mutex> lock(mu);
  processExclusion exclusion(*this);
  if (!state) {
    if (process::Context* ctx = processCtx.load(std::memory_order_acquire)) {
      ctx->ResetParameterChanges();
      ctx->ClearAllEvents();
    }
  }
  if (Error err = processor->SetActive(state)) return err;
  // Only setProcessing leaves the processing stage, so that a host deactivating without
  // switching processing off first keeps processing as before.
  lifecycleStage expected = state ? lifecycleStage::setUp : lifecycleStage::active;
  stage.compare_exchange_strong(expected, state ? lifecycleStage::active : lifecycleStage::setUp);
  return {};
}

Error componentImpl::CanProcessSampleSize(int32_t symbolicSampleSize) {
  observe(calls::audioCanProcessSampleSize, symbolicSampleSize);
  if (symbolicSampleSize == vst3::kSample32) return {};
  return Error(vst3::ErrNotImplemented);
}

int32_t componentImpl::GetLatencySamples() {
  observe(calls::audioGetLatencySamples);
  return processor->GetLatencySamples();
}

int32_t componentImpl::GetTailSamples() {
  observe(calls::audioGetTailSamples);
  return processor->GetTailSamples();
}

Error componentImpl::SetupProcessing(const ProcessSetup& setup) {
  std::lock_guard<std::mutex> lock(mu);
  observe(calls::audioSetupProcessing, setup.MaxSamplesPerBlock, setup.ProcessMode,
          setup.SymbolicSampleSize, setup.SampleRate);
  TESSEL_EXPECT_STAGE(*this, calls::audioSetupProcessing, lifecycleStage::initialised,
                      lifecycleStage::setUp);
  // The buffers of a context are sized by the block: a hostile or broken host's block size must
  // not make set-up allocate gigabytes and get the host killed for lack of memory.
  if (setup.MaxSamplesPerBlock > MaxSupportedBlockSize) {
    return Errorf("setup processing: %d samples per block exceed the limit of %d",
                  setup.MaxSamplesPerBlock, MaxSupportedBlockSize);
  }
  processExclusion exclusion(*this);

  sampleRateBits.store(std::bit_cast<uint64_t>(setup.SampleRate), std::memory_order_release);
  if (setup.MaxSamplesPerBlock > 0) maxBlockSize = setup.MaxSamplesPerBlock;
  if (Error err = processor->Initialize(setup.SampleRate, maxBlockSize)) {
    return Errorf("setup processing: initialize processor: %w", err);
  }
  if (!busConfig) busConfig = processor->GetBuses();

  // Everything is built aside first, so that a failed allocation leaves the old context and
  // lists in place.
  const size_t changeCapacity =
      std::clamp(static_cast<size_t>(maxBlockSize), MinParameterChanges, MaxParameterChanges);
  std::unique_ptr<process::Context> ctx =
      process::NewContext(maxBlockSize, changeCapacity, registry);
  process::ChannelList newChunkInput;
  process::ChannelList newChunkOutput;
  std::vector<process::BusBuffers> newChunkInputBuses;
  std::vector<process::BusBuffers> newChunkOutputBuses;
  std::optional<bus::Info> newNoteOutputBus;
  std::vector<midi::Event> newOutputEvents;
  if (busConfig) {
    process::NewMultiBusContext(*ctx, busConfig);
    newChunkInput.Reserve(static_cast<size_t>(busConfig->TotalChannelCount(bus::DirectionInput)));
    newChunkOutput.Reserve(static_cast<size_t>(busConfig->TotalChannelCount(bus::DirectionOutput)));
    if (ctx->Buses) {
      // Copies with each bus's Info: the audio thread then only sets their Channels.
      newChunkInputBuses = ctx->Buses->InputBuses;
      newChunkOutputBuses = ctx->Buses->OutputBuses;
    }
    newNoteOutputBus = busConfig->GetBusInfo(bus::MediaTypeEvent, bus::DirectionOutput, 0);
    if (newNoteOutputBus) {
      size_t capacity = MinOutputEvents;
      if (OutputEventCapacityProvider* provider = caps.outputEventCapacity) {
        const int32_t wanted = provider->OutputEventCapacity(maxBlockSize);
        capacity = std::max(capacity, static_cast<size_t>(std::max(wanted, 0)));
        ctx->ReserveOutputEvents(capacity);
      }
      newOutputEvents.reserve(capacity);
    }
  }
  chunkInput = std::move(newChunkInput);
  chunkOutput = std::move(newChunkOutput);
  chunkInputBuses = std::move(newChunkInputBuses);
  chunkOutputBuses = std::move(newChunkOutputBuses);
  noteOutputBus = std::move(newNoteOutputBus);
  outputEvents = std::move(newOutputEvents);
  // The new context replaces the old one whole; queued changes, events and transport of the
  // old one are dropped with it. No process call holds it (processExclusion).
  processCtx.store(ctx.get(), std::memory_order_release);
  ownedCtx = std::move(ctx);
  lifecycleStage expected = lifecycleStage::initialised;
  stage.compare_exchange_strong(expected, lifecycleStage::setUp);
  return {};
}

Error componentImpl::SetProcessing(bool state) {
  observe(calls::audioSetProcessing, state ? 1 : 0);
  if (state) {
    TESSEL_EXPECT_STAGE(*this, calls::audioSetProcessing, lifecycleStage::active);
  } else {
    TESSEL_EXPECT_STAGE(*this, calls::audioSetProcessing, lifecycleStage::active,
                        lifecycleStage::processing);
  }
  if (ProcessingStateProcessor* p = caps.processingState) {
    if (Error err = p->SetProcessing(state)) return err;
  }
  // The running bit is set before processing starts and cleared after it stops, so that a
  // controller's program selection is never left pending with nobody to apply it.
  if (state) {
    // From any stage: process calls have always run once processing was switched on.
    if (programs) setProgramsRunning(*programs, true);
    stage.store(lifecycleStage::processing, std::memory_order_seq_cst);
  } else {
    lifecycleStage expected = lifecycleStage::processing;
    stage.compare_exchange_strong(expected, lifecycleStage::active, std::memory_order_seq_cst);
    if (programs) setProgramsRunning(*programs, false);
  }
  return {};
}

}  // namespace tessel::plugin

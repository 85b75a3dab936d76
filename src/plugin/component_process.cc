// The process call: the host's process data turned into the context, and the processor run
// sample-accurately over sub-blocks cut at the offsets of the block's parameter changes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "framework/processor.h"
#include "plugin/component.h"
#include "plugin/midi_output.h"
#include "plugin/programs.h"

namespace tessel::plugin {

namespace {

inline constexpr Sentinel errNoProcessConfig{"process: processing not set up"};
inline constexpr Sentinel errSampleSize{"process: host requested an unsupported sample size"};

// ---- The host's lists, read through accessors that tolerate a missing object or method ----

int32_t getParameterChangeCount(vst3::IParameterChanges* list) {
  if (!list || !list->vtbl || !list->vtbl->getParameterCount) return 0;
  return list->vtbl->getParameterCount(list);
}

vst3::IParamValueQueue* getParameterData(vst3::IParameterChanges* list, int32_t index) {
  if (!list || !list->vtbl || !list->vtbl->getParameterData) return nullptr;
  return list->vtbl->getParameterData(list, index);
}

vst3::ParamID getParameterId(vst3::IParamValueQueue* queue) {
  if (!queue || !queue->vtbl || !queue->vtbl->getParameterId) return 0;
  return queue->vtbl->getParameterId(queue);
}

int32_t getPointCount(vst3::IParamValueQueue* queue) {
  if (!queue || !queue->vtbl || !queue->vtbl->getPointCount) return 0;
  return queue->vtbl->getPointCount(queue);
}

// The host writes into locals, and the out-values change only when it reports success, so a
// failing host cannot leave half a point behind.
vst3::tresult getPoint(vst3::IParamValueQueue* queue, int32_t index, int32_t* offset,
                       double* value) {
  if (!queue || !queue->vtbl || !queue->vtbl->getPoint || !offset || !value) {
    return vst3::kResultFalse;
  }
  int32_t o = 0;
  double v = 0;
  const vst3::tresult r = queue->vtbl->getPoint(queue, index, &o, &v);
  if (r == vst3::kResultOk) {
    *offset = o;
    *value = v;
  }
  return r;
}

int32_t getEventCount(vst3::IEventList* list) {
  if (!list || !list->vtbl || !list->vtbl->getEventCount) return 0;
  return list->vtbl->getEventCount(list);
}

vst3::tresult getEvent(vst3::IEventList* list, int32_t index, vst3::Event* event) {
  if (!list || !list->vtbl || !list->vtbl->getEvent || !event) return vst3::kResultFalse;
  return list->vtbl->getEvent(list, index, event);
}

// A VST3 velocity (0..1) as a MIDI velocity: v x 127 rounded half away from zero, clamped.
uint8_t velocityToMIDI(float velocity) {
  const double scaled = std::round(static_cast<double>(velocity) * 127.0);
  if (!(scaled > 0)) return 0;  // also NaN
  if (scaled > 127) return 127;
  return static_cast<uint8_t>(scaled);
}

// The host's transport; each group of fields only when its validity bit is set.
void readTransport(const vst3::ProcessContext* host, process::TransportInfo& t) {
  t = process::TransportInfo{};
  if (!host) return;
  using PC = vst3::ProcessContext;
  const uint32_t state = host->state;
  t.IsPlaying = (state & PC::kPlaying) != 0;
  t.IsCycling = (state & PC::kCycleActive) != 0;
  t.IsRecording = (state & PC::kRecording) != 0;
  if (state & PC::kTempoValid) {
    t.HasTempo = true;
    t.Tempo = host->tempo;
  }
  if (state & PC::kTimeSigValid) {
    t.HasTimeSignature = true;
    t.TimeSigNumerator = host->timeSigNumerator;
    t.TimeSigDenominator = host->timeSigDenominator;
  }
  if (state & PC::kProjectTimeMusicValid) {
    t.HasMusicalTime = true;
    t.ProjectTimeMusic = host->projectTimeMusic;
  }
  if (state & PC::kBarPositionValid) {
    t.HasBarPosition = true;
    t.BarPositionMusic = host->barPositionMusic;
  }
  if (state & PC::kCycleValid) {
    t.HasCycle = true;
    t.CycleStartMusic = host->cycleStartMusic;
    t.CycleEndMusic = host->cycleEndMusic;
  }
  if (state & PC::kContTimeValid) {
    t.HasContinuousTime = true;
    t.ContinuousTimeSamples = host->continousTimeSamples;
  }
  if (state & PC::kClockValid) t.SamplesToNextClock = host->samplesToNextClock;
  t.ProjectTimeSamples = host->projectTimeSamples;
}

// Maps the host's buses of one direction onto the context's list and the per-bus views. A bus
// is taken whole or not at all: inactive, with another channel count than declared, or with a
// null channel pointer, it gets no channels. Output buses that are mapped are marked as not
// silent: our output is never digital silence, and a host must not be told it is.
void mapBuses(std::vector<process::BusBuffers>& views, process::ChannelList& list,
              vst3::AudioBusBuffers* host, int32_t hostCount, size_t length, bool outputs) {
  if (hostCount <= 0 || !host) return;
  const size_t n = std::min(static_cast<size_t>(hostCount), views.size());
  for (size_t i = 0; i < n; ++i) {
    process::BusBuffers& view = views[i];
    vst3::AudioBusBuffers& bus = host[i];
    if (!view.BusInfo.Active()) continue;
    if (view.BusInfo.ChannelCount != bus.numChannels) continue;
    if (!bus.channelBuffers32) continue;
    const size_t first = list.size();
    for (int32_t c = 0; c < bus.numChannels; ++c) {
      float* samples = bus.channelBuffers32[c];
      if (samples && !list.Append(process::ChannelBuffer(samples, length))) break;
    }
    const size_t appended = list.size() - first;
    if (appended != static_cast<size_t>(view.BusInfo.ChannelCount)) {
      list.Truncate(first);
      continue;
    }
    view.Channels = list.Window(first, appended);
    if (outputs) bus.silenceFlags = 0;
  }
}

// The part of a channel inside [s, e), for a channel longer than s.
process::ChannelBuffer window(process::ChannelBuffer channel, size_t s, size_t e) {
  return channel.subspan(s, std::min(channel.size(), e) - s);
}

// Cuts every bus view's channels to [s, e) into chunk, giving chunkViews those windows.
void cutBuses(const std::vector<process::BusBuffers>& views,
              std::vector<process::BusBuffers>& chunkViews, process::ChannelList& chunk, size_t s,
              size_t e) {
  for (size_t i = 0; i < views.size(); ++i) {
    const size_t first = chunk.size();
    for (const process::ChannelBuffer& channel : views[i].Channels) {
      if (channel.size() > s && !chunk.Append(window(channel, s, e))) break;
    }
    chunkViews[i].Channels = chunk.Window(first, chunk.size() - first);
  }
}

void cutList(const process::ChannelList& full, process::ChannelList& chunk, size_t s, size_t e) {
  for (const process::ChannelBuffer& channel : full) {
    if (channel.size() > s && !chunk.Append(window(channel, s, e))) break;
  }
}

// Fills the context from one process call's data and runs the processor over it. Lives on
// the audio thread's stack for one call; everything it touches was made at set-up.
class blockRunner {
 public:
  blockRunner(componentImpl& c, process::Context& ctx, vst3::ProcessData& data, int32_t length)
      : c_(c), ctx_(ctx), data_(data), length_(length) {}

  void collectEvents();
  void collectParameterChanges();
  // A program chosen in the controller while processing runs, applied now.
  void applyControllerPrograms();
  // Without changes: the whole block in one ProcessAudio.
  void runWhole();
  // With changes (sorted): sub-blocks between the change offsets, changes applied in between.
  void runSampleAccurate();

 private:
  void publishEvents(int32_t s, int32_t e);
  void applyGroup(std::span<const process::ParameterChange> group);
  void processSubBlock(int32_t s, int32_t e);

  componentImpl& c_;
  process::Context& ctx_;
  vst3::ProcessData& data_;
  const int32_t length_;
};

void blockRunner::collectEvents() {
  std::vector<midi::Event>& events = c_.blockEvents;
  vst3::Event& host = c_.scratchEvent;
  events.clear();
  const int32_t count = getEventCount(data_.inputEvents);
  for (int32_t i = 0; i < count; ++i) {
    host = vst3::Event{};
    if (getEvent(data_.inputEvents, i, &host) != vst3::kResultOk) continue;
    midi::Event event;
    switch (host.type) {
      case vst3::Event::kNoteOnEvent:
        event.Type = midi::EventType::NoteOn;
        event.Channel = static_cast<uint8_t>(host.noteOn.channel & 0xFF);
        event.Data1 = static_cast<uint8_t>(host.noteOn.pitch & 0xFF);
        event.Data2 = velocityToMIDI(host.noteOn.velocity);
        break;
      case vst3::Event::kNoteOffEvent:
        event.Type = midi::EventType::NoteOff;
        event.Channel = static_cast<uint8_t>(host.noteOff.channel & 0xFF);
        event.Data1 = static_cast<uint8_t>(host.noteOff.pitch & 0xFF);
        event.Data2 = velocityToMIDI(host.noteOff.velocity);
        break;
      default:
        continue;
    }
    event.Offset = host.sampleOffset;
    // The list keeps the capacity set-up gave it: the audio thread must not allocate, so a
    // block with more note events than that loses the rest.
    if (events.size() == events.capacity()) break;
    events.push_back(event);
  }
}

void blockRunner::collectParameterChanges() {
  vst3::IParameterChanges* changes = data_.inputParameterChanges;
  const int32_t queues = getParameterChangeCount(changes);
  for (int32_t q = 0; q < queues; ++q) {
    vst3::IParamValueQueue* queue = getParameterData(changes, q);
    if (!queue) continue;
    const vst3::ParamID id = getParameterId(queue);
    const int32_t points = getPointCount(queue);
    for (int32_t p = 0; p < points; ++p) {
      if (getPoint(queue, p, &c_.scratchOffset, &c_.scratchValue) != vst3::kResultOk) continue;
      ctx_.AddParameterChange(process::ParameterChange{id, c_.scratchValue, c_.scratchOffset});
    }
  }
}

void blockRunner::applyControllerPrograms() {
  if (factoryPrograms* programs = c_.programs.get()) {
    programs->applyPending(ctx_.GetParameterChanges());
  }
}

// The block's input events inside [s, e), moved to offsets from s, in arrival order.
void blockRunner::publishEvents(int32_t s, int32_t e) {
  ctx_.ClearInputEvents();
  for (const midi::Event& event : c_.blockEvents) {
    if (event.Offset < s || event.Offset >= e) continue;
    midi::Event moved = event;
    moved.Offset -= s;
    ctx_.AddInputEvent(moved);
  }
}

void blockRunner::runWhole() {
  publishEvents(0, length_);
  c_.processor->ProcessAudio(ctx_);
  sendOutputNotes(c_, ctx_, data_.outputEvents, 0, length_);
}

void blockRunner::runSampleAccurate() {
  const std::span<const process::ParameterChange> changes = ctx_.GetParameterChanges();
  int32_t last = 0;
  size_t i = 0;
  while (i < changes.size()) {
    // A group: the changes at one offset as the host gave it, before clamping to the block.
    const int32_t offset = changes[i].SampleOffset;
    size_t j = i;
    while (j < changes.size() && changes[j].SampleOffset == offset) ++j;
    const int32_t boundary = std::min(offset, length_);
    if (last < boundary) {
      processSubBlock(last, boundary);
      last = boundary;
    }
    for (size_t k = i; k < j; ++k) {
      c_.observe(calls::audioProcessParameter, changes[k].ParamID, changes[k].SampleOffset, 0,
                 changes[k].Value);
    }
    applyGroup(changes.subspan(i, j - i));
    i = j;
  }
  if (last < length_) processSubBlock(last, length_);
}

// Program changes first (each loads a whole program and asks for the host's restart), then every
// other change in arrival order; the program parameter itself moves only through applyIndex. A
// value that does not move is no change (see UnchangedTolerance).
void blockRunner::applyGroup(std::span<const process::ParameterChange> group) {
  factoryPrograms* programs = c_.programs.get();
  if (programs) {
    for (const process::ParameterChange& change : group) {
      if (!programs->isProgramParameter(change.ParamID)) continue;
      if (std::optional<int32_t> index = programs->index(change.Value)) {
        programs->applyIndex(*index);
      }
    }
  }
  AutomationParameterProcessor* automation = c_.caps.automation;
  const param::Registry* params = ctx_.Params().get();
  for (const process::ParameterChange& change : group) {
    if (programs && programs->isProgramParameter(change.ParamID)) continue;
    if (param::Parameter* p = params ? params->Get(change.ParamID) : nullptr) {
      ApplyAutomationValue(*p, change.Value, automation);
    }
  }
}

void blockRunner::processSubBlock(int32_t s, int32_t e) {
  ctx_.SetNumSamples(std::max(e - s, 0));
  const size_t from = static_cast<size_t>(std::max(s, 0));
  const size_t to = static_cast<size_t>(std::max(e, 0));

  // The sub-block's windows go into the reusable chunk lists, which are then swapped into the
  // context; swapping back afterwards restores the full block without copying or allocating.
  c_.chunkInput.Clear();
  c_.chunkOutput.Clear();
  process::MultiBusContext* buses = ctx_.Buses.get();
  const bool busViews = buses && c_.chunkInputBuses.size() == buses->InputBuses.size() &&
                        c_.chunkOutputBuses.size() == buses->OutputBuses.size();
  if (busViews) {
    cutBuses(buses->InputBuses, c_.chunkInputBuses, c_.chunkInput, from, to);
    cutBuses(buses->OutputBuses, c_.chunkOutputBuses, c_.chunkOutput, from, to);
    swap(buses->InputBuses, c_.chunkInputBuses);
    swap(buses->OutputBuses, c_.chunkOutputBuses);
  } else {
    cutList(ctx_.Input, c_.chunkInput, from, to);
    cutList(ctx_.Output, c_.chunkOutput, from, to);
  }
  swap(ctx_.Input, c_.chunkInput);
  swap(ctx_.Output, c_.chunkOutput);

  publishEvents(s, e);

  const process::TransportInfo saved = ctx_.Transport;
  const bool adjust = s > 0 && ctx_.Transport.IsPlaying;
  if (adjust) {
    process::TransportInfo& t = ctx_.Transport;
    t.ProjectTimeSamples += s;
    if (t.HasContinuousTime) t.ContinuousTimeSamples += s;
    const double samplesPerBeat =
        t.HasTempo && t.Tempo > 0 ? 60.0 / t.Tempo * ctx_.SampleRate : 0.0;
    if (t.HasMusicalTime && samplesPerBeat > 0) t.ProjectTimeMusic += s / samplesPerBeat;
  }

  c_.processor->ProcessAudio(ctx_);
  sendOutputNotes(c_, ctx_, data_.outputEvents, s, e - s);

  if (adjust) ctx_.Transport = saved;
  swap(ctx_.Input, c_.chunkInput);
  swap(ctx_.Output, c_.chunkOutput);
  if (busViews) {
    swap(buses->InputBuses, c_.chunkInputBuses);
    swap(buses->OutputBuses, c_.chunkOutputBuses);
  }
  ctx_.SetNumSamples(length_);
}

}  // namespace

// No lock, no allocation, no system call but the one wake-up of the restart thread after a
// program change (a futex wake, which never blocks).
Error componentImpl::Process(vst3::ProcessData& data) {
  if (stage.load(std::memory_order_acquire) != lifecycleStage::processing) {
    // Before setProcessing(true), or after setProcessing(false): nothing to do.
    TESSEL_EXPECT_STAGE(*this, calls::audioProcess, lifecycleStage::processing);
    return {};
  }
  processScope scope(*this);
  process::Context* ctx = scope.Context();
  if (!ctx) {
    // A set-up running beside this call keeps it out (processScope): it does nothing. Only a
    // component without any context lacks a processing configuration.
    if (!processCtx.load(std::memory_order_acquire)) return Error(errNoProcessConfig);
    return {};
  }
  observe(calls::audioProcess, data.numSamples, data.numInputs, data.numOutputs);
  if (data.symbolicSampleSize != vst3::kSample32) return Error(errSampleSize);

  ctx->SampleRate = std::bit_cast<double>(sampleRateBits.load(std::memory_order_acquire));
  ctx->ResetParameterChanges();
  ctx->ClearAllEvents();
  ctx->Input.Clear();
  ctx->Output.Clear();
  if (ctx->Buses) {
    for (process::BusBuffers& view : ctx->Buses->InputBuses) view.Channels = {};
    for (process::BusBuffers& view : ctx->Buses->OutputBuses) view.Channels = {};
  }

  const int32_t length = std::max(data.numSamples, 0);
  ctx->SetNumSamples(length);
  readTransport(data.processContext, ctx->Transport);
  // Without a bus configuration there are no views, and the processor sees no channels.
  if (ctx->Buses) {
    mapBuses(ctx->Buses->InputBuses, ctx->Input, data.inputs, data.numInputs,
             static_cast<size_t>(length), false);
    mapBuses(ctx->Buses->OutputBuses, ctx->Output, data.outputs, data.numOutputs,
             static_cast<size_t>(length), true);
  }

  blockRunner run(*this, *ctx, data, length);
  run.collectEvents();
  run.collectParameterChanges();
  run.applyControllerPrograms();
  if (ctx->HasParameterChanges()) {
    ctx->SortParameterChanges();
    run.runSampleAccurate();
  } else {
    run.runWhole();
  }
  return {};
}

}  // namespace tessel::plugin

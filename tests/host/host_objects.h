// Host-side VST3 objects for tests: parameter change lists and queues, event lists, process data
// with its own audio buffers, a component handler, memory streams, and one driven instance.
#pragma once

// Every object here is a real method-table object, as a host's would be: the module reaches it
// only through its interface pointer. The lists, process data and handler are header-only so
// that unit tests of src/plugin can hand them to the component without loading the module;
// HostInstance (host_objects.cc) drives a loaded module's instance.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Relative path: unit tests use these header-only objects without linking a host library.
#include "../../tools/vst3host/object.h"
#include "memory_stream.h"
#include "vst3/abi.h"

namespace testhost {

namespace vst3 = tessel::vst3;
using tessel::vst3test::MemoryStream;

// One parameter's points for a block. The test owns it; references only count.
class ParamValueQueue {
 public:
  struct Point {
    int32_t offset;
    double value;
  };

  explicit ParamValueQueue(vst3::ParamID id) : id_(id) {}
  ParamValueQueue(const ParamValueQueue&) = delete;
  ParamValueQueue& operator=(const ParamValueQueue&) = delete;

  vst3::IParamValueQueue* queue() { return &iface_.base; }
  vst3::ParamID id() const { return id_; }

  std::vector<Point> points;
  // getPoint of this index fails (a host refusing a read).
  std::optional<int32_t> failingPoint;
  std::atomic<uint32_t> refs{1};

 private:
  using Self = vst3host::Iface<vst3::IParamValueQueue, ParamValueQueue>;
  static ParamValueQueue& self(void* s) {
    return vst3host::OwnerOf<ParamValueQueue, vst3::IParamValueQueue>(s);
  }

  static vst3::tresult queryInterface(void* s, const char* iid, void** obj) {
    return vst3host::Answer(s, iid, obj, vst3::kIParamValueQueueIid, self(s).refs);
  }
  static uint32_t addRef(void* s) { return ++self(s).refs; }
  static uint32_t release(void* s) { return --self(s).refs; }
  static vst3::ParamID getParameterId(void* s) { return self(s).id_; }
  static int32_t getPointCount(void* s) { return static_cast<int32_t>(self(s).points.size()); }
  static vst3::tresult getPoint(void* s, int32_t index, int32_t* offset, double* value) {
    ParamValueQueue& q = self(s);
    if (q.failingPoint && *q.failingPoint == index) return vst3::kResultFalse;
    if (index < 0 || static_cast<size_t>(index) >= q.points.size() || !offset || !value) {
      return vst3::kInvalidArgument;
    }
    *offset = q.points[static_cast<size_t>(index)].offset;
    *value = q.points[static_cast<size_t>(index)].value;
    return vst3::kResultOk;
  }
  static vst3::tresult addPoint(void* s, int32_t offset, double value, int32_t* index) {
    ParamValueQueue& q = self(s);
    q.points.push_back({offset, value});
    if (index) *index = static_cast<int32_t>(q.points.size()) - 1;
    return vst3::kResultOk;
  }

  static constexpr vst3::IParamValueQueueVtbl vtbl_{
      &queryInterface, &addRef, &release, &getParameterId, &getPointCount, &getPoint, &addPoint};
  vst3::ParamID id_;
  Self iface_{{&vtbl_}, this};
};

// A block's parameter changes: one queue per parameter, in the order they were first added.
class ParameterChanges {
 public:
  ParameterChanges() = default;
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  vst3::IParameterChanges* changes() { return &iface_.base; }

  // Appends a point to the parameter's queue, making the queue when it is new.
  ParamValueQueue& Add(vst3::ParamID id, int32_t offset, double value) {
    ParamValueQueue& q = Queue(id);
    q.points.push_back({offset, value});
    return q;
  }
  // The parameter's queue, made (empty) when it is new.
  ParamValueQueue& Queue(vst3::ParamID id) {
    for (auto& q : queues) {
      if (q && q->id() == id) return *q;
    }
    queues.push_back(std::make_unique<ParamValueQueue>(id));
    return *queues.back();
  }
  // Empties every queue, keeping the queues (and their memory) for the next block.
  void ClearPoints() {
    for (auto& q : queues) {
      if (q) q->points.clear();
    }
  }
  void Clear() { queues.clear(); }

  struct Point {
    vst3::ParamID id;
    int32_t offset;
    double value;
    bool operator==(const Point&) const = default;
  };
  // Every point, queue after queue, as {id, offset, value}; then ClearPoints.
  std::vector<Point> TakePoints() {
    std::vector<Point> out;
    for (auto& q : queues) {
      if (!q) continue;
      for (const auto& p : q->points) out.push_back({q->id(), p.offset, p.value});
    }
    ClearPoints();
    return out;
  }

  // A null entry stands for a host handing out no queue at that index.
  std::vector<std::unique_ptr<ParamValueQueue>> queues;
  std::atomic<uint32_t> refs{1};

 private:
  using Self = vst3host::Iface<vst3::IParameterChanges, ParameterChanges>;
  static ParameterChanges& self(void* s) {
    return vst3host::OwnerOf<ParameterChanges, vst3::IParameterChanges>(s);
  }

  static vst3::tresult queryInterface(void* s, const char* iid, void** obj) {
    return vst3host::Answer(s, iid, obj, vst3::kIParameterChangesIid, self(s).refs);
  }
  static uint32_t addRef(void* s) { return ++self(s).refs; }
  static uint32_t release(void* s) { return --self(s).refs; }
  static int32_t getParameterCount(void* s) { return static_cast<int32_t>(self(s).queues.size()); }
  static vst3::IParamValueQueue* getParameterData(void* s, int32_t index) {
    ParameterChanges& c = self(s);
    if (index < 0 || static_cast<size_t>(index) >= c.queues.size()) return nullptr;
    ParamValueQueue* q = c.queues[static_cast<size_t>(index)].get();
    return q ? q->queue() : nullptr;
  }
  static vst3::IParamValueQueue* addParameterData(void* s, const vst3::ParamID* id,
                                                  int32_t* index) {
    if (!id) return nullptr;
    ParameterChanges& c = self(s);
    ParamValueQueue& q = c.Queue(*id);
    if (index) {
      for (size_t i = 0; i < c.queues.size(); ++i) {
        if (c.queues[i].get() == &q) *index = static_cast<int32_t>(i);
      }
    }
    return q.queue();
  }

  static constexpr vst3::IParameterChangesVtbl vtbl_{
      &queryInterface, &addRef, &release, &getParameterCount, &getParameterData, &addParameterData};
  Self iface_{{&vtbl_}, this};
};

// A block's events, in and out.
class EventList {
 public:
  EventList() { events.reserve(256); }
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  vst3::IEventList* list() { return &iface_.base; }

  static vst3::Event NoteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity) {
    vst3::Event e{};
    e.sampleOffset = offset;
    e.type = vst3::Event::kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    return e;
  }
  static vst3::Event NoteOff(int32_t offset, int16_t channel, int16_t pitch, float velocity) {
    vst3::Event e{};
    e.sampleOffset = offset;
    e.type = vst3::Event::kNoteOffEvent;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = -1;
    return e;
  }

  std::vector<vst3::Event> events;
  // getEvent of this index fails.
  std::optional<int32_t> failingEvent;
  std::atomic<uint32_t> refs{1};

 private:
  using Self = vst3host::Iface<vst3::IEventList, EventList>;
  static EventList& self(void* s) { return vst3host::OwnerOf<EventList, vst3::IEventList>(s); }

  static vst3::tresult queryInterface(void* s, const char* iid, void** obj) {
    return vst3host::Answer(s, iid, obj, vst3::kIEventListIid, self(s).refs);
  }
  static uint32_t addRef(void* s) { return ++self(s).refs; }
  static uint32_t release(void* s) { return --self(s).refs; }
  static int32_t getEventCount(void* s) { return static_cast<int32_t>(self(s).events.size()); }
  static vst3::tresult getEvent(void* s, int32_t index, vst3::Event* e) {
    EventList& l = self(s);
    if (l.failingEvent && *l.failingEvent == index) return vst3::kResultFalse;
    if (index < 0 || static_cast<size_t>(index) >= l.events.size() || !e) {
      return vst3::kInvalidArgument;
    }
    *e = l.events[static_cast<size_t>(index)];
    return vst3::kResultOk;
  }
  static vst3::tresult addEvent(void* s, vst3::Event* e) {
    if (!e) return vst3::kInvalidArgument;
    self(s).events.push_back(*e);
    return vst3::kResultOk;
  }

  static constexpr vst3::IEventListVtbl vtbl_{&queryInterface, &addRef,   &release,
                                              &getEventCount,  &getEvent, &addEvent};
  Self iface_{{&vtbl_}, this};
};

// Process data over audio buffers of its own: one bus per entry of the channel-count lists,
// every channel `capacity` samples, plus input and output changes, input and output events and
// a transport record, all attached. Tests detach or break any of them through data().
class ProcessBlock {
 public:
  ProcessBlock(std::vector<int32_t> inputChannels, std::vector<int32_t> outputChannels,
               int32_t capacity)
      : capacity_(capacity) {
    build(inputChannels, inputs_, inputBuses_);
    build(outputChannels, outputs_, outputBuses_);
    data_.processMode = vst3::kRealtime;
    data_.symbolicSampleSize = vst3::kSample32;
    data_.numSamples = capacity;
    data_.numInputs = static_cast<int32_t>(inputBuses_.size());
    data_.numOutputs = static_cast<int32_t>(outputBuses_.size());
    data_.inputs = inputBuses_.empty() ? nullptr : inputBuses_.data();
    data_.outputs = outputBuses_.empty() ? nullptr : outputBuses_.data();
    data_.inputParameterChanges = inputChanges.changes();
    data_.outputParameterChanges = outputChanges.changes();
    data_.inputEvents = inputEvents.list();
    data_.outputEvents = outputEvents.list();
    data_.processContext = &context;
    context.sampleRate = 48000;
  }
  ProcessBlock(const ProcessBlock&) = delete;
  ProcessBlock& operator=(const ProcessBlock&) = delete;

  vst3::ProcessData* data() { return &data_; }
  int32_t capacity() const { return capacity_; }

  std::span<float> Input(size_t bus, size_t channel) { return inputs_[bus][channel]; }
  std::span<float> Output(size_t bus, size_t channel) { return outputs_[bus][channel]; }
  vst3::AudioBusBuffers& InputBus(size_t bus) { return inputBuses_[bus]; }
  vst3::AudioBusBuffers& OutputBus(size_t bus) { return outputBuses_[bus]; }
  // The channel pointer array the host hands over for a bus (tests may null an entry).
  float*& OutputPointer(size_t bus, size_t channel) { return outputPointers_[bus][channel]; }
  float*& InputPointer(size_t bus, size_t channel) { return inputPointers_[bus][channel]; }

  void FillOutputs(float value) {
    for (auto& bus : outputs_) {
      for (auto& ch : bus) std::fill(ch.begin(), ch.end(), value);
    }
  }

  vst3::ProcessContext context{};
  ParameterChanges inputChanges;
  // What the module reports back; points accumulate until a test clears them.
  ParameterChanges outputChanges;
  EventList inputEvents;
  EventList outputEvents;

 private:
  using busSamples = std::vector<std::vector<float>>;

  void build(const std::vector<int32_t>& counts, std::vector<busSamples>& samples,
             std::vector<vst3::AudioBusBuffers>& buses) {
    std::vector<std::vector<float*>>& pointers =
        &samples == &inputs_ ? inputPointers_ : outputPointers_;
    samples.resize(counts.size());
    pointers.resize(counts.size());
    buses.resize(counts.size());
    for (size_t b = 0; b < counts.size(); ++b) {
      samples[b].assign(static_cast<size_t>(counts[b]),
                        std::vector<float>(static_cast<size_t>(capacity_), 0.0f));
      for (auto& ch : samples[b]) pointers[b].push_back(ch.data());
      buses[b] = vst3::AudioBusBuffers{};
      buses[b].numChannels = counts[b];
      buses[b].channelBuffers32 = pointers[b].empty() ? nullptr : pointers[b].data();
    }
  }

  int32_t capacity_;
  std::vector<busSamples> inputs_;
  std::vector<busSamples> outputs_;
  std::vector<std::vector<float*>> inputPointers_;
  std::vector<std::vector<float*>> outputPointers_;
  std::vector<vst3::AudioBusBuffers> inputBuses_;
  std::vector<vst3::AudioBusBuffers> outputBuses_;
  vst3::ProcessData data_{};
};

// A component handler that records every call (IComponentHandler and IComponentHandler2).
class ComponentHandler {
 public:
  struct Call {
    std::string method;
    vst3::ParamID id = 0;
    double value = 0;
  };

  ComponentHandler() = default;
  ComponentHandler(const ComponentHandler&) = delete;
  ComponentHandler& operator=(const ComponentHandler&) = delete;

  vst3::IComponentHandler* handler() { return &handler_.base; }

  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  std::atomic<uint32_t> refs{1};

 private:
  using Handler = vst3host::Iface<vst3::IComponentHandler, ComponentHandler>;
  using Handler2 = vst3host::Iface<vst3::IComponentHandler2, ComponentHandler>;

  void record(const char* method, vst3::ParamID id = 0, double value = 0) {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.push_back({method, id, value});
  }
  static ComponentHandler& self(void* s) {
    return vst3host::OwnerOf<ComponentHandler, vst3::IComponentHandler>(s);
  }
  static ComponentHandler& self2(void* s) {
    return vst3host::OwnerOf<ComponentHandler, vst3::IComponentHandler2>(s);
  }
  static vst3::tresult query(ComponentHandler& h, const char* iid, void** obj) {
    if (!obj) return vst3::kInvalidArgument;
    *obj = nullptr;
    if (!iid) return vst3::kInvalidArgument;
    if (vst3::iidEqual(iid, vst3::kFUnknownIid) ||
        vst3::iidEqual(iid, vst3::kIComponentHandlerIid)) {
      *obj = &h.handler_.base;
    } else if (vst3::iidEqual(iid, vst3::kIComponentHandler2Iid)) {
      *obj = &h.handler2_.base;
    } else {
      return vst3::kNoInterface;
    }
    ++h.refs;
    return vst3::kResultOk;
  }

  static vst3::tresult queryInterface(void* s, const char* iid, void** obj) {
    return query(self(s), iid, obj);
  }
  static uint32_t addRef(void* s) { return ++self(s).refs; }
  static uint32_t release(void* s) { return --self(s).refs; }
  static vst3::tresult beginEdit(void* s, vst3::ParamID id) {
    self(s).record("beginEdit", id);
    return vst3::kResultOk;
  }
  static vst3::tresult performEdit(void* s, vst3::ParamID id, double value) {
    self(s).record("performEdit", id, value);
    return vst3::kResultOk;
  }
  static vst3::tresult endEdit(void* s, vst3::ParamID id) {
    self(s).record("endEdit", id);
    return vst3::kResultOk;
  }
  static vst3::tresult restartComponent(void* s, int32_t flags) {
    self(s).record("restartComponent", 0, flags);
    return vst3::kResultOk;
  }

  static vst3::tresult queryInterface2(void* s, const char* iid, void** obj) {
    return query(self2(s), iid, obj);
  }
  static uint32_t addRef2(void* s) { return ++self2(s).refs; }
  static uint32_t release2(void* s) { return --self2(s).refs; }
  static vst3::tresult setDirty(void* s, vst3::TBool state) {
    self2(s).record("setDirty", 0, state ? 1 : 0);
    return vst3::kResultOk;
  }
  static vst3::tresult requestOpenEditor(void* s, vst3::FIDString) {
    self2(s).record("requestOpenEditor");
    return vst3::kResultOk;
  }
  static vst3::tresult startGroupEdit(void* s) {
    self2(s).record("startGroupEdit");
    return vst3::kResultOk;
  }
  static vst3::tresult finishGroupEdit(void* s) {
    self2(s).record("finishGroupEdit");
    return vst3::kResultOk;
  }

  static constexpr vst3::IComponentHandlerVtbl vtbl_{
      &queryInterface, &addRef, &release, &beginEdit, &performEdit, &endEdit, &restartComponent};
  static constexpr vst3::IComponentHandler2Vtbl vtbl2_{
      &queryInterface2,   &addRef2,        &release2,       &setDirty,
      &requestOpenEditor, &startGroupEdit, &finishGroupEdit};

  mutable std::mutex mu_;
  std::vector<Call> calls_;
  Handler handler_{{&vtbl_}, this};
  Handler2 handler2_{{&vtbl2_}, this};
};

// One instance of a class of a loaded module, driven through its interfaces in the order hosts
// use (host_objects.cc; link quillon_test_host).
class HostInstance {
 public:
  // createInstance(cid, IComponent id), then the IAudioProcessor and IEditController it answers.
  // Null with *error set when any step fails.
  static std::unique_ptr<HostInstance> Create(vst3::IPluginFactory* factory, int32_t classIndex,
                                              std::string* error);
  // Stop() when started, then releases every interface (the last release ends the instance).
  ~HostInstance();
  HostInstance(const HostInstance&) = delete;
  HostInstance& operator=(const HostInstance&) = delete;

  // initialize, setComponentHandler, getState into setComponentState, the bus queries,
  // setBusArrangements with the reported layout, activateBus on every audio bus,
  // canProcessSampleSize(32-bit), setupProcessing, setActive(true), setProcessing(true).
  // Empty on success, else the step that failed.
  std::string Start(double sampleRate, int32_t maxBlockSize);
  // setProcessing(false), setActive(false), terminate (controller, then component).
  std::string Stop();

  vst3::tresult Process(ProcessBlock& block) {
    return processor->vtbl->process(processor, block.data());
  }
  // The id of the parameter whose title is `title`, or none.
  std::optional<vst3::ParamID> ParameterID(const std::string& title);
  // Sets a parameter through the edit controller to the normalised value of `plain`.
  vst3::tresult SetPlain(vst3::ParamID id, double plain);
  double ToNormalized(vst3::ParamID id, double plain);

  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  vst3::IEditController* controller = nullptr;
  ComponentHandler handler;

 private:
  HostInstance() = default;
  bool started_ = false;
};

}  // namespace testhost

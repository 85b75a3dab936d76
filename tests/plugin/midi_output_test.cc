// MIDI controller mapping and note output for a processor that has them: the assignment
// limits, and which of the processor's output notes reach the host, where, and how.
#include "plugin/midi_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fake_processor.h"

namespace tessel::plugin {
namespace {

using testing::instance;

// Has one event bus each way: the mapping tests ask about input bus 0, and the note tests need an
// active output bus.
std::shared_ptr<bus::Configuration> midiBuses() {
  return std::make_shared<bus::Configuration>(bus::NewBuilder()
                                                  .WithStereoInput("In")
                                                  .WithStereoOutput("Out")
                                                  .WithEventInput("MIDI In")
                                                  .WithEventOutput("MIDI Out")
                                                  .MustBuild());
}

// Maps controller 7 of every channel to parameter 0, pitch bend to 1, controller 1 to an id
// that is not registered and controller 2 to kNoParamId.
class midiProcessor : public testing::ctlProcessor, public MIDIControllerMapper {
 public:
  using ctlProcessor::ctlProcessor;
  std::optional<uint32_t> MIDIControllerAssignment(int32_t busIndex, int16_t channel,
                                                   int16_t controller) override {
    // Noted before the answer is chosen, so asked also counts requests that get no assignment.
    asked.push_back({busIndex, channel, controller});
    if (controller == 7) return 0;
    if (controller == vst3::kPitchBend) return 1;
    if (controller == 1) return 99;
    if (controller == 2) return vst3::kNoParamId;
    return std::nullopt;
  }
  std::vector<std::array<int32_t, 3>> asked;
};

class MidiMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda gets the processor before the tests use the instance, so parameters 0 and 1 are
    // there when an assignment is checked against the registry.
    inst = instance::make<midiProcessor>(
        [](midiProcessor& p) { testing::addTwoParameters(p.Params()); }, midiBuses());
    ASSERT_TRUE(inst);
    h = inst->handle;
  }
  std::unique_ptr<instance> inst;
  uint64_t h = 0;
};

TEST_F(MidiMappingTest, AssignmentsWithinTheLimits) {
  EXPECT_EQ(CoreHasMIDIControllerMapping(h), 1);
  struct testCase {
    vst3::int32 bus;
    vst3::int16 channel;
    vst3::int16 controller;
    vst3::tresult want;
    vst3::ParamID id;
  } cases[] = {
      {0, 0, 7, vst3::kResultOk, 0},      {0, 15, vst3::kPitchBend, vst3::kResultOk, 1},
      {0, 16, 7, vst3::kResultFalse, 0},  {0, -1, 7, vst3::kResultFalse, 0},
      {0, 0, 130, vst3::kResultFalse, 0}, {0, 0, -1, vst3::kResultFalse, 0},
      {1, 0, 7, vst3::kResultFalse, 0},   {-1, 0, 7, vst3::kResultFalse, 0},
      {0, 0, 1, vst3::kResultFalse, 0},   {0, 0, 2, vst3::kResultFalse, 0},
      {0, 0, 64, vst3::kResultFalse, 0},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bus << "/" << c.channel << "/" << c.controller);
    // A marker value: when there is no assignment, the caller's variable must keep it, so 12345
    // has to survive each kResultFalse row.
    vst3::ParamID id = 12345;
    EXPECT_EQ(CoreGetMIDIControllerAssignment(h, c.bus, c.channel, c.controller, &id), c.want);
    EXPECT_EQ(id, c.want == vst3::kResultOk ? c.id : 12345u);
  }
  // Out-of-range requests never reach the processor.
  EXPECT_EQ(inst->proc<midiProcessor>().asked.size(), 5u);
  // A missing out pointer is a caller's error, told apart from "no assignment" by its own result
  // code.
  EXPECT_EQ(CoreGetMIDIControllerAssignment(h, 0, 0, 7, nullptr), vst3::kInvalidArgument);
}

TEST(MidiMappingAbsent, NoMapperNoAssignments) {
  auto inst = instance::make<testing::ctlProcessor>([](testing::ctlProcessor&) {}, midiBuses());
  ASSERT_TRUE(inst);
  vst3::ParamID id = 0;
  EXPECT_EQ(CoreHasMIDIControllerMapping(inst->handle), 0);
  EXPECT_EQ(CoreGetMIDIControllerAssignment(inst->handle, 0, 0, 7, &id), vst3::kResultFalse);
  // A handle without an instance reads as having no mapping.
  EXPECT_EQ(CoreHasMIDIControllerMapping(0), 0);
}

// The host's output event list: keeps every event handed to it.
class eventSink {
 public:
  // The pointer is good for as long as the sink lives.
  vst3::IEventList* get() { return &iface_.base; }
  std::vector<vst3::Event> events;

 private:
  // base has to come first: the code under test gets a pointer to it, and self() casts that same
  // address back to iface to reach the owner.
  struct iface {
    vst3::IEventList base;
    eventSink* owner;
  };
  static eventSink& self(void* s) { return *static_cast<iface*>(s)->owner; }
  static vst3::tresult query(void*, const char*, void** obj) {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  // Serves as both addRef and release. Nothing is counted, since the sink lives on the test's
  // stack.
  static vst3::uint32 ref(void*) { return 1; }
  static vst3::int32 count(void* s) { return static_cast<vst3::int32>(self(s).events.size()); }
  static vst3::tresult getEvent(void*, vst3::int32, vst3::Event*) { return vst3::kResultFalse; }
  static vst3::tresult addEvent(void* s, vst3::Event* e) {
    // Keeps a copy, so the event can be checked after the sender's own one is gone.
    self(s).events.push_back(*e);
    return vst3::kResultOk;
  }
  static constexpr vst3::IEventListVtbl vtbl_{&query, &ref, &ref, &count, &getEvent, &addEvent};
  // owner holds this object's address, so a sink must not be copied or moved: the new one's list
  // would still write to the old one.
  iface iface_{{&vtbl_}, this};
};

midi::Event note(midi::EventType type, int32_t offset, uint8_t channel, uint8_t key,
                 uint8_t velocity) {
  // Fields not named here keep the defaults of midi::Event. Values are not checked, so a test can
  // build notes that are out of range.
  midi::Event e;
  e.Type = type;
  e.Offset = offset;
  e.Channel = channel;
  e.Data1 = key;
  e.Data2 = velocity;
  return e;
}

class NoteOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst = instance::make<testing::ctlProcessor>([](testing::ctlProcessor&) {}, midiBuses());
    ASSERT_TRUE(inst);
    ProcessSetup setup;
    setup.MaxSamplesPerBlock = 512;
    setup.SampleRate = 48000;
    // An Error reads as true when it holds a failure, so ASSERT_FALSE demands success.
    ASSERT_FALSE(inst->impl().SetupProcessing(setup));
    ctx = inst->impl().processCtx.load();
    ASSERT_TRUE(ctx);
  }
  std::unique_ptr<instance> inst;
  process::Context* ctx = nullptr;
};

TEST_F(NoteOutputTest, NotesInsideTheSubBlockReachTheHostAtTheirOffsets) {
  using T = midi::EventType;
  // The first two notes sit at the edges of what is allowed: offset 63 is the last one in a
  // 64-sample sub-block, and channel 15 and key 127 are the highest. The six after them break one
  // condition each.
  ctx->AddOutputEvent(note(T::NoteOn, 10, 3, 60, 100));
  ctx->AddOutputEvent(note(T::NoteOff, 63, 15, 127, 0));
  ctx->AddOutputEvent(note(T::NoteOn, 11, 16, 60, 100));    // channel 16
  ctx->AddOutputEvent(note(T::NoteOn, 12, 0, 200, 100));    // note 200
  ctx->AddOutputEvent(note(T::NoteOn, 13, 0, 60, 128));     // velocity 128
  ctx->AddOutputEvent(note(T::NoteOn, 64, 0, 60, 100));     // offset equal to the length
  ctx->AddOutputEvent(note(T::NoteOn, -1, 0, 60, 100));     // before the sub-block
  ctx->AddOutputEvent(note(T::ControlChange, 5, 0, 7, 9));  // not a note
  eventSink sink;
  // The sub-block starts at sample 100 of the host's block and has 64 samples. The processor's
  // offsets count from the sub-block, so the start is added: 10 becomes 110 and 63 becomes 163.
  sendOutputNotes(inst->impl(), *ctx, sink.get(), 100, 64);

  ASSERT_EQ(sink.events.size(), 2u);
  const vst3::Event& on = sink.events[0];
  EXPECT_EQ(on.type, vst3::Event::kNoteOnEvent);
  EXPECT_EQ(on.busIndex, 0);
  EXPECT_EQ(on.sampleOffset, 110);
  EXPECT_EQ(on.ppqPosition, 0);
  EXPECT_EQ(on.flags, 0);
  EXPECT_EQ(on.noteOn.channel, 3);
  EXPECT_EQ(on.noteOn.pitch, 60);
  // The MIDI velocity is scaled to the host's range of 0 to 1, so 100 becomes about 0.787.
  EXPECT_EQ(on.noteOn.velocity, 100.0f / 127.0f);
  EXPECT_EQ(on.noteOn.tuning, 0);
  EXPECT_EQ(on.noteOn.length, 0);
  // In VST 3 a note id of -1 says that the note has none.
  EXPECT_EQ(on.noteOn.noteId, -1);
  const vst3::Event& off = sink.events[1];
  EXPECT_EQ(off.type, vst3::Event::kNoteOffEvent);
  EXPECT_EQ(off.sampleOffset, 163);
  EXPECT_EQ(off.noteOff.channel, 15);
  EXPECT_EQ(off.noteOff.pitch, 127);
  EXPECT_EQ(off.noteOff.velocity, 0);
  EXPECT_EQ(off.noteOff.noteId, -1);
  // Everything was taken off the queue, and the list keeps its room.
  EXPECT_EQ(ctx->Events().Output().Size(), 0u);
  EXPECT_TRUE(inst->impl().outputEvents.empty());
  EXPECT_GE(inst->impl().outputEvents.capacity(), MinOutputEvents);
}

TEST_F(NoteOutputTest, NoListOrAnInactiveBusLeavesTheQueue) {
  ctx->AddOutputEvent(note(midi::EventType::NoteOn, 0, 0, 60, 100));
  // With no list to write to, the queue is not drained, so the note is still there to be sent
  // later.
  sendOutputNotes(inst->impl(), *ctx, nullptr, 0, 64);
  EXPECT_EQ(ctx->Events().Output().Size(), 1u);

  // An inactive bus also stops the sending before the queue is touched, even though a list is
  // given.
  ASSERT_FALSE(inst->impl().ActivateBus(bus::MediaTypeEvent, bus::DirectionOutput, 0, false));
  eventSink sink;
  sendOutputNotes(inst->impl(), *ctx, sink.get(), 0, 64);
  EXPECT_TRUE(sink.events.empty());
  EXPECT_EQ(ctx->Events().Output().Size(), 1u);

  ASSERT_FALSE(inst->impl().ActivateBus(bus::MediaTypeEvent, bus::DirectionOutput, 0, true));
  // The note that waited through both refused calls is sent now, which shows that neither of them
  // consumed it.
  sendOutputNotes(inst->impl(), *ctx, sink.get(), 0, 64);
  EXPECT_EQ(sink.events.size(), 1u);
}

TEST(NoteOutputWithoutBus, SendsNothing) {
  // Made without midiBuses(), so the instance gets the default buses of instance::make.
  auto inst = instance::make<testing::ctlProcessor>([](testing::ctlProcessor&) {});
  ASSERT_TRUE(inst);
  process::Context* ctx = inst->impl().processCtx.load();
  ctx->AddOutputEvent(note(midi::EventType::NoteOn, 0, 0, 60, 100));
  // A working list is given, so an empty result here cannot come from a missing one.
  eventSink sink;
  sendOutputNotes(inst->impl(), *ctx, sink.get(), 0, 64);
  EXPECT_TRUE(sink.events.empty());
}

}  // namespace
}  // namespace tessel::plugin

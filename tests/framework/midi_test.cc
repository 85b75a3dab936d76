// MIDI event texts, note accessors, queue ordering, full queues and the event buffer.
#include "framework/midi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessel::midi {
namespace {

// Checks how MIDI events print and what their note accessors return, then how queues order, refuse
// and copy events. The queue tests make note-on events with an offset and a tag in Data1, add them
// out of order and read the queue back as pairs of the two. The tag is what tells events at the
// same offset apart. The last test fills the input and output queues of one buffer and clears them
// in turn, so its counts depend on the steps before.
Event at(int32_t offset, uint8_t data1 = 0) {
  Event e;
  e.Type = EventType::NoteOn;
  e.Offset = offset;
  e.Data1 = data1;
  return e;
}

TEST(Event, StringTexts) {
  // The event holds a view of these bytes, not a copy, so the array must outlive the table.
  const uint8_t payload[5] = {0xF0, 1, 2, 3, 0xF7};
  struct Case {
    Event event;
    std::string want;
  };
  // The fields run: SysEx bytes, offset, bend value, type, channel, Data1, Data2. Pitch bend
  // prints the third field, -8192, and ignores data bytes 1 and 2. Program change leaves out its
  // 99, and clock drops even the channel. An unknown type prints its number and the offset.
  const Case cases[] = {
      {{{}, 12, 0, EventType::NoteOn, 0, 60, 100}, "NoteOn{ch:0, note:60, vel:100, offset:12}"},
      {{{}, 3, 0, EventType::NoteOff, 15, 127, 0}, "NoteOff{ch:15, note:127, vel:0, offset:3}"},
      {{{}, 1, 0, EventType::PolyPressure, 2, 64, 90},
       "PolyPressure{ch:2, note:64, pressure:90, offset:1}"},
      {{{}, 0, 0, EventType::ControlChange, 1, 7, 127},
       "ControlChange{ch:1, ctrl:7, val:127, offset:0}"},
      {{{}, 9, 0, EventType::ProgramChange, 4, 33, 99}, "ProgramChange{ch:4, prog:33, offset:9}"},
      {{{}, 2, 0, EventType::ChannelPressure, 3, 70, 5},
       "ChannelPressure{ch:3, pressure:70, offset:2}"},
      {{{}, 0, -8192, EventType::PitchBend, 0, 1, 2}, "PitchBend{ch:0, val:-8192, offset:0}"},
      {{payload, -4, 0, EventType::SysEx, 0, 0, 0}, "SysEx{bytes:5, offset:-4}"},
      {{{}, 0, 0, EventType::Clock, 9, 9, 9}, "Clock{offset:0}"},
      {{{}, 7, 0, EventType::ActiveSensing, 0, 0, 0}, "ActiveSensing{offset:7}"},
      {{{}, 5, 0, static_cast<EventType>(200), 1, 2, 3}, "EventType(200){offset:5}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.event.String(), c.want);
}

TEST(Event, TypeNames) {
  // The position in this list is the numeric value of the type, so reordering the enum breaks the
  // test. 14 is the first value without a name.
  const char* names[] = {"NoteOff",       "NoteOn",          "PolyPressure", "ControlChange",
                         "ProgramChange", "ChannelPressure", "PitchBend",    "SysEx",
                         "Clock",         "Start",           "Stop",         "Continue",
                         "Reset",         "ActiveSensing"};
  for (unsigned v = 0; v < 14; ++v) EXPECT_EQ(EventTypeName(static_cast<EventType>(v)), names[v]);
  EXPECT_EQ(EventTypeName(static_cast<EventType>(14)), "EventType(14)");
  EXPECT_EQ(EventTypeName(static_cast<EventType>(255)), "EventType(255)");
}

// Every event carries 60 and 100, but an accessor returns 0 where the byte means something else.
// Poly pressure has a note, while its second byte is a pressure and not a velocity.
TEST(Event, NoteAndVelocityOnlyWhereTheyMeanIt) {
  struct Case {
    EventType type;
    uint8_t note, velocity;
  };
  const Case cases[] = {
      {EventType::NoteOff, 60, 100},      {EventType::NoteOn, 60, 100},
      {EventType::PolyPressure, 60, 0},   {EventType::ControlChange, 0, 0},
      {EventType::ProgramChange, 0, 0},   {EventType::PitchBend, 0, 0},
      {static_cast<EventType>(99), 0, 0},
  };
  for (const Case& c : cases) {
    Event e;
    e.Type = c.type;
    e.Data1 = 60;
    e.Data2 = 100;
    EXPECT_EQ(e.Note(), c.note) << EventTypeName(c.type);
    EXPECT_EQ(e.Velocity(), c.velocity) << EventTypeName(c.type);
  }
}

std::vector<std::pair<int32_t, uint8_t>> order(const EventQueue& q) {
  std::vector<std::pair<int32_t, uint8_t>> out;
  for (const Event& e : q.Events()) out.emplace_back(e.Offset, e.Data1);
  return out;
}

TEST(EventQueue, KeepsOffsetOrderAndArrivalOrderOnTies) {
  struct Case {
    std::vector<int32_t> offsets;
    std::vector<std::pair<int32_t, uint8_t>> want;  // offset, arrival index
  };
  // In the first case offset 0 arrives last and comes out first, and the two events at 5 keep
  // their arrival order, 0 before 2. Negative offsets sort ahead of 0 like any other number.
  const Case cases[] = {
      {{5, 2, 5, 0}, {{0, 3}, {2, 1}, {5, 0}, {5, 2}}},
      {{0, 1, 2}, {{0, 0}, {1, 1}, {2, 2}}},
      {{3, 3, 3}, {{3, 0}, {3, 1}, {3, 2}}},
      {{9, -1, 4, -1}, {{-1, 1}, {-1, 3}, {4, 2}, {9, 0}}},
  };
  for (const Case& c : cases) {
    EventQueue q = NewEventQueue();
    for (size_t i = 0; i < c.offsets.size(); ++i) EXPECT_TRUE(q.Add(at(c.offsets[i], i)));
    EXPECT_EQ(order(q), c.want);
  }
}

TEST(EventQueue, FullQueueDropsAndCounts) {
  EventQueue q;
  EXPECT_EQ(q.Capacity(), EventQueue::kInitialCapacity);
  for (int32_t i = 0; i < 128; ++i) ASSERT_TRUE(q.Add(at(i)));
  // This event would sort to the front and the next one to the back; both are refused. Tag 7 tells
  // it apart from the accepted event at offset 0, whose tag is 0.
  EXPECT_FALSE(q.Add(at(0, 7)));
  EXPECT_FALSE(q.Add(at(500)));
  EXPECT_EQ(q.Size(), 128u);
  EXPECT_EQ(q.Capacity(), 128u);
  EXPECT_EQ(q.DroppedEvents(), 2u);
  EXPECT_EQ(q.Events().front().Data1, 0);  // the refused event did not displace anything
  // Clear resets the drop count along with the events but keeps the room already reserved.
  q.Clear();
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_EQ(q.DroppedEvents(), 0u);
  EXPECT_EQ(q.Capacity(), 128u);
}

TEST(EventQueue, ReserveAndCopiesKeepEventsAndCapacity) {
  EventQueue q(2);
  q.Add(at(4, 1));
  q.Add(at(1, 2));
  q.Reserve(300);
  EXPECT_GE(q.Capacity(), 300u);
  EXPECT_EQ(order(q), (std::vector<std::pair<int32_t, uint8_t>>{{1, 2}, {4, 1}}));
  // Copying a plain vector need not carry its capacity over. Because a full queue drops events, a
  // copy with less room would lose events that the original takes.
  EventQueue copy = q;
  EXPECT_EQ(copy.Capacity(), q.Capacity());
  EXPECT_EQ(order(copy), order(q));
  // Starting with room for one event shows that assignment takes over the larger capacity.
  EventQueue assigned(1);
  assigned = q;
  EXPECT_EQ(assigned.Capacity(), q.Capacity());
}

TEST(EventQueue, AppendAllEventsAppendsInQueueOrder) {
  EventQueue q;
  q.Add(at(8, 1));
  q.Add(at(2, 2));
  // The event at offset 100 stays first although the appended ones are earlier: appending does not
  // merge or sort the list.
  std::vector<Event> list = {at(100, 9)};
  q.AppendAllEvents(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Data1, 9);
  EXPECT_EQ(list[1].Offset, 2);
  EXPECT_EQ(list[2].Offset, 8);
}

TEST(EventBuffer, QueuesAreSeparate) {
  EventBuffer b = NewEventBuffer();
  b.AddInputEvent(at(1, 1));
  b.AddOutputEvent(at(2, 2));
  b.AddOutputEvent(at(0, 3));
  std::vector<Event> out;
  b.AppendOutputEvents(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Data1, 3);
  EXPECT_EQ(b.Input().Size(), 1u);

  b.ClearInput();
  EXPECT_EQ(b.Input().Size(), 0u);
  EXPECT_EQ(b.Output().Size(), 2u);
  b.AddInputEvent(at(1));
  b.ClearOutput();
  EXPECT_EQ(b.Output().Size(), 0u);
  EXPECT_EQ(b.Input().Size(), 1u);
  b.AddOutputEvent(at(1));
  b.ClearAll();
  EXPECT_EQ(b.Input().Size() + b.Output().Size(), 0u);

  // Reserving has to keep the event already queued, and it concerns the output queue alone, so the
  // input queue stays at its initial capacity.
  b.AddOutputEvent(at(6));
  b.ReserveOutputEvents(1000);
  EXPECT_GE(b.Output().Capacity(), 1000u);
  EXPECT_EQ(b.Output().Size(), 1u);
  EXPECT_EQ(b.Input().Capacity(), EventQueue::kInitialCapacity);
}

}  // namespace
}  // namespace tessel::midi

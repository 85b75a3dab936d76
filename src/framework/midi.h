// MIDI events, the offset-ordered event queue and the input/output event buffer of a process
// context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessel::midi {

enum class EventType : uint8_t {
  NoteOff = 0,
  NoteOn = 1,
  PolyPressure = 2,
  ControlChange = 3,
  ProgramChange = 4,
  ChannelPressure = 5,
  PitchBend = 6,
  SysEx = 7,
  Clock = 8,
  Start = 9,
  Stop = 10,
  Continue = 11,
  Reset = 12,
  ActiveSensing = 13,
};

// "NoteOn", "Clock", ...; values without a name give "EventType(<value>)".
std::string EventTypeName(EventType type);

// One channel or system message at a sample position of the block.
struct Event {
  // System-exclusive payload. A view, not a copy: it points into memory that outlives the block
  // (the host's event list), so events stay trivially copyable and queueing them never allocates.
  std::span<const uint8_t> SysEx;
  int32_t Offset = 0;
  int16_t Bend = 0;
  EventType Type = EventType::NoteOff;
  uint8_t Channel = 0;
  uint8_t Data1 = 0;
  uint8_t Data2 = 0;

  // Data1 for note-off, note-on and poly pressure; otherwise 0.
  uint8_t Note() const;
  // Data2 for note-off and note-on; otherwise 0.
  uint8_t Velocity() const;
  // "NoteOn{ch:0, note:60, vel:100, offset:12}" and the like.
  std::string String() const;
};

// Events kept in sample-offset order, with a capacity fixed when the queue is made or reserved.
// The queue belongs to the audio thread: it takes no lock, and a full queue drops the incoming
// event and counts it instead of growing.
class EventQueue {
 public:
  static constexpr size_t kInitialCapacity = 128;

  EventQueue();
  explicit EventQueue(size_t capacity);
  // Copies keep the source's capacity, which a plain vector copy would not.
  EventQueue(const EventQueue& other);
  EventQueue& operator=(const EventQueue& other);
  EventQueue(EventQueue&&) noexcept = default;
  EventQueue& operator=(EventQueue&&) noexcept = default;

  // Inserts after every queued event whose offset is not greater, so equal offsets keep their
  // arrival order and events added in offset order cost no moves. Gives false, and counts the
  // event as dropped, when the queue is full.
  bool Add(const Event& event);
  // Empties the queue (dropping the payload views) and the dropped count; the capacity stays.
  void Clear();
  // Appends every queued event in queue order. Allocates only when `list` lacks the room.
  void AppendAllEvents(std::vector<Event>& list) const;
  // Raises the capacity to at least n, keeping the events. Allocates: set-up only.
  void Reserve(size_t n);

  std::span<const Event> Events() const { return events_; }
  size_t Size() const { return events_.size(); }
  size_t Capacity() const { return events_.capacity(); }
  // Events refused since the last Clear because the queue was full.
  size_t DroppedEvents() const { return dropped_; }

 private:
  std::vector<Event> events_;
  size_t dropped_ = 0;
};

EventQueue NewEventQueue();

// The input and output queue of one process context.
class EventBuffer {
 public:
  bool AddInputEvent(const Event& event) { return input_.Add(event); }
  // A processor's outgoing event; the bridge sends note events on to the host.
  bool AddOutputEvent(const Event& event) { return output_.Add(event); }
  // Appends the output queue's events to `list` in queue order.
  void AppendOutputEvents(std::vector<Event>& list) const { output_.AppendAllEvents(list); }
  void ClearAll() {
    input_.Clear();
    output_.Clear();
  }
  void ClearInput() { input_.Clear(); }
  void ClearOutput() { output_.Clear(); }
  // Grows the output queue's capacity to at least n, keeping its events. Set-up only.
  void ReserveOutputEvents(size_t n) { output_.Reserve(n); }

  EventQueue& Input() { return input_; }
  const EventQueue& Input() const { return input_; }
  EventQueue& Output() { return output_; }
  const EventQueue& Output() const { return output_; }

 private:
  EventQueue input_;
  EventQueue output_;
};

EventBuffer NewEventBuffer();

}  // namespace tessel::midi

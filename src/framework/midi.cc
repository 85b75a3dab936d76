// MIDI event texts and the offset-ordered event queue.
#include "framework/midi.h"

#include "base/format.h"

namespace tessel::midi {

// Gives MIDI events a readable text and keeps them queued in sample-offset order. Room for events
// is set aside when a queue is made, copied or reserved; Add then works within that room, refuses
// events once it is used up, and counts the refusals until Clear. The text side is independent of
// the queue: String puts the fields that suit the event's type between the name from EventTypeName
// and the offset.
std::string EventTypeName(EventType type) {
  switch (type) {
    case EventType::NoteOff:
      return "NoteOff";
    case EventType::NoteOn:
      return "NoteOn";
    case EventType::PolyPressure:
      return "PolyPressure";
    case EventType::ControlChange:
      return "ControlChange";
    case EventType::ProgramChange:
      return "ProgramChange";
    case EventType::ChannelPressure:
      return "ChannelPressure";
    case EventType::PitchBend:
      return "PitchBend";
    case EventType::SysEx:
      return "SysEx";
    case EventType::Clock:
      return "Clock";
    case EventType::Start:
      return "Start";
    case EventType::Stop:
      return "Stop";
    case EventType::Continue:
      return "Continue";
    case EventType::Reset:
      return "Reset";
    case EventType::ActiveSensing:
      return "ActiveSensing";
  }
  return Sprintf("EventType(%d)", static_cast<unsigned>(type));
}

uint8_t Event::Note() const {
  switch (Type) {
    case EventType::NoteOff:
    case EventType::NoteOn:
    case EventType::PolyPressure:
      return Data1;
    default:
      return 0;
  }
}

uint8_t Event::Velocity() const {
  return Type == EventType::NoteOff || Type == EventType::NoteOn ? Data2 : 0;
}

std::string Event::String() const {
  std::string body;
  switch (Type) {
    case EventType::NoteOff:
    case EventType::NoteOn:
      body = Sprintf("ch:%d, note:%d, vel:%d, ", Channel, Data1, Data2);
      break;
    case EventType::PolyPressure:
      body = Sprintf("ch:%d, note:%d, pressure:%d, ", Channel, Data1, Data2);
      break;
    case EventType::ControlChange:
      body = Sprintf("ch:%d, ctrl:%d, val:%d, ", Channel, Data1, Data2);
      break;
    case EventType::ProgramChange:
      body = Sprintf("ch:%d, prog:%d, ", Channel, Data1);
      break;
    case EventType::ChannelPressure:
      body = Sprintf("ch:%d, pressure:%d, ", Channel, Data1);
      break;
    case EventType::PitchBend:
      body = Sprintf("ch:%d, val:%d, ", Channel, Bend);
      break;
    case EventType::SysEx:
      // Only the payload's length is printed, so the viewed bytes are not read here.
      body = Sprintf("bytes:%d, ", SysEx.size());
      break;
    // Types without data of their own show just name and offset, as in "Clock{offset:0}".
    default:
      break;
  }
  return EventTypeName(Type) + "{" + body + Sprintf("offset:%d}", Offset);
}

EventQueue::EventQueue() : EventQueue(kInitialCapacity) {}

EventQueue::EventQueue(size_t capacity) {
  events_.reserve(capacity);
}

EventQueue::EventQueue(const EventQueue& other) : dropped_(other.dropped_) {
  // Reserving has to come first: the assignment then fills the existing room and keeps the
  // capacity.
  events_.reserve(other.Capacity());
  events_ = other.events_;
}

EventQueue& EventQueue::operator=(const EventQueue& other) {
  // Without this check, assigning a queue to itself would clear the events before they were
  // copied.
  if (this != &other) {
    // Clearing first spares a growing reserve from moving events that are about to be replaced. A
    // target with the larger capacity keeps it.
    events_.clear();
    events_.reserve(other.Capacity());
    events_ = other.events_;
    dropped_ = other.dropped_;
  }
  return *this;
}

// With offsets 0, 10, 10, 20 queued, a new event at 10 goes in at index 3, and only the one at 20
// moves.
bool EventQueue::Add(const Event& event) {
  // The vector's capacity is the limit, so a queue with capacity 0 refuses every event.
  if (events_.size() == events_.capacity()) {
    ++dropped_;
    return false;
  }
  // Search from the end: hosts and processors mostly add in offset order.
  size_t at = events_.size();
  while (at > 0 && events_[at - 1].Offset > event.Offset) --at;
  // Within capacity, so insert never reallocates.
  events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(at), event);
  return true;
}

void EventQueue::Clear() {
  events_.clear();
  dropped_ = 0;
}

void EventQueue::AppendAllEvents(std::vector<Event>& list) const {
  list.insert(list.end(), events_.begin(), events_.end());
}

void EventQueue::Reserve(size_t n) {
  // An n at or below the present capacity changes nothing. Growing moves the events, so a span
  // taken earlier from Events() must not be used afterwards.
  events_.reserve(n);
}

EventQueue NewEventQueue() {
  return EventQueue();
}

EventBuffer NewEventBuffer() {
  return EventBuffer();
}

}  // namespace tessel::midi

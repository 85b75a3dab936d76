// Sending a processor's note events to the host's output event list.
#include "plugin/midi_output.h"

#include <cstring>

namespace tessel::plugin {

namespace {

// The host's record of one note event, or false for an event the host must not get.
bool noteRecord(const midi::Event& e, int32_t baseOffset, int32_t numSamples, vst3::Event& out) {
  if (e.Offset < 0 || e.Offset >= numSamples) return false;
  if (e.Note() > 127 || e.Velocity() > 127 || e.Channel > 15) return false;
  if (e.Type != midi::EventType::NoteOn && e.Type != midi::EventType::NoteOff) return false;
  std::memset(&out, 0, sizeof out);
  out.busIndex = 0;
  out.sampleOffset = baseOffset + e.Offset;
  const auto channel = static_cast<vst3::int16>(e.Channel);
  const auto pitch = static_cast<vst3::int16>(e.Note());
  const float velocity = static_cast<float>(e.Velocity()) / 127.0f;
  if (e.Type == midi::EventType::NoteOn) {
    out.type = vst3::Event::kNoteOnEvent;
    out.noteOn.channel = channel;
    out.noteOn.pitch = pitch;
    out.noteOn.velocity = velocity;
    out.noteOn.noteId = -1;
  } else {
    out.type = vst3::Event::kNoteOffEvent;
    out.noteOff.channel = channel;
    out.noteOff.pitch = pitch;
    out.noteOff.velocity = velocity;
    out.noteOff.noteId = -1;
  }
  return true;
}

}  // namespace

void sendOutputNotes(componentImpl& c, process::Context& ctx, vst3::IEventList* hostList,
                     int32_t baseOffset, int32_t numSamples) {
  if (!hostList || !c.noteOutputBus || !c.noteOutputBus->Active()) return;
  // Both lists were sized at set-up for the most events a block may carry.
  ctx.AppendOutputEvents(c.outputEvents);
  const bool canAdd = hostList->vtbl && hostList->vtbl->addEvent;
  for (const midi::Event& e : c.outputEvents) {
    vst3::Event record;
    if (canAdd && noteRecord(e, baseOffset, numSamples, record)) {
      hostList->vtbl->addEvent(hostList, &record);
    }
  }
  c.outputEvents.clear();
  ctx.ClearOutputEvents();
}

}  // namespace tessel::plugin

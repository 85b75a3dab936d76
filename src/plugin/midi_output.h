// Note output: the processor's outgoing note events sent on to the host's output event list.
#pragma once

#include <cstdint>

#include "framework/process.h"
#include "plugin/component.h"
#include "vst3/abi.h"

namespace tessel::plugin {

// [audio thread, no allocation] After ProcessAudio of a sub-block that starts at baseOffset and
// has numSamples samples: moves the context's output queue into c.outputEvents and hands the
// host every note-on and note-off that lies inside the sub-block and carries a valid channel,
// note and velocity, at baseOffset plus its offset; the rest are dropped. Then both lists are
// emptied. Without a host list, an event output bus or with that bus switched off, nothing
// happens and the queue stays as it is.
void sendOutputNotes(componentImpl& c, process::Context& ctx, vst3::IEventList* hostList,
                     int32_t baseOffset, int32_t numSamples);

}  // namespace tessel::plugin

// The IMidiMapping callbacks: whether the processor maps MIDI controllers, and to which
// parameter a controller of an event input bus is assigned.
#include "base/check.h"
#include "framework/processor.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"

namespace tessel::plugin {

namespace {

// Answers the host's MIDI mapping questions from the mapper capability kept in the component's
// caps, where null means the processor maps nothing. Both callbacks go through this lookup, so
// they agree on whether a mapping exists. An assignment is handed out after the bus, channel and
// controller pass their range checks and the parameter that the mapper names is found in the
// registry.
MIDIControllerMapper* mapperOf(componentImpl& c) {
  return c.caps.midiMapper;
}

}  // namespace

vst3::int32 CoreHasMIDIControllerMapping(uint64_t handle) {
  return withComponent(calls::hasMIDIControllerMapping, handle, vst3::int32{0},
                       [](componentImpl& c) { return mapperOf(c) ? 1 : 0; });
}

vst3::tresult CoreGetMIDIControllerAssignment(uint64_t handle, vst3::int32 busIndex,
                                              vst3::int16 channel, vst3::int16 controller,
                                              vst3::ParamID* id) {
  return withComponent(
      calls::getMIDIControllerAssignment, handle, vst3::kResultFalse, [&](componentImpl& c) {
        MIDIControllerMapper* mapper = mapperOf(c);
        // Checked ahead of the mapper, so a null output gives kInvalidArgument even for a
        // processor without a mapping.
        TESSEL_CHECK(id != nullptr, vst3::kInvalidArgument);
        if (!mapper) return vst3::kResultFalse;
        // Holding the shared pointer keeps this bus configuration alive while its count is read.
        const std::shared_ptr<bus::Configuration> buses = c.busesInUse();
        // With one event input bus, busIndex 0 passes and 1 fails; channels run from 0 to 15. The
        // mapper therefore sees in-range arguments and need not check them again.
        if (!buses || busIndex < 0 ||
            busIndex >= buses->GetBusCount(bus::MediaTypeEvent, bus::DirectionInput) ||
            channel < 0 || channel >= 16 || controller < 0 ||
            controller >= vst3::kCountCtrlNumber) {
          return vst3::kResultFalse;
        }
        const std::optional<uint32_t> assigned =
            mapper->MIDIControllerAssignment(busIndex, channel, controller);
        // No assignment, the reserved kNoParamId and an id the registry lacks all end the same
        // way, with the host's id left unwritten.
        if (!assigned || *assigned == vst3::kNoParamId || !c.registry ||
            !c.registry->Get(*assigned)) {
          return vst3::kResultFalse;
        }
        *id = *assigned;
        return vst3::kResultOk;
      });
}

}  // namespace tessel::plugin

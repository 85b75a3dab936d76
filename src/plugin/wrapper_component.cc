// The flat callbacks of IComponent and IAudioProcessor: lifecycle, buses, arrangements,
// activation and processing set-up.
#include <cstring>
#include <span>

#include "base/check.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"
#include "plugin/helpers.h"

namespace tessel::plugin {

namespace {

// Host booleans: any non-zero low byte is true.
bool hostBool(vst3::TBool state) {
  return state != 0;
}

}  // namespace

// ---- IComponent ----

vst3::tresult CoreComponentInitialize(uint64_t handle) {
  // The pattern of the callbacks in this file: withComponent gets the entry to report under, the
  // handle, the value to give on failure and a lambda that works on the instance. toResult turns
  // the outcome of the method into the host's result code.
  return withComponent(calls::componentInitialize, handle, vst3::kResultFalse,
                       [](componentImpl& c) { return toResult(c.Initialize()); });
}

vst3::tresult CoreComponentTerminate(uint64_t handle) {
  return withComponent(calls::componentTerminate, handle, vst3::kResultFalse,
                       [](componentImpl& c) { return toResult(c.Terminate()); });
}

vst3::tresult CoreComponentSetIoMode(uint64_t handle, vst3::int32 mode) {
  // The mode goes on as the host gave it; no range is tested at this level.
  return withComponent(calls::componentSetIoMode, handle, vst3::kResultFalse,
                       [&](componentImpl& c) { return toResult(c.SetIOMode(mode)); });
}

vst3::int32 CoreComponentGetBusCount(uint64_t handle, vst3::int32 mediaType,
                                     vst3::int32 direction) {
  // A count has no room for an error code, so failure reads as "no buses". The typed zero matches
  // the callback's return type.
  return withComponent(calls::componentGetBusCount, handle, vst3::int32{0},
                       [&](componentImpl& c) { return c.GetBusCount(mediaType, direction); });
}

vst3::tresult CoreComponentGetBusInfo(uint64_t handle, vst3::int32 mediaType, vst3::int32 direction,
                                      vst3::int32 index, vst3::BusInfo* bus) {
  return withComponent(calls::componentGetBusInfo, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         // The pointer is tested before the lookup, so a null record gives
                         // kInvalidArgument even for a bus that does not exist.
                         TESSEL_CHECK(bus != nullptr, vst3::kInvalidArgument);
                         Result<BusInfo> info = c.GetBusInfo(mediaType, direction, index);
                         // Every error of the lookup becomes kResultFalse, whatever its own code.
                         // Returning before the zero fill leaves the host's record untouched.
                         if (info.err) return vst3::kResultFalse;
                         // Zero-filled as a whole: hosts compare the records of repeated calls byte
                         // for byte.
                         std::memset(bus, 0, sizeof(*bus));
                         // These assignments must stay after the zero fill, which would otherwise
                         // wipe them. They write members only, so any bytes between members keep
                         // their zeros and repeated calls give equal records.
                         bus->mediaType = info.value.MediaType;
                         bus->direction = info.value.Direction;
                         bus->channelCount = info.value.ChannelCount;
                         putUTF16(info.value.Name, bus->name);
                         bus->busType = info.value.BusType;
                         bus->flags = info.value.Flags;
                         return vst3::kResultOk;
                       });
}

vst3::tresult CoreComponentActivateBus(uint64_t handle, vst3::int32 mediaType,
                                       vst3::int32 direction, vst3::int32 index,
                                       vst3::TBool state) {
  return withComponent(
      calls::componentActivateBus, handle, vst3::kResultFalse, [&](componentImpl& c) {
        // The host's byte becomes a real bool here, so the component sees 1 and 255 as the same
        // request to switch the bus on.
        return toResult(c.ActivateBus(mediaType, direction, index, hostBool(state)));
      });
}

vst3::tresult CoreComponentSetActive(uint64_t handle, vst3::TBool state) {
  return withComponent(calls::componentSetActive, handle, vst3::kResultFalse,
                       [&](componentImpl& c) { return toResult(c.SetActive(hostBool(state))); });
}

// ---- IAudioProcessor ----

vst3::tresult CoreAudioSetBusArrangements(uint64_t handle, vst3::SpeakerArrangement* inputs,
                                          vst3::int32 numIns, vst3::SpeakerArrangement* outputs,
                                          vst3::int32 numOuts) {
  return withComponent(calls::audioSetBusArrangements, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         // Negative counts must go first: converted to size_t below, -1 would
                         // become the largest possible length, and the span would reach far beyond
                         // the host's array.
                         if (numIns < 0 || numOuts < 0) return vst3::kResultFalse;
                         // A null array is accepted when its count is 0, as for an instrument
                         // without audio inputs. With a count of 1 or more it is refused.
                         TESSEL_CHECK(numIns == 0 || inputs != nullptr, vst3::kResultFalse);
                         TESSEL_CHECK(numOuts == 0 || outputs != nullptr, vst3::kResultFalse);
                         // Both spans start empty and stay so for a count of 0, whatever the
                         // pointer holds. They view the host's arrays without copying, so they
                         // must not be kept after the call.
                         std::span<const uint64_t> ins;
                         std::span<const uint64_t> outs;
                         if (numIns > 0) ins = {inputs, static_cast<size_t>(numIns)};
                         if (numOuts > 0) outs = {outputs, static_cast<size_t>(numOuts)};
                         return toResult(c.SetBusArrangements(ins, outs));
                       });
}

vst3::tresult CoreAudioGetBusArrangement(uint64_t handle, vst3::int32 direction, vst3::int32 index,
                                         vst3::SpeakerArrangement* arr) {
  return withComponent(calls::audioGetBusArrangement, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         TESSEL_CHECK(arr != nullptr, vst3::kInvalidArgument);
                         Result<uint64_t> r = c.GetBusArrangement(direction, index);
                         // The host's variable is written only on success, so after a failure it
                         // still holds its earlier value.
                         if (r.err) return vst3::kResultFalse;
                         *arr = r.value;
                         return vst3::kResultOk;
                       });
}

vst3::tresult CoreAudioCanProcessSampleSize(uint64_t handle, vst3::int32 symbolicSampleSize) {
  // The argument is a VST3 code, not a width in bits or bytes: 0 stands for 32-bit samples and 1
  // for 64-bit samples.
  return withComponent(
      calls::audioCanProcessSampleSize, handle, vst3::kResultFalse,
      [&](componentImpl& c) { return toResult(c.CanProcessSampleSize(symbolicSampleSize)); });
}

vst3::uint32 CoreAudioGetLatencySamples(uint64_t handle) {
  return withComponent(calls::audioGetLatencySamples, handle, vst3::uint32{0},
                       [](componentImpl& c) {
                         const int32_t n = c.GetLatencySamples();
                         // The component's count is signed and the host's is not. Without the
                         // test, -1 would be reported as a latency of 4294967295 samples; with it,
                         // -1 gives 0 and 256 stays 256.
                         return n > 0 ? static_cast<vst3::uint32>(n) : vst3::uint32{0};
                       });
}

vst3::tresult CoreAudioSetupProcessing(uint64_t handle, const vst3::ProcessSetup* setup) {
  return withComponent(calls::audioSetupProcessing, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         TESSEL_CHECK(setup != nullptr, vst3::kResultFalse);
                         // The host's setup is copied field by field into the framework's own
                         // type, so the component does not depend on the ABI struct. The
                         // initialisers must follow the order in which ProcessSetup declares its
                         // members. The values are not checked here, and the copy ends with this
                         // call.
                         const ProcessSetup framework{
                             .ProcessMode = setup->processMode,
                             .SymbolicSampleSize = setup->symbolicSampleSize,
                             .MaxSamplesPerBlock = setup->maxSamplesPerBlock,
                             .SampleRate = setup->sampleRate,
                         };
                         return toResult(c.SetupProcessing(framework));
                       });
}

vst3::tresult CoreAudioSetProcessing(uint64_t handle, vst3::TBool state) {
  // This switch is separate from CoreComponentSetActive: in VST3 a host activates the component
  // first and then turns processing on and off while it is active.
  return withComponent(
      calls::audioSetProcessing, handle, vst3::kResultFalse,
      [&](componentImpl& c) { return toResult(c.SetProcessing(hostBool(state))); });
}

vst3::uint32 CoreAudioGetTailSamples(uint64_t handle) {
  return withComponent(calls::audioGetTailSamples, handle, vst3::uint32{0}, [](componentImpl& c) {
    const int32_t n = c.GetTailSamples();
    // The test matters more here than for the latency: -1 converted to unsigned is 4294967295,
    // which is the VST3 value for an infinite tail. A negative count is reported as no tail
    // instead.
    return n > 0 ? static_cast<vst3::uint32>(n) : vst3::uint32{0};
  });
}

// ---- IProcessContextRequirements ----

vst3::uint32 CoreAudioGetProcessContextRequirements(uint64_t handle) {
  return withComponent(
      calls::audioGetProcessContextRequirements, handle, vst3::uint32{0}, [](componentImpl& c) {
        TransportNeedsProvider* needs = c.caps.transportNeeds;
        // Only a processor that has this capability and answers no gets 0, meaning that the host
        // need not fill in any optional field. A processor without the capability has a null
        // pointer here and gets the full set below.
        if (needs && !needs->NeedsTransport()) return vst3::uint32{0};
        // What readTransport (component_process.cc) takes from the host's context.
        using R = vst3::IProcessContextRequirementsVtbl;
        // Each flag is a bit of its own, and together they must cover every field readTransport
        // uses: a host may leave out what was not requested. Change the two together. The spelling
        // "Continous" is that of the VST3 interface.
        return R::kNeedContinousTimeSamples | R::kNeedProjectTimeMusic | R::kNeedBarPositionMusic |
               R::kNeedCycleMusic | R::kNeedSamplesToNextClock | R::kNeedTempo |
               R::kNeedTimeSignature | R::kNeedTransportState;
      });
}

}  // namespace tessel::plugin

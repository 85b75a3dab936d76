// The flat callbacks the component object's five method tables forward to, one per host method
// that needs the framework, plus the program hooks instance creation and set-up call.
#pragma once

// Who implements what:
//   wrapper_component.cc   the IComponent and IAudioProcessor callbacks, except the two state
//                          calls and CoreAudioProcess; CoreReleaseComponent is in handles.cc;
//   wrapper_audio.cc       CoreAudioProcess, with componentImpl::Process in component_process.cc;
//   wrapper_controller.cc, wrapper_state.cc, wrapper_program.cc, wrapper_midi.cc
//                          the IEditController, state, IUnitInfo and IMidiMapping callbacks;
//   programs.cc            the program hooks below.
//
// Rules every callback follows: it runs through withComponent (handles.h) under its record in
// host_calls.h, which names its guard and its observed host method; an unknown handle gives the
// failure value (kResultFalse for results, 0 for counts, latencies and normalised values, the
// input for the two value conversions); an error of the component gives kResultFalse; any
// exception is caught and gives the failure value. Null host pointers give a result code, never
// a crash.

#include <cstdint>
#include <memory>

#include "base/error.h"
#include "vst3/abi.h"

namespace tessel::param {
class Registry;
}

namespace tessel::plugin {

class FactoryProgramProvider;
struct factoryPrograms;

// ---- IComponent ----

// [UI thread] The host context is not used.
vst3::tresult CoreComponentInitialize(uint64_t handle);
// [UI thread]
vst3::tresult CoreComponentTerminate(uint64_t handle);
// [UI thread] Always kResultOk for a known instance; the mode is not kept.
vst3::tresult CoreComponentSetIoMode(uint64_t handle, vst3::int32 mode);
// [UI thread] 0 for an unknown instance.
vst3::int32 CoreComponentGetBusCount(uint64_t handle, vst3::int32 mediaType, vst3::int32 direction);
// [UI thread] Zero-fills and fills *bus; kResultFalse for no such bus or a null bus.
vst3::tresult CoreComponentGetBusInfo(uint64_t handle, vst3::int32 mediaType, vst3::int32 direction,
                                      vst3::int32 index, vst3::BusInfo* bus);
// [UI thread] state: any non-zero byte is true.
vst3::tresult CoreComponentActivateBus(uint64_t handle, vst3::int32 mediaType,
                                       vst3::int32 direction, vst3::int32 index, vst3::TBool state);
// [UI thread]
vst3::tresult CoreComponentSetActive(uint64_t handle, vst3::TBool state);
// [UI thread] Component state from the host stream (controller files).
vst3::tresult CoreComponentSetState(uint64_t handle, vst3::IBStream* state);
// [UI thread] Component state to the host stream (controller files).
vst3::tresult CoreComponentGetState(uint64_t handle, vst3::IBStream* state);

// ---- IAudioProcessor ----

// [UI thread, inactive] A negative count, or a positive count with a null array: kResultFalse.
vst3::tresult CoreAudioSetBusArrangements(uint64_t handle, vst3::SpeakerArrangement* inputs,
                                          vst3::int32 numIns, vst3::SpeakerArrangement* outputs,
                                          vst3::int32 numOuts);
// [UI thread] kResultFalse for no such bus or a null arr.
vst3::tresult CoreAudioGetBusArrangement(uint64_t handle, vst3::int32 direction, vst3::int32 index,
                                         vst3::SpeakerArrangement* arr);
// [UI thread] kResultOk for 32-bit samples only.
vst3::tresult CoreAudioCanProcessSampleSize(uint64_t handle, vst3::int32 symbolicSampleSize);
// [UI thread] 0 for an unknown instance.
vst3::uint32 CoreAudioGetLatencySamples(uint64_t handle);
// [UI thread, inactive] A null setup: kResultFalse.
vst3::tresult CoreAudioSetupProcessing(uint64_t handle, const vst3::ProcessSetup* setup);
// [UI or audio thread, active]
vst3::tresult CoreAudioSetProcessing(uint64_t handle, vst3::TBool state);
// [audio thread, processing] Never locks or allocates.
vst3::tresult CoreAudioProcess(uint64_t handle, vst3::ProcessData* data);
// [UI thread] 0 for an unknown instance.
vst3::uint32 CoreAudioGetTailSamples(uint64_t handle);

// ---- IEditController ----

// [UI thread] 0 for an unknown instance.
vst3::int32 CoreEditControllerGetParameterCount(uint64_t handle);
// [UI thread]
vst3::tresult CoreEditControllerGetParameterInfo(uint64_t handle, vst3::int32 index,
                                                 vst3::ParameterInfo* info);
// [UI thread] string may be null (the call still succeeds).
vst3::tresult CoreEditControllerGetParamStringByValue(uint64_t handle, vst3::ParamID id,
                                                      vst3::ParamValue valueNormalized,
                                                      vst3::char16* string);
// [UI thread] A null string parses the empty text.
vst3::tresult CoreEditControllerGetParamValueByString(uint64_t handle, vst3::ParamID id,
                                                      const vst3::char16* string,
                                                      vst3::ParamValue* valueNormalized);
// [UI thread] The input unchanged for an unknown id or instance.
vst3::ParamValue CoreEditControllerNormalizedParamToPlain(uint64_t handle, vst3::ParamID id,
                                                          vst3::ParamValue valueNormalized);
// [UI thread] The input unchanged for an unknown id or instance.
vst3::ParamValue CoreEditControllerPlainParamToNormalized(uint64_t handle, vst3::ParamID id,
                                                          vst3::ParamValue plainValue);
// [UI thread] 0 for an unknown id or instance.
vst3::ParamValue CoreEditControllerGetParamNormalized(uint64_t handle, vst3::ParamID id);
// [UI thread]
vst3::tresult CoreEditControllerSetParamNormalized(uint64_t handle, vst3::ParamID id,
                                                   vst3::ParamValue value);
// [UI thread] handler may be null.
vst3::tresult CoreEditControllerSetComponentHandler(uint64_t handle,
                                                    vst3::IComponentHandler* handler);
// [UI thread]
vst3::tresult CoreEditControllerSetComponentState(uint64_t handle, vst3::IBStream* state);
// [UI thread]
vst3::tresult CoreEditControllerSetState(uint64_t handle, vst3::IBStream* state);
// [UI thread]
vst3::tresult CoreEditControllerGetState(uint64_t handle, vst3::IBStream* state);

// ---- IUnitInfo (factory programs) ----

// [UI thread] 1 when the instance has factory programs, else 0; also decides whether the
// component object answers IUnitInfo.
vst3::int32 CoreFactoryProgramListCount(uint64_t handle);
// [UI thread] kResultFalse without programs or with a null info.
vst3::tresult CoreFactoryProgramListInfo(uint64_t handle, vst3::ProgramListInfo* info);
// [UI thread]
vst3::tresult CoreFactoryProgramName(uint64_t handle, vst3::int32 listId, vst3::int32 index,
                                     vst3::char16* name);

// ---- IMidiMapping ----

// [UI thread] 1 when the processor maps MIDI controllers, else 0; also decides whether the
// component object answers IMidiMapping.
vst3::int32 CoreHasMIDIControllerMapping(uint64_t handle);
// [UI thread]
vst3::tresult CoreGetMIDIControllerAssignment(uint64_t handle, vst3::int32 busIndex,
                                              vst3::int16 channel, vst3::int16 controller,
                                              vst3::ParamID* id);

// ---- Program hooks (controller files) ----

// [UI thread, instance creation] The programs of a FactoryProgramProvider, with the "Program"
// parameter registered in registry. An error makes instance creation fail.
Result<std::shared_ptr<factoryPrograms>> newFactoryPrograms(
    FactoryProgramProvider& provider, const std::shared_ptr<param::Registry>& registry);
// [UI or audio thread] Sets or clears the running bit of the programs' selection word.
void setProgramsRunning(factoryPrograms& programs, bool running);

}  // namespace tessel::plugin

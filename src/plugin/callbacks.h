// The flat callbacks the component object's six method tables forward to, one per host method
// that needs the framework, plus the program hooks instance creation and set-up call.
#pragma once

// Who implements what:
//   wrapper_component.cc   the IComponent, IAudioProcessor and IProcessContextRequirements
//                          callbacks, except the two state calls and CoreAudioProcess;
//                          CoreReleaseComponent is in handles.cc;
//   wrapper_audio.cc       CoreAudioProcess, with componentImpl::Process in component_process.cc;
//   wrapper_controller.cc, wrapper_state.cc, wrapper_program.cc, wrapper_midi.cc
//                          the IEditController, state, IUnitInfo and IMidiMapping callbacks;
//   wrapper_view.cc        the plug view and timer callbacks, with editorViewBridge;
//   programs.cc            the program hooks below.
//
// Rules every callback follows: it runs through withComponent (handles.h) under its record in
// host_calls.h, which names its guard and its observed host method; an unknown handle gives the
// failure value (kResultFalse for results, 0 for counts, latencies and normalised values, the
// input for the two value conversions); an error of the component gives kResultFalse; any
// exception is caught and gives the failure value. Every pointer a host hands over is checked
// here, once, with TESSEL_CHECK (a result code, never a crash), unless it is documented as
// optional.
//
// The thread and the lifecycle stages of each call are stated once, beside its method table entry
// in bridge/component.cc and bridge/view.cc.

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

// The host context is not used.
vst3::tresult CoreComponentInitialize(uint64_t handle);
vst3::tresult CoreComponentTerminate(uint64_t handle);
// Always kResultOk for a known instance; the mode is not kept.
vst3::tresult CoreComponentSetIoMode(uint64_t handle, vst3::int32 mode);
// 0 for an unknown instance.
vst3::int32 CoreComponentGetBusCount(uint64_t handle, vst3::int32 mediaType, vst3::int32 direction);
// Zero-fills and fills *bus; kResultFalse for no such bus, kInvalidArgument for a null bus.
vst3::tresult CoreComponentGetBusInfo(uint64_t handle, vst3::int32 mediaType, vst3::int32 direction,
                                      vst3::int32 index, vst3::BusInfo* bus);
// state: any non-zero byte is true.
vst3::tresult CoreComponentActivateBus(uint64_t handle, vst3::int32 mediaType,
                                       vst3::int32 direction, vst3::int32 index, vst3::TBool state);
vst3::tresult CoreComponentSetActive(uint64_t handle, vst3::TBool state);
// Component state from the host stream (controller files); a null stream: kResultFalse.
vst3::tresult CoreComponentSetState(uint64_t handle, vst3::IBStream* state);
// Component state to the host stream (controller files); a null stream: kResultFalse.
vst3::tresult CoreComponentGetState(uint64_t handle, vst3::IBStream* state);

// ---- IAudioProcessor ----

// A negative count, or a positive count with a null array: kResultFalse.
vst3::tresult CoreAudioSetBusArrangements(uint64_t handle, vst3::SpeakerArrangement* inputs,
                                          vst3::int32 numIns, vst3::SpeakerArrangement* outputs,
                                          vst3::int32 numOuts);
// kResultFalse for no such bus, kInvalidArgument for a null arr.
vst3::tresult CoreAudioGetBusArrangement(uint64_t handle, vst3::int32 direction, vst3::int32 index,
                                         vst3::SpeakerArrangement* arr);
// kResultOk for 32-bit samples only.
vst3::tresult CoreAudioCanProcessSampleSize(uint64_t handle, vst3::int32 symbolicSampleSize);
// 0 for an unknown instance.
vst3::uint32 CoreAudioGetLatencySamples(uint64_t handle);
// A null setup: kResultFalse.
vst3::tresult CoreAudioSetupProcessing(uint64_t handle, const vst3::ProcessSetup* setup);
vst3::tresult CoreAudioSetProcessing(uint64_t handle, vst3::TBool state);
// Never locks or allocates; null data: kResultFalse.
vst3::tresult CoreAudioProcess(uint64_t handle, vst3::ProcessData* data);
// 0 for an unknown instance.
vst3::uint32 CoreAudioGetTailSamples(uint64_t handle);

// ---- IProcessContextRequirements ----

// The process-context fields the host should fill (IProcessContextRequirementsVtbl::kNeed*
// flags): none when the processor's TransportNeedsProvider declines the transport, else every
// field the component reads into Context::Transport. 0 for an unknown instance.
vst3::uint32 CoreAudioGetProcessContextRequirements(uint64_t handle);

// ---- IEditController ----

// 0 for an unknown instance.
vst3::int32 CoreEditControllerGetParameterCount(uint64_t handle);
// Zero-fills and fills *info; kResultFalse for no such index, kInvalidArgument for a null info.
vst3::tresult CoreEditControllerGetParameterInfo(uint64_t handle, vst3::int32 index,
                                                 vst3::ParameterInfo* info);
// string may be null (the call still succeeds).
vst3::tresult CoreEditControllerGetParamStringByValue(uint64_t handle, vst3::ParamID id,
                                                      vst3::ParamValue valueNormalized,
                                                      vst3::char16* string);
// A null string parses the empty text; a null valueNormalized gives kInvalidArgument.
vst3::tresult CoreEditControllerGetParamValueByString(uint64_t handle, vst3::ParamID id,
                                                      const vst3::char16* string,
                                                      vst3::ParamValue* valueNormalized);
// The input unchanged for an unknown id or instance.
vst3::ParamValue CoreEditControllerNormalizedParamToPlain(uint64_t handle, vst3::ParamID id,
                                                          vst3::ParamValue valueNormalized);
// The input unchanged for an unknown id or instance.
vst3::ParamValue CoreEditControllerPlainParamToNormalized(uint64_t handle, vst3::ParamID id,
                                                          vst3::ParamValue plainValue);
// 0 for an unknown id or instance.
vst3::ParamValue CoreEditControllerGetParamNormalized(uint64_t handle, vst3::ParamID id);
vst3::tresult CoreEditControllerSetParamNormalized(uint64_t handle, vst3::ParamID id,
                                                   vst3::ParamValue value);
// handler may be null.
vst3::tresult CoreEditControllerSetComponentHandler(uint64_t handle,
                                                    vst3::IComponentHandler* handler);
// The three state calls: a null stream gives kResultFalse.
vst3::tresult CoreEditControllerSetComponentState(uint64_t handle, vst3::IBStream* state);
vst3::tresult CoreEditControllerSetState(uint64_t handle, vst3::IBStream* state);
vst3::tresult CoreEditControllerGetState(uint64_t handle, vst3::IBStream* state);

// ---- IUnitInfo (factory programs) ----

// 1 when the instance has factory programs, else 0; also decides whether the component object
// answers IUnitInfo.
vst3::int32 CoreFactoryProgramListCount(uint64_t handle);
// kResultFalse without programs; kInvalidArgument for a null info.
vst3::tresult CoreFactoryProgramListInfo(uint64_t handle, vst3::ProgramListInfo* info);
// kResultFalse for another list or an index outside it; kInvalidArgument for a null name.
vst3::tresult CoreFactoryProgramName(uint64_t handle, vst3::int32 listId, vst3::int32 index,
                                     vst3::char16* name);

// ---- IMidiMapping ----

// 1 when the processor maps MIDI controllers, else 0; also decides whether the component object
// answers IMidiMapping.
vst3::int32 CoreHasMIDIControllerMapping(uint64_t handle);
// kResultFalse for an unmapped controller or one outside the event input buses' range;
// kInvalidArgument for a null id.
vst3::tresult CoreGetMIDIControllerAssignment(uint64_t handle, vst3::int32 busIndex,
                                              vst3::int16 channel, vst3::int16 controller,
                                              vst3::ParamID* id);

// ---- IPlugView, IPlugViewContentScaleSupport, ITimerHandler (wrapper_view.cc) ----
//
// A plug view's callbacks take the bridge handle that CoreEditControllerCreateView gave and run
// under their records in host_calls.h; an unknown handle gives kResultFalse (nothing for the
// callbacks without a result), and exceptions are caught as above. The editor is reached only on
// the UI thread.

// The host-facing operations of a plug view object that the framework side calls; the object
// layer hands its table to CoreEditControllerCreateView with each view.
struct plugViewHost {
  // The frame's resizeView(view, rect), with a reference on both held for the call (the view's
  // release may destroy it); kResultFalse without a frame.
  vst3::tresult (*requestResize)(void* view, vst3::ViewRect* rect);
  // A timer object registered with the run loop of the view's frame for `milliseconds`, whose
  // ticks call CorePlugViewTimerTick(callback); null without a frame, without a run loop, or when
  // the run loop refuses the timer.
  void* (*startTimer)(void* view, uint64_t callback, uint64_t milliseconds);
  // Clears the timer object's callback (a late tick does nothing), unregisters it from the run
  // loop it was registered with and drops that registration's references.
  void (*stopTimer)(void* timer);
};

// The bridge handle of a new editor for the instance's view
// object `view`, or 0: an unknown instance, a processor without an editor, no editor made, or an
// initial size below 1 by 1. Sets *scalable to 1 for a ScalableEditor.
uint64_t CoreEditControllerCreateView(uint64_t handle, void* view, uint8_t* scalable,
                                      const plugViewHost* host);
// Removes the editor if attached, stops its timers, deletes the handle.
void CorePlugViewDestroy(uint64_t view);
// kResultTrue when the editor accepts the window type; a null type: kResultFalse.
vst3::tresult CorePlugViewSupportsPlatform(uint64_t view, vst3::FIDString type);
// A zero parent or a null type: kInvalidArgument; already attached, an
// unsupported type or a failing editor: kResultFalse.
vst3::tresult CorePlugViewAttach(uint64_t view, uintptr_t parent, vst3::FIDString type);
// Stops the timers and closes the editor; not attached: kResultFalse.
vst3::tresult CorePlugViewRemove(uint64_t view);
// kResultTrue when an EditorInput used the turn.
vst3::tresult CorePlugViewWheel(uint64_t view, float distance);
// kResultTrue when an EditorInput used the key.
vst3::tresult CorePlugViewKey(uint64_t view, vst3::char16 key, vst3::int16 keyCode,
                              vst3::int16 modifiers, bool down);
// Copies the view rectangle out; a null rect: kInvalidArgument.
vst3::tresult CorePlugViewGetSize(uint64_t view, vst3::ViewRect* rect);
// The host's new rectangle: a null one or a side that is not a positive 32-bit
// value gives kInvalidArgument; the editor's refusal kResultFalse with the old rectangle kept.
vst3::tresult CorePlugViewResize(uint64_t view, vst3::ViewRect* rect);
// kResultOk once an EditorInput has the focus change.
vst3::tresult CorePlugViewFocus(uint64_t view, vst3::TBool state);
// kResultTrue for a ResizableEditor.
vst3::tresult CorePlugViewCanResize(uint64_t view);
// Writes right and bottom of the nearest acceptable size: kResultOk; a null rect or
// a side beyond 32 bits: kInvalidArgument; not resizable or no usable answer: kResultFalse.
vst3::tresult CorePlugViewConstrainSize(uint64_t view, vst3::ViewRect* rect);
// A factor that is not finite and above 0: kInvalidArgument; not scalable or the
// editor's refusal: kResultFalse.
vst3::tresult CorePlugViewScale(uint64_t view, float factor);
// Runs the tick stored under the timer's callback handle; a stopped
// timer's handle does nothing.
void CorePlugViewTimerTick(uint64_t callback);

// ---- Program hooks (controller files) ----

// [UI thread, instance creation] The programs of a FactoryProgramProvider, with the "Program"
// parameter registered in registry. An error makes instance creation fail.
Result<std::shared_ptr<factoryPrograms>> newFactoryPrograms(
    FactoryProgramProvider& provider, const std::shared_ptr<param::Registry>& registry);
// [UI or audio thread] Sets or clears the running bit of the programs' selection word.
void setProgramsRunning(factoryPrograms& programs, bool running);

}  // namespace tessel::plugin

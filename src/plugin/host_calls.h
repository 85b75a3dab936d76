// The one name of every flat callback: the name its guard logs a panic under, and the host method
// a processor's HostCallObserver sees it as.
#pragma once

#include <string_view>

namespace tessel::plugin {

// Entries are built from string literals, so both texts live as long as the program.
// observeHostCall depends on that, since it asks for a static text as its method. callback is a
// plain pointer because %s needs the closing zero byte, which a string_view does not promise.
struct hostCall {
  // The flat callback, as "tessel: panic in %s" names it.
  const char* callback;
  // The host method as HostCall::Method gives it; empty for callbacks that are not observed.
  std::string_view method;
};

namespace calls {

// ---- IPluginFactory, IPluginFactory2, IPluginFactory3 ----
inline constexpr hostCall getFactoryInfo{"CoreGetFactoryInfo", {}};
// The guard under this name gives 0 when the body throws, so the host then sees a factory without
// classes.
inline constexpr hostCall countClasses{"CoreCountClasses", {}};
// The three class record callbacks have an entry each, so the log shows which form the host asked
// for when a panic occurred: the basic fields, PClassInfo2 or PClassInfoW.
inline constexpr hostCall getClassInfo{"CoreGetClassInfo", {}};
inline constexpr hostCall getClassInfo2{"CoreGetClassInfo2", {}};
inline constexpr hostCall getClassInfoUnicode{"CoreGetClassInfoUnicode", {}};
// The processor is made inside this callback, so there is no observer yet that could be told of
// the call.
inline constexpr hostCall createInstance{"CoreCreateInstance", {}};
inline constexpr hostCall releaseComponent{"CoreReleaseComponent", {}};

// ---- IComponent ----
inline constexpr hostCall componentInitialize{"CoreComponentInitialize", "IComponent.initialize"};
// The component callbacks hand the whole entry to withComponent, while the factory callbacks pass
// only the callback text to Guard. An entry of this group therefore needs both texts right,
// because a wrong method text still compiles.
inline constexpr hostCall componentTerminate{"CoreComponentTerminate", "IComponent.terminate"};
inline constexpr hostCall componentSetIoMode{"CoreComponentSetIoMode", "IComponent.setIoMode"};
inline constexpr hostCall componentGetBusCount{"CoreComponentGetBusCount",
                                               "IComponent.getBusCount"};
inline constexpr hostCall componentGetBusInfo{"CoreComponentGetBusInfo", "IComponent.getBusInfo"};
inline constexpr hostCall componentActivateBus{"CoreComponentActivateBus",
                                               "IComponent.activateBus"};
inline constexpr hostCall componentSetActive{"CoreComponentSetActive", "IComponent.setActive"};
// Three entries set a state, and only the interface and method in the text separate them:
// IComponent.setState, IEditController.setComponentState and IEditController.setState. An observer
// comparing only the part after the dot would mix up the first and the last.
inline constexpr hostCall componentSetState{"CoreComponentSetState", "IComponent.setState"};
inline constexpr hostCall componentGetState{"CoreComponentGetState", "IComponent.getState"};

// ---- IAudioProcessor ----
inline constexpr hostCall audioSetBusArrangements{"CoreAudioSetBusArrangements",
                                                  "IAudioProcessor.setBusArrangements"};
inline constexpr hostCall audioGetBusArrangement{"CoreAudioGetBusArrangement",
                                                 "IAudioProcessor.getBusArrangement"};
inline constexpr hostCall audioCanProcessSampleSize{"CoreAudioCanProcessSampleSize",
                                                    "IAudioProcessor.canProcessSampleSize"};
inline constexpr hostCall audioGetLatencySamples{"CoreAudioGetLatencySamples",
                                                 "IAudioProcessor.getLatencySamples"};
inline constexpr hostCall audioSetupProcessing{"CoreAudioSetupProcessing",
                                               "IAudioProcessor.setupProcessing"};
inline constexpr hostCall audioSetProcessing{"CoreAudioSetProcessing",
                                             "IAudioProcessor.setProcessing"};
// audioProcessParameter repeats this callback text, so a panic is logged as CoreAudioProcess
// whichever of the two entries is in use. Only the method tells them apart: the text for a
// parameter change has ".parameter" added.
inline constexpr hostCall audioProcess{"CoreAudioProcess", "IAudioProcessor.process"};
// Each parameter change a process call applies, reported from inside that call.
inline constexpr hostCall audioProcessParameter{"CoreAudioProcess",
                                                "IAudioProcessor.process.parameter"};
inline constexpr hostCall audioGetTailSamples{"CoreAudioGetTailSamples",
                                              "IAudioProcessor.getTailSamples"};

// ---- IProcessContextRequirements ----
inline constexpr hostCall audioGetProcessContextRequirements{
    "CoreAudioGetProcessContextRequirements", {}};

// ---- IEditController ----
inline constexpr hostCall controllerGetParameterCount{"CoreEditControllerGetParameterCount",
                                                      "IEditController.getParameterCount"};
// The constants of this group leave out the "Edit" that the callback texts contain:
// controllerGetParameterInfo is logged as CoreEditControllerGetParameterInfo. Search for the full
// callback text when starting from a log line.
inline constexpr hostCall controllerGetParameterInfo{"CoreEditControllerGetParameterInfo",
                                                     "IEditController.getParameterInfo"};
inline constexpr hostCall controllerGetParamStringByValue{"CoreEditControllerGetParamStringByValue",
                                                          "IEditController.getParamStringByValue"};
inline constexpr hostCall controllerGetParamValueByString{"CoreEditControllerGetParamValueByString",
                                                          "IEditController.getParamValueByString"};
// This entry and the next name opposite conversions and have the same type, so the compiler
// accepts one in place of the other. Here a normalised value goes in and a plain one comes out.
inline constexpr hostCall controllerNormalizedParamToPlain{
    "CoreEditControllerNormalizedParamToPlain", "IEditController.normalizedParamToPlain"};
inline constexpr hostCall controllerPlainParamToNormalized{
    "CoreEditControllerPlainParamToNormalized", "IEditController.plainParamToNormalized"};
inline constexpr hostCall controllerGetParamNormalized{"CoreEditControllerGetParamNormalized",
                                                       "IEditController.getParamNormalized"};
inline constexpr hostCall controllerSetParamNormalized{"CoreEditControllerSetParamNormalized",
                                                       "IEditController.setParamNormalized"};
inline constexpr hostCall controllerSetComponentHandler{"CoreEditControllerSetComponentHandler",
                                                        "IEditController.setComponentHandler"};
// In VST3 this call gives the controller the state of the component, whereas controllerSetState
// restores what the controller itself saved. The two need separate method texts for an observer to
// follow the order in which a host restores a project.
inline constexpr hostCall controllerSetComponentState{"CoreEditControllerSetComponentState",
                                                      "IEditController.setComponentState"};
inline constexpr hostCall controllerSetState{"CoreEditControllerSetState",
                                             "IEditController.setState"};
inline constexpr hostCall controllerGetState{"CoreEditControllerGetState",
                                             "IEditController.getState"};

// ---- IUnitInfo and IMidiMapping ----
inline constexpr hostCall factoryProgramListCount{"CoreFactoryProgramListCount", {}};
inline constexpr hostCall factoryProgramListInfo{"CoreFactoryProgramListInfo", {}};
inline constexpr hostCall factoryProgramName{"CoreFactoryProgramName", {}};
// The callback texts of the two MIDI mapping entries name no interface, and their methods are
// empty, so these calls show up only in the log of a panic.
inline constexpr hostCall hasMIDIControllerMapping{"CoreHasMIDIControllerMapping", {}};
inline constexpr hostCall getMIDIControllerAssignment{"CoreGetMIDIControllerAssignment", {}};

// ---- IEditController.createView, IPlugView, IPlugViewContentScaleSupport, ITimerHandler ----
inline constexpr hostCall controllerCreateView{"CoreEditControllerCreateView",
                                               "IEditController.createView"};
inline constexpr hostCall viewDestroy{"CorePlugViewDestroy", {}};
inline constexpr hostCall viewSupportsPlatform{"CorePlugViewSupportsPlatform", {}};
// Among the view entries after controllerCreateView, only this one and viewRemove carry a method.
// The method texts follow the interface, "attached" and "removed", while the callback texts say
// Attach and Remove, so neither can be derived from the other.
inline constexpr hostCall viewAttach{"CorePlugViewAttach", "IPlugView.attached"};
inline constexpr hostCall viewRemove{"CorePlugViewRemove", "IPlugView.removed"};
inline constexpr hostCall viewWheel{"CorePlugViewWheel", {}};
inline constexpr hostCall viewKey{"CorePlugViewKey", {}};
inline constexpr hostCall viewGetSize{"CorePlugViewGetSize", {}};
inline constexpr hostCall viewResize{"CorePlugViewResize", {}};
inline constexpr hostCall viewFocus{"CorePlugViewFocus", {}};
inline constexpr hostCall viewCanResize{"CorePlugViewCanResize", {}};
inline constexpr hostCall viewConstrainSize{"CorePlugViewConstrainSize", {}};
inline constexpr hostCall viewScale{"CorePlugViewScale", {}};
// The tick belongs to ITimerHandler, yet its callback text has the CorePlugView prefix like the
// other view callbacks.
inline constexpr hostCall viewTimerTick{"CorePlugViewTimerTick", {}};

}  // namespace calls
}  // namespace tessel::plugin

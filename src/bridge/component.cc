// The component object: its six method tables, interface queries and the shared reference
// count. Every method forwards to its flat callback (plugin/callbacks.h), which checks the host's
// pointers; this layer checks only those of its own queries and of the records it fills itself.
//
// The tag beside each method is its contract, stated here only: [thread, stages], where the
// stages are those of plugin::lifecycleStage the call belongs to (none named: any). A call made
// in another stage keeps its answer; checking builds report it.
#include "bridge/component.h"

#include <cstring>
#include <new>

#include "base/check.h"
#include "bridge/view.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"

namespace tessel::bridge {

namespace {

componentObject* objectOf(void* self) {
  return static_cast<componentObject*>(self);
}
componentObject* ownerOf(void* self) {
  return static_cast<componentSubObject*>(self)->owner;
}
uint64_t unitHandle(void* self) {
  return static_cast<componentUnitSubObject*>(self)->handle;
}

// ---- Shared by all six interfaces ----

vst3::tresult queryObject(componentObject* o, const char* iid, void** obj) {
  TESSEL_CHECK(obj != nullptr, vst3::kInvalidArgument);
  *obj = nullptr;
  TESSEL_CHECK(iid != nullptr, vst3::kInvalidArgument);
  void* answer = nullptr;
  if (vst3::iidEqual(iid, vst3::kFUnknownIid) || vst3::iidEqual(iid, vst3::kIPluginBaseIid) ||
      vst3::iidEqual(iid, vst3::kIComponentIid)) {
    answer = o;
  } else if (vst3::iidEqual(iid, vst3::kIAudioProcessorIid)) {
    answer = &o->audio;
  } else if (vst3::iidEqual(iid, vst3::kIEditControllerIid)) {
    answer = &o->controller;
  } else if (vst3::iidEqual(iid, vst3::kIUnitInfoIid)) {
    if (plugin::CoreFactoryProgramListCount(o->handle) != 0) answer = &o->unit;
  } else if (vst3::iidEqual(iid, vst3::kIMidiMappingIid)) {
    if (plugin::CoreHasMIDIControllerMapping(o->handle) != 0) answer = &o->midi;
  } else if (vst3::iidEqual(iid, vst3::kIProcessContextRequirementsIid)) {
    answer = &o->requirements;
  }
  if (!answer) return vst3::kNoInterface;
  o->refs.fetch_add(1, std::memory_order_relaxed);
  *obj = answer;
  return vst3::kResultOk;
}

vst3::uint32 addRefObject(componentObject* o) {
  return static_cast<vst3::uint32>(o->refs.fetch_add(1, std::memory_order_relaxed) + 1);
}

// The last release lets the framework unregister and terminate the instance before the
// object's memory goes.
vst3::uint32 releaseObject(componentObject* o) {
  const int32_t n = o->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) {
    plugin::CoreReleaseComponent(o->handle);
    delete o;
  }
  return n > 0 ? static_cast<vst3::uint32>(n) : 0;
}

// ---- IComponent ----

// [any thread]
vst3::tresult component_query_interface(void* self, const char* iid, void** obj) {
  return queryObject(objectOf(self), iid, obj);
}
// [any thread]
vst3::uint32 component_add_ref(void* self) {
  return addRefObject(objectOf(self));
}
// [any thread]
vst3::uint32 component_release(void* self) {
  return releaseObject(objectOf(self));
}
// [UI thread, created] The host context is not used.
vst3::tresult component_initialize(void* self, vst3::FUnknown*) {
  return plugin::CoreComponentInitialize(objectOf(self)->handle);
}
// [UI thread, initialised or set up]
vst3::tresult component_terminate(void* self) {
  return plugin::CoreComponentTerminate(objectOf(self)->handle);
}
// [UI thread] The component is its own edit controller: nothing to name.
vst3::tresult component_get_controller_class_id(void*, char*) {
  return vst3::kNotImplemented;
}
// [UI thread, created]
vst3::tresult component_set_io_mode(void* self, vst3::IoMode mode) {
  return plugin::CoreComponentSetIoMode(objectOf(self)->handle, mode);
}
// [UI thread]
vst3::int32 component_get_bus_count(void* self, vst3::MediaType type, vst3::BusDirection dir) {
  return plugin::CoreComponentGetBusCount(objectOf(self)->handle, type, dir);
}
// [UI thread]
vst3::tresult component_get_bus_info(void* self, vst3::MediaType type, vst3::BusDirection dir,
                                     vst3::int32 index, vst3::BusInfo* bus) {
  return plugin::CoreComponentGetBusInfo(objectOf(self)->handle, type, dir, index, bus);
}
// [UI thread]
vst3::tresult component_get_routing_info(void*, vst3::RoutingInfo*, vst3::RoutingInfo*) {
  return vst3::kNotImplemented;
}
// [UI thread, initialised or later] Hosts switch buses while processing too.
vst3::tresult component_activate_bus(void* self, vst3::MediaType type, vst3::BusDirection dir,
                                     vst3::int32 index, vst3::TBool state) {
  return plugin::CoreComponentActivateBus(objectOf(self)->handle, type, dir, index, state);
}
// [UI thread, set up (true); initialised, set up or active (false)]
vst3::tresult component_set_active(void* self, vst3::TBool state) {
  return plugin::CoreComponentSetActive(objectOf(self)->handle, state);
}
// [UI thread]
vst3::tresult component_set_state(void* self, vst3::IBStream* state) {
  return plugin::CoreComponentSetState(objectOf(self)->handle, state);
}
// [UI thread]
vst3::tresult component_get_state(void* self, vst3::IBStream* state) {
  return plugin::CoreComponentGetState(objectOf(self)->handle, state);
}

// ---- IAudioProcessor ----

// [any thread]
vst3::tresult audio_query_interface(void* self, const char* iid, void** obj) {
  return queryObject(ownerOf(self), iid, obj);
}
// [any thread]
vst3::uint32 audio_add_ref(void* self) {
  return addRefObject(ownerOf(self));
}
// [any thread]
vst3::uint32 audio_release(void* self) {
  return releaseObject(ownerOf(self));
}
// [UI thread, initialised or set up]
vst3::tresult audio_set_bus_arrangements(void* self, vst3::SpeakerArrangement* inputs,
                                         vst3::int32 numIns, vst3::SpeakerArrangement* outputs,
                                         vst3::int32 numOuts) {
  return plugin::CoreAudioSetBusArrangements(ownerOf(self)->handle, inputs, numIns, outputs,
                                             numOuts);
}
// [UI thread]
vst3::tresult audio_get_bus_arrangement(void* self, vst3::BusDirection dir, vst3::int32 index,
                                        vst3::SpeakerArrangement* arr) {
  return plugin::CoreAudioGetBusArrangement(ownerOf(self)->handle, dir, index, arr);
}
// [UI thread]
vst3::tresult audio_can_process_sample_size(void* self, vst3::int32 symbolicSampleSize) {
  return plugin::CoreAudioCanProcessSampleSize(ownerOf(self)->handle, symbolicSampleSize);
}
// [UI thread]
vst3::uint32 audio_get_latency_samples(void* self) {
  return plugin::CoreAudioGetLatencySamples(ownerOf(self)->handle);
}
// [UI thread, initialised or set up]
vst3::tresult audio_setup_processing(void* self, vst3::ProcessSetup* setup) {
  return plugin::CoreAudioSetupProcessing(ownerOf(self)->handle, setup);
}
// [UI or audio thread, active (true); active or processing (false)]
vst3::tresult audio_set_processing(void* self, vst3::TBool state) {
  return plugin::CoreAudioSetProcessing(ownerOf(self)->handle, state);
}
// [audio thread, processing] Never locks or allocates.
vst3::tresult audio_process(void* self, vst3::ProcessData* data) {
  return plugin::CoreAudioProcess(ownerOf(self)->handle, data);
}
// [UI thread]
vst3::uint32 audio_get_tail_samples(void* self) {
  return plugin::CoreAudioGetTailSamples(ownerOf(self)->handle);
}

// ---- IEditController ----

// [any thread]
vst3::tresult controller_query_interface(void* self, const char* iid, void** obj) {
  return queryObject(ownerOf(self), iid, obj);
}
// [any thread]
vst3::uint32 controller_add_ref(void* self) {
  return addRefObject(ownerOf(self));
}
// [any thread]
vst3::uint32 controller_release(void* self) {
  return releaseObject(ownerOf(self));
}
// [UI thread] The component initialises itself; the controller side has nothing to do.
vst3::tresult controller_initialize(void*, vst3::FUnknown*) {
  return vst3::kResultOk;
}
// [UI thread]
vst3::tresult controller_terminate(void*) {
  return vst3::kResultOk;
}
// [UI thread]
vst3::tresult controller_set_component_state(void* self, vst3::IBStream* state) {
  return plugin::CoreEditControllerSetComponentState(ownerOf(self)->handle, state);
}
// [UI thread]
vst3::tresult controller_set_state(void* self, vst3::IBStream* state) {
  return plugin::CoreEditControllerSetState(ownerOf(self)->handle, state);
}
// [UI thread]
vst3::tresult controller_get_state(void* self, vst3::IBStream* state) {
  return plugin::CoreEditControllerGetState(ownerOf(self)->handle, state);
}
// [UI thread]
vst3::int32 controller_get_parameter_count(void* self) {
  return plugin::CoreEditControllerGetParameterCount(ownerOf(self)->handle);
}
// [UI thread]
vst3::tresult controller_get_parameter_info(void* self, vst3::int32 paramIndex,
                                            vst3::ParameterInfo* info) {
  return plugin::CoreEditControllerGetParameterInfo(ownerOf(self)->handle, paramIndex, info);
}
// [UI thread] A null string is allowed: the call still succeeds.
vst3::tresult controller_get_param_string_by_value(void* self, vst3::ParamID id,
                                                   vst3::ParamValue valueNormalized,
                                                   vst3::char16* string) {
  return plugin::CoreEditControllerGetParamStringByValue(ownerOf(self)->handle, id, valueNormalized,
                                                         string);
}
// [UI thread] A null string parses as the empty text.
vst3::tresult controller_get_param_value_by_string(void* self, vst3::ParamID id,
                                                   vst3::TChar* string,
                                                   vst3::ParamValue* valueNormalized) {
  return plugin::CoreEditControllerGetParamValueByString(ownerOf(self)->handle, id, string,
                                                         valueNormalized);
}
// [UI thread]
vst3::ParamValue controller_normalized_param_to_plain(void* self, vst3::ParamID id,
                                                      vst3::ParamValue valueNormalized) {
  return plugin::CoreEditControllerNormalizedParamToPlain(ownerOf(self)->handle, id,
                                                          valueNormalized);
}
// [UI thread]
vst3::ParamValue controller_plain_param_to_normalized(void* self, vst3::ParamID id,
                                                      vst3::ParamValue plainValue) {
  return plugin::CoreEditControllerPlainParamToNormalized(ownerOf(self)->handle, id, plainValue);
}
// [UI thread]
vst3::ParamValue controller_get_param_normalized(void* self, vst3::ParamID id) {
  return plugin::CoreEditControllerGetParamNormalized(ownerOf(self)->handle, id);
}
// [UI thread]
vst3::tresult controller_set_param_normalized(void* self, vst3::ParamID id,
                                              vst3::ParamValue value) {
  return plugin::CoreEditControllerSetParamNormalized(ownerOf(self)->handle, id, value);
}
// [UI thread] A null handler clears the slot.
vst3::tresult controller_set_component_handler(void* self, vst3::IComponentHandler* handler) {
  return plugin::CoreEditControllerSetComponentHandler(ownerOf(self)->handle, handler);
}
// [UI thread] Only "editor", byte for byte, makes a view.
vst3::IPlugView* controller_create_view(void* self, vst3::FIDString name) {
  if (name == nullptr || std::strcmp(name, vst3::kEditor) != 0) return nullptr;
  componentObject* o = ownerOf(self);
  return createPlugView(reinterpret_cast<vst3::IEditController*>(&o->controller), o->handle);
}

// ---- IMidiMapping ----

// [any thread]
vst3::tresult midi_query_interface(void* self, const char* iid, void** obj) {
  return queryObject(ownerOf(self), iid, obj);
}
// [any thread]
vst3::uint32 midi_add_ref(void* self) {
  return addRefObject(ownerOf(self));
}
// [any thread]
vst3::uint32 midi_release(void* self) {
  return releaseObject(ownerOf(self));
}
// [UI thread]
vst3::tresult midi_get_midi_controller_assignment(void* self, vst3::int32 busIndex,
                                                  vst3::int16 channel,
                                                  vst3::CtrlNumber midiControllerNumber,
                                                  vst3::ParamID* id) {
  return plugin::CoreGetMIDIControllerAssignment(ownerOf(self)->handle, busIndex, channel,
                                                 midiControllerNumber, id);
}

// ---- IUnitInfo: one root unit with the factory program list ----

// [any thread] Asks the owner, so the answer is the object's.
vst3::tresult unit_query_interface(void* self, const char* iid, void** obj) {
  vst3::FUnknown* owner = static_cast<componentUnitSubObject*>(self)->owner;
  return owner->vtbl->queryInterface(owner, iid, obj);
}
// [any thread]
vst3::uint32 unit_add_ref(void* self) {
  vst3::FUnknown* owner = static_cast<componentUnitSubObject*>(self)->owner;
  return owner->vtbl->addRef(owner);
}
// [any thread]
vst3::uint32 unit_release(void* self) {
  vst3::FUnknown* owner = static_cast<componentUnitSubObject*>(self)->owner;
  return owner->vtbl->release(owner);
}
// [UI thread]
vst3::int32 unit_get_unit_count(void*) {
  return 1;
}
// [UI thread] The root unit, named after the program list it carries.
vst3::tresult unit_get_unit_info(void* self, vst3::int32 unitIndex, vst3::UnitInfo* info) {
  TESSEL_CHECK(info != nullptr, vst3::kInvalidArgument);
  if (unitIndex != 0) return vst3::kInvalidArgument;
  vst3::ProgramListInfo list;
  std::memset(&list, 0, sizeof(list));
  const vst3::tresult r = plugin::CoreFactoryProgramListInfo(unitHandle(self), &list);
  if (r != vst3::kResultOk) return r;
  std::memset(info, 0, sizeof(*info));
  info->id = vst3::kRootUnitId;
  info->parentUnitId = vst3::kNoParentUnitId;
  std::memcpy(info->name, list.name, sizeof(info->name));
  info->programListId = list.id;
  return vst3::kResultOk;
}
// [UI thread]
vst3::int32 unit_get_program_list_count(void* self) {
  return plugin::CoreFactoryProgramListCount(unitHandle(self));
}
// [UI thread]
vst3::tresult unit_get_program_list_info(void* self, vst3::int32 listIndex,
                                         vst3::ProgramListInfo* info) {
  if (listIndex != 0) return vst3::kInvalidArgument;
  return plugin::CoreFactoryProgramListInfo(unitHandle(self), info);
}
// [UI thread]
vst3::tresult unit_get_program_name(void* self, vst3::ProgramListID listId,
                                    vst3::int32 programIndex, vst3::char16* name) {
  return plugin::CoreFactoryProgramName(unitHandle(self), listId, programIndex, name);
}
// [UI thread]
vst3::tresult unit_get_program_info(void*, vst3::ProgramListID, vst3::int32, vst3::CString,
                                    vst3::char16*) {
  return vst3::kResultFalse;
}
// [UI thread]
vst3::tresult unit_has_program_pitch_names(void*, vst3::ProgramListID, vst3::int32) {
  return vst3::kResultFalse;
}
// [UI thread]
vst3::tresult unit_get_program_pitch_name(void*, vst3::ProgramListID, vst3::int32, vst3::int16,
                                          vst3::char16*) {
  return vst3::kResultFalse;
}
// [UI thread]
vst3::UnitID unit_get_selected_unit(void*) {
  return vst3::kRootUnitId;
}
// [UI thread] Only the root unit exists.
vst3::tresult unit_select_unit(void*, vst3::UnitID unitId) {
  return unitId == vst3::kRootUnitId ? vst3::kResultOk : vst3::kInvalidArgument;
}
// [UI thread]
vst3::tresult unit_get_unit_by_bus(void*, vst3::MediaType, vst3::BusDirection, vst3::int32,
                                   vst3::int32, vst3::UnitID*) {
  return vst3::kResultFalse;
}
// [UI thread]
vst3::tresult unit_set_unit_program_data(void*, vst3::int32, vst3::int32, vst3::IBStream*) {
  return vst3::kNotImplemented;
}

// ---- IProcessContextRequirements ----

// [any thread]
vst3::tresult requirements_query_interface(void* self, const char* iid, void** obj) {
  return queryObject(ownerOf(self), iid, obj);
}
// [any thread]
vst3::uint32 requirements_add_ref(void* self) {
  return addRefObject(ownerOf(self));
}
// [any thread]
vst3::uint32 requirements_release(void* self) {
  return releaseObject(ownerOf(self));
}
// [UI thread]
vst3::uint32 requirements_get_process_context_requirements(void* self) {
  return plugin::CoreAudioGetProcessContextRequirements(ownerOf(self)->handle);
}

// ---- Tables ----

constexpr vst3::IComponentVtbl componentVtbl = {
    component_query_interface,  component_add_ref,       component_release,
    component_initialize,       component_terminate,     component_get_controller_class_id,
    component_set_io_mode,      component_get_bus_count, component_get_bus_info,
    component_get_routing_info, component_activate_bus,  component_set_active,
    component_set_state,        component_get_state,
};

constexpr vst3::IAudioProcessorVtbl audioVtbl = {
    audio_query_interface,
    audio_add_ref,
    audio_release,
    audio_set_bus_arrangements,
    audio_get_bus_arrangement,
    audio_can_process_sample_size,
    audio_get_latency_samples,
    audio_setup_processing,
    audio_set_processing,
    audio_process,
    audio_get_tail_samples,
};

constexpr vst3::IEditControllerVtbl controllerVtbl = {
    controller_query_interface,
    controller_add_ref,
    controller_release,
    controller_initialize,
    controller_terminate,
    controller_set_component_state,
    controller_set_state,
    controller_get_state,
    controller_get_parameter_count,
    controller_get_parameter_info,
    controller_get_param_string_by_value,
    controller_get_param_value_by_string,
    controller_normalized_param_to_plain,
    controller_plain_param_to_normalized,
    controller_get_param_normalized,
    controller_set_param_normalized,
    controller_set_component_handler,
    controller_create_view,
};

constexpr vst3::IMidiMappingVtbl midiVtbl = {
    midi_query_interface,
    midi_add_ref,
    midi_release,
    midi_get_midi_controller_assignment,
};

constexpr vst3::IUnitInfoVtbl unitVtbl = {
    unit_query_interface,
    unit_add_ref,
    unit_release,
    unit_get_unit_count,
    unit_get_unit_info,
    unit_get_program_list_count,
    unit_get_program_list_info,
    unit_get_program_name,
    unit_get_program_info,
    unit_has_program_pitch_names,
    unit_get_program_pitch_name,
    unit_get_selected_unit,
    unit_select_unit,
    unit_get_unit_by_bus,
    unit_set_unit_program_data,
};

constexpr vst3::IProcessContextRequirementsVtbl requirementsVtbl = {
    requirements_query_interface,
    requirements_add_ref,
    requirements_release,
    requirements_get_process_context_requirements,
};

}  // namespace

vst3::FUnknown* newComponentObject(uint64_t handle) {
  auto* o = new (std::nothrow) componentObject{};
  if (!o) return nullptr;
  o->vtbl = &componentVtbl;
  o->audio = {&audioVtbl, o};
  o->controller = {&controllerVtbl, o};
  o->midi = {&midiVtbl, o};
  o->unit = {&unitVtbl, reinterpret_cast<vst3::FUnknown*>(o), handle};
  o->requirements = {&requirementsVtbl, o};
  o->refs.store(1, std::memory_order_relaxed);
  o->handle = handle;
  return reinterpret_cast<vst3::FUnknown*>(o);
}

}  // namespace tessel::bridge

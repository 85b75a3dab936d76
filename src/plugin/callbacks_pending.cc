// Stand-ins for the edit-controller, state, unit and MIDI-mapping side of an instance that is
// not written yet: each gives its failure value. Delete a stand-in when its real definition
// lands (see plugin/callbacks.h), and this file once it is empty.
#include "plugin/callbacks.h"
#include "plugin/component.h"
#include "plugin/handles.h"
#include "vst3/errors.h"

namespace tessel::plugin {

// ---- Flat callbacks ----

vst3::tresult CoreComponentSetState(uint64_t, vst3::IBStream*) {
  // The stream is neither read nor moved. kResultFalse is a non-zero tresult, so a host comparing
  // with kResultOk sees a failure.
  return vst3::kResultFalse;
}
vst3::tresult CoreComponentGetState(uint64_t, vst3::IBStream*) {
  return vst3::kResultFalse;
}
// Zero agrees with GetParameterInfo below, which fails for every index: a host looping from 0 to
// count - 1 never asks for one.
vst3::int32 CoreEditControllerGetParameterCount(uint64_t) {
  return 0;
}
vst3::tresult CoreEditControllerGetParameterInfo(uint64_t, vst3::int32, vst3::ParameterInfo*) {
  return vst3::kResultFalse;
}
// The output buffer is left as the caller passed it, not even terminated, so the result must be
// checked before the text is read.
vst3::tresult CoreEditControllerGetParamStringByValue(uint64_t, vst3::ParamID, vst3::ParamValue,
                                                      vst3::char16*) {
  return vst3::kResultFalse;
}
vst3::tresult CoreEditControllerGetParamValueByString(uint64_t, vst3::ParamID, const vst3::char16*,
                                                      vst3::ParamValue*) {
  return vst3::kResultFalse;
}
// The return type has no room for an error, so the input comes back unchanged: 0.25 gives 0.25.
// PlainParamToNormalized does the same, which keeps a round trip exact.
vst3::ParamValue CoreEditControllerNormalizedParamToPlain(uint64_t, vst3::ParamID,
                                                          vst3::ParamValue valueNormalized) {
  return valueNormalized;
}
vst3::ParamValue CoreEditControllerPlainParamToNormalized(uint64_t, vst3::ParamID,
                                                          vst3::ParamValue plainValue) {
  return plainValue;
}
// 0 is also what this callback answers for an unknown id, so a caller cannot tell that case from a
// parameter at its minimum.
vst3::ParamValue CoreEditControllerGetParamNormalized(uint64_t, vst3::ParamID) {
  return 0;
}
vst3::tresult CoreEditControllerSetParamNormalized(uint64_t, vst3::ParamID, vst3::ParamValue) {
  return vst3::kResultFalse;
}
vst3::tresult CoreEditControllerSetComponentHandler(uint64_t, vst3::IComponentHandler*) {
  return vst3::kResultFalse;
}
vst3::tresult CoreEditControllerSetComponentState(uint64_t, vst3::IBStream*) {
  return vst3::kResultFalse;
}
vst3::tresult CoreEditControllerSetState(uint64_t, vst3::IBStream*) {
  return vst3::kResultFalse;
}
vst3::tresult CoreEditControllerGetState(uint64_t, vst3::IBStream*) {
  return vst3::kResultFalse;
}
vst3::int32 CoreFactoryProgramListCount(uint64_t) {
  return 0;
}
vst3::tresult CoreFactoryProgramListInfo(uint64_t, vst3::ProgramListInfo*) {
  return vst3::kResultFalse;
}
vst3::tresult CoreFactoryProgramName(uint64_t, vst3::int32, vst3::int32, vst3::char16*) {
  return vst3::kResultFalse;
}
vst3::int32 CoreHasMIDIControllerMapping(uint64_t) {
  return 0;
}
// The ParamID is not written on failure; a caller must not use it unless the result is kResultOk.
vst3::tresult CoreGetMIDIControllerAssignment(uint64_t, vst3::int32, vst3::int16, vst3::int16,
                                              vst3::ParamID*) {
  return vst3::kResultFalse;
}

// ---- Program hooks: until the programs exist, instances are made without them ----

Result<std::shared_ptr<factoryPrograms>> newFactoryPrograms(
    FactoryProgramProvider&, const std::shared_ptr<param::Registry>&) {
  // A null pointer with an empty Error is success without programs, not a failure. A componentImpl
  // whose programs field is null skips setProgramsRunning in SetProcessing.
  return {nullptr, {}};
}
// Takes a reference, so callers test the pointer first. SetProcessing calls it with true before
// storing the processing stage and with false after leaving it.
void setProgramsRunning(factoryPrograms&, bool) {}

// ---- Component operations ----

Result<double> componentImpl::GetParamNormalized(uint32_t) {
  return {0, Error(vst3::ErrNotImplemented)};
}
Result<std::string> componentImpl::GetParamStringByValue(uint32_t, double) {
  return {{}, Error(vst3::ErrNotImplemented)};
}
Result<double> componentImpl::GetParamValueByString(uint32_t, std::string_view) {
  return {0, Error(vst3::ErrNotImplemented)};
}
int32_t componentImpl::GetParameterCount() {
  return 0;
}
Result<ParameterInfo> componentImpl::GetParameterInfo(int32_t) {
  return {{}, Error(vst3::ErrNotImplemented)};
}
// The Error is what distinguishes this empty vector from a state that really has no bytes.
Result<std::vector<uint8_t>> componentImpl::GetState() {
  return {{}, Error(vst3::ErrNotImplemented)};
}
// The input travels beside the error: 0.25 gives 0.25 and ErrNotImplemented, so a caller that must
// answer something can still pass the value on.
Result<double> componentImpl::NormalizedParamToPlain(uint32_t, double valueNormalized) {
  return {valueNormalized, Error(vst3::ErrNotImplemented)};
}
Result<double> componentImpl::PlainParamToNormalized(uint32_t, double plainValue) {
  return {plainValue, Error(vst3::ErrNotImplemented)};
}
Error componentImpl::SetParamNormalized(uint32_t, double) {
  return Error(vst3::ErrNotImplemented);
}
Error componentImpl::SetState(std::span<const uint8_t>) {
  return Error(vst3::ErrNotImplemented);
}

// ---- Wrapper notifications ----

void componentWrapper::notifyParamBeginEdit(uint32_t) {}
void componentWrapper::notifyParamPerformEdit(uint32_t, double) {}
void componentWrapper::notifyParamEndEdit(uint32_t) {}
void componentWrapper::notifyLatencyChanged() {}
// Unlike the four notifications above, which return nothing, this one lets its caller see that the
// host was not told.
Error componentWrapper::markEditorDirty() {
  return Error(vst3::ErrNotImplemented);
}

}  // namespace tessel::plugin

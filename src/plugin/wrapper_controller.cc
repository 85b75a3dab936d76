// The edit controller's flat callbacks.
#include <cstring>

#include "base/check.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"
#include "plugin/helpers.h"

namespace tessel::plugin {

// ---- IEditController ----

vst3::int32 CoreEditControllerGetParameterCount(uint64_t handle) {
  // An instance that cannot be reached reads as one with no parameters, because the fallback given
  // to withComponent is a count of 0.
  return withComponent(calls::controllerGetParameterCount, handle, vst3::int32{0},
                       [](componentImpl& c) { return c.GetParameterCount(); });
}

// Copies one parameter's description, looked up by position and not by ParamID, into the host's
// record. The caller's record is written in a fixed order: lookup first, then clearing, then the
// fields.
vst3::tresult CoreEditControllerGetParameterInfo(uint64_t handle, vst3::int32 index,
                                                 vst3::ParameterInfo* info) {
  return withComponent(calls::controllerGetParameterInfo, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         // Comes before the lookup, so a null record is reported as
                         // kInvalidArgument whatever the index is.
                         TESSEL_CHECK(info != nullptr, vst3::kInvalidArgument);
                         Result<ParameterInfo> p = c.GetParameterInfo(index);
                         // An index the component rejects ends here, before the memset, so the
                         // host's record keeps its old contents on failure.
                         if (p.err) return vst3::kResultFalse;
                         // Hosts compare whole records, padding included.
                         std::memset(info, 0, sizeof *info);
                         // The fields must be filled after the memset; clearing later would wipe
                         // them.
                         info->id = p.value.ID;
                         putUTF16(p.value.Title, info->title);
                         putUTF16(p.value.ShortTitle, info->shortTitle);
                         putUTF16(p.value.Units, info->units);
                         info->stepCount = p.value.StepCount;
                         info->defaultNormalizedValue = p.value.DefaultValue;
                         info->unitId = p.value.UnitID;
                         // The host's record holds flags as a signed int32, hence the explicit
                         // cast; the flag bits are passed through without filtering.
                         info->flags = static_cast<vst3::int32>(p.value.Flags);
                         return vst3::kResultOk;
                       });
}

// Asks the component to format a normalized value as text and hands it to the host as UTF-16. The
// value is formatted as given: this layer neither clamps it nor reads or changes the parameter's
// current value.
vst3::tresult CoreEditControllerGetParamStringByValue(uint64_t handle, vst3::ParamID id,
                                                      vst3::ParamValue valueNormalized,
                                                      vst3::char16* string) {
  return withComponent(calls::controllerGetParamStringByValue, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         Result<std::string> text = c.GetParamStringByValue(id, valueNormalized);
                         // On an error the host's buffer has not been written yet and stays as it
                         // was.
                         if (text.err) return vst3::kResultFalse;
                         putUTF16(text.value, string);
                         return vst3::kResultOk;
                       });
}

// The reverse of CoreEditControllerGetParamStringByValue: the host's UTF-16 text is converted
// first, then parsed by the component for the parameter id. Parsing does not set the parameter;
// the host gets the number back and decides what to do with it.
vst3::tresult CoreEditControllerGetParamValueByString(uint64_t handle, vst3::ParamID id,
                                                      const vst3::char16* string,
                                                      vst3::ParamValue* valueNormalized) {
  return withComponent(calls::controllerGetParamValueByString, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         TESSEL_CHECK(valueNormalized != nullptr, vst3::kInvalidArgument);
                         Result<double> value = c.GetParamValueByString(id, takeUTF16(string));
                         // Text that the component cannot parse leaves the output value unwritten,
                         // so the host must look at the result before using it.
                         if (value.err) return vst3::kResultFalse;
                         *valueNormalized = value.value;
                         return vst3::kResultOk;
                       });
}

// Returns a bare number, with no room for a result code, so failure has to be expressed as a
// value.
vst3::ParamValue CoreEditControllerNormalizedParamToPlain(uint64_t handle, vst3::ParamID id,
                                                          vst3::ParamValue valueNormalized) {
  return withComponent(calls::controllerNormalizedParamToPlain, handle, valueNormalized,
                       [&](componentImpl& c) {
                         Result<double> plain = c.NormalizedParamToPlain(id, valueNormalized);
                         // An error gives the input back unchanged: if converting 0.25 fails, the
                         // host receives 0.25.
                         return plain.err ? valueNormalized : plain.value;
                       });
}

vst3::ParamValue CoreEditControllerPlainParamToNormalized(uint64_t handle, vst3::ParamID id,
                                                          vst3::ParamValue plainValue) {
  // The input doubles as the fallback, as in the opposite conversion.
  return withComponent(calls::controllerPlainParamToNormalized, handle, plainValue,
                       [&](componentImpl& c) {
                         Result<double> normalized = c.PlainParamToNormalized(id, plainValue);
                         // With a plain value of 440, success returns the component's normalized
                         // number and an error returns 440 itself.
                         return normalized.err ? plainValue : normalized.value;
                       });
}

vst3::ParamValue CoreEditControllerGetParamNormalized(uint64_t handle, vst3::ParamID id) {
  return withComponent(calls::controllerGetParamNormalized, handle, vst3::ParamValue{0},
                       [&](componentImpl& c) {
                         Result<double> value = c.GetParamNormalized(id);
                         // An error is reported as 0, which the host cannot tell apart from a
                         // parameter that really stands at 0.
                         return value.err ? 0 : value.value;
                       });
}

vst3::tresult CoreEditControllerSetParamNormalized(uint64_t handle, vst3::ParamID id,
                                                   vst3::ParamValue value) {
  // toResult turns the component's Error into the host's result code, so a rejected id or value is
  // decided by SetParamNormalized and not here.
  return withComponent(calls::controllerSetParamNormalized, handle, vst3::kResultFalse,
                       [&](componentImpl& c) { return toResult(c.SetParamNormalized(id, value)); });
}

vst3::tresult CoreEditControllerSetComponentHandler(uint64_t handle,
                                                    vst3::IComponentHandler* handler) {
  // This callback takes the wrapper as well as the component, because the handler is stored
  // through the wrapper, the same object that sends notifications to the host.
  return withComponent(calls::controllerSetComponentHandler, handle, vst3::kResultFalse,
                       [&](componentImpl& c, componentWrapper& w) {
                         // Records whether a handler was given (1) or cleared (0), not the pointer
                         // itself.
                         c.observe(calls::controllerSetComponentHandler, handler ? 1 : 0);
                         // Null is passed on like any other handler, so the host can withdraw the
                         // one it set before.
                         w.setComponentHandler(handler);
                         return vst3::kResultOk;
                       });
}

}  // namespace tessel::plugin

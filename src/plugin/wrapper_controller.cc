// The edit controller's flat callbacks, and the wrapper's notifications to the host's component
// handler.
#include <cstring>

#include "base/check.h"
#include "base/panic.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"
#include "plugin/helpers.h"
#include "vst3/errors.h"

namespace tessel::plugin {

namespace {

void releaseHandler(vst3::IComponentHandler* h) {
  if (h && h->vtbl && h->vtbl->release) h->vtbl->release(h);
}

// Runs call on the handler, holding a reference of its own outside the slot's lock; nothing
// without a handler or a method table.
template <class F>
void withHandler(componentWrapper& w, F&& call) {
  vst3::IComponentHandler* h = w.retainComponentHandler();
  if (!h) return;
  if (h->vtbl) call(h);
  releaseHandler(h);
}

}  // namespace

// ---- Notifications ----

void componentWrapper::notifyParamBeginEdit(uint32_t id) {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (h->vtbl->beginEdit) h->vtbl->beginEdit(h, id);
  });
}

void componentWrapper::notifyParamPerformEdit(uint32_t id, double valueNormalized) {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (h->vtbl->performEdit) h->vtbl->performEdit(h, id, valueNormalized);
  });
}

void componentWrapper::notifyParamEndEdit(uint32_t id) {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (h->vtbl->endEdit) h->vtbl->endEdit(h, id);
  });
}

void componentWrapper::notifyLatencyChanged() {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (h->vtbl->restartComponent) h->vtbl->restartComponent(h, vst3::kLatencyChanged);
  });
}

Error componentWrapper::markEditorDirty() {
  bool dirty = false;
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (!h->vtbl->queryInterface) return;
    void* obj = nullptr;
    if (h->vtbl->queryInterface(h, vst3::kIComponentHandler2Iid.bytes, &obj) != vst3::kResultOk ||
        !obj) {
      return;
    }
    auto* h2 = static_cast<vst3::IComponentHandler2*>(obj);
    if (h2->vtbl && h2->vtbl->setDirty) dirty = h2->vtbl->setDirty(h2, 1) == vst3::kResultOk;
    if (h2->vtbl && h2->vtbl->release) h2->vtbl->release(h2);
  });
  if (!dirty) return Error(vst3::ErrNotImplemented);
  return {};
}

// ---- IEditController ----

vst3::int32 CoreEditControllerGetParameterCount(uint64_t handle) {
  return withComponent(calls::controllerGetParameterCount, handle, vst3::int32{0},
                       [](componentImpl& c) { return c.GetParameterCount(); });
}

vst3::tresult CoreEditControllerGetParameterInfo(uint64_t handle, vst3::int32 index,
                                                 vst3::ParameterInfo* info) {
  return withComponent(calls::controllerGetParameterInfo, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         TESSEL_CHECK(info != nullptr, vst3::kInvalidArgument);
                         Result<ParameterInfo> p = c.GetParameterInfo(index);
                         if (p.err) return vst3::kResultFalse;
                         // Hosts compare whole records, padding included.
                         std::memset(info, 0, sizeof *info);
                         info->id = p.value.ID;
                         putUTF16(p.value.Title, info->title);
                         putUTF16(p.value.ShortTitle, info->shortTitle);
                         putUTF16(p.value.Units, info->units);
                         info->stepCount = p.value.StepCount;
                         info->defaultNormalizedValue = p.value.DefaultValue;
                         info->unitId = p.value.UnitID;
                         info->flags = static_cast<vst3::int32>(p.value.Flags);
                         return vst3::kResultOk;
                       });
}

vst3::tresult CoreEditControllerGetParamStringByValue(uint64_t handle, vst3::ParamID id,
                                                      vst3::ParamValue valueNormalized,
                                                      vst3::char16* string) {
  return withComponent(calls::controllerGetParamStringByValue, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         Result<std::string> text = c.GetParamStringByValue(id, valueNormalized);
                         if (text.err) return vst3::kResultFalse;
                         putUTF16(text.value, string);
                         return vst3::kResultOk;
                       });
}

vst3::tresult CoreEditControllerGetParamValueByString(uint64_t handle, vst3::ParamID id,
                                                      const vst3::char16* string,
                                                      vst3::ParamValue* valueNormalized) {
  return withComponent(calls::controllerGetParamValueByString, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         TESSEL_CHECK(valueNormalized != nullptr, vst3::kInvalidArgument);
                         Result<double> value = c.GetParamValueByString(id, takeUTF16(string));
                         if (value.err) return vst3::kResultFalse;
                         *valueNormalized = value.value;
                         return vst3::kResultOk;
                       });
}

vst3::ParamValue CoreEditControllerNormalizedParamToPlain(uint64_t handle, vst3::ParamID id,
                                                          vst3::ParamValue valueNormalized) {
  return withComponent(calls::controllerNormalizedParamToPlain, handle, valueNormalized,
                       [&](componentImpl& c) {
                         Result<double> plain = c.NormalizedParamToPlain(id, valueNormalized);
                         return plain.err ? valueNormalized : plain.value;
                       });
}

vst3::ParamValue CoreEditControllerPlainParamToNormalized(uint64_t handle, vst3::ParamID id,
                                                          vst3::ParamValue plainValue) {
  return withComponent(calls::controllerPlainParamToNormalized, handle, plainValue,
                       [&](componentImpl& c) {
                         Result<double> normalized = c.PlainParamToNormalized(id, plainValue);
                         return normalized.err ? plainValue : normalized.value;
                       });
}

vst3::ParamValue CoreEditControllerGetParamNormalized(uint64_t handle, vst3::ParamID id) {
  return withComponent(calls::controllerGetParamNormalized, handle, vst3::ParamValue{0},
                       [&](componentImpl& c) {
                         Result<double> value = c.GetParamNormalized(id);
                         return value.err ? 0 : value.value;
                       });
}

vst3::tresult CoreEditControllerSetParamNormalized(uint64_t handle, vst3::ParamID id,
                                                   vst3::ParamValue value) {
  return withComponent(calls::controllerSetParamNormalized, handle, vst3::kResultFalse,
                       [&](componentImpl& c) { return toResult(c.SetParamNormalized(id, value)); });
}

vst3::tresult CoreEditControllerSetComponentHandler(uint64_t handle,
                                                    vst3::IComponentHandler* handler) {
  return withComponent(calls::controllerSetComponentHandler, handle, vst3::kResultFalse,
                       [&](componentImpl& c, componentWrapper& w) {
                         c.observe(calls::controllerSetComponentHandler, handler ? 1 : 0);
                         w.setComponentHandler(handler);
                         return vst3::kResultOk;
                       });
}

}  // namespace tessel::plugin

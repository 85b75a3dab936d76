// The component's edit-controller operations: parameter count, descriptions, texts, value
// conversions and the controller's writes to parameter values.
#include <cmath>

#include "framework/processor.h"
#include "plugin/component.h"
#include "plugin/programs.h"
#include "vst3/errors.h"

namespace tessel::plugin {

namespace {

// Null stands for a missing registry as well as for an ID without a parameter, so callers need one
// check before they answer ErrInvalidArgument.
param::Parameter* lookup(const std::shared_ptr<param::Registry>& registry, uint32_t id) {
  return registry ? registry->Get(id) : nullptr;
}

}  // namespace

int32_t componentImpl::GetParameterCount() {
  observe(calls::controllerGetParameterCount);
  return registry ? registry->Count() : 0;
}

Result<ParameterInfo> componentImpl::GetParameterInfo(int32_t index) {
  observe(calls::controllerGetParameterInfo, index);
  // The index is a position in the registry, not a parameter ID; the ID that the other operations
  // take is handed out in info.ID.
  const param::Parameter* p = registry ? registry->GetByIndex(index) : nullptr;
  if (!p) return {{}, Error(vst3::ErrInvalidArgument)};
  ParameterInfo info;
  info.ID = p->ID;
  info.Title = p->Name;
  info.ShortTitle = p->ShortName;
  info.Units = p->Unit;
  info.StepCount = p->StepCount;
  info.DefaultValue = p->DefaultValue;
  info.UnitID = p->UnitID;
  info.Flags = p->Flags;
  return {std::move(info), {}};
}

Result<std::string> componentImpl::GetParamStringByValue(uint32_t id, double valueNormalized) {
  observe(calls::controllerGetParamStringByValue, id, 0, 0, valueNormalized);
  const param::Parameter* p = lookup(registry, id);
  if (!p) return {{}, Error(vst3::ErrInvalidArgument)};
  return {p->FormatValue(valueNormalized), {}};
}

Result<double> componentImpl::GetParamValueByString(uint32_t id, std::string_view text) {
  observe(calls::controllerGetParamValueByString, id);
  const param::Parameter* p = lookup(registry, id);
  if (!p) return {0, Error(vst3::ErrInvalidArgument)};
  return p->ParseValue(text);
}

Result<double> componentImpl::NormalizedParamToPlain(uint32_t id, double valueNormalized) {
  observe(calls::controllerNormalizedParamToPlain, id, 0, 0, valueNormalized);
  const param::Parameter* p = lookup(registry, id);
  // For an unknown ID the input comes back unconverted beside the error, here and in
  // PlainParamToNormalized.
  if (!p) return {valueNormalized, Error(vst3::ErrInvalidArgument)};
  return {p->Denormalize(valueNormalized), {}};
}

Result<double> componentImpl::PlainParamToNormalized(uint32_t id, double plainValue) {
  observe(calls::controllerPlainParamToNormalized, id, 0, 0, plainValue);
  const param::Parameter* p = lookup(registry, id);
  if (!p) return {plainValue, Error(vst3::ErrInvalidArgument)};
  return {p->Normalize(plainValue), {}};
}

Result<double> componentImpl::GetParamNormalized(uint32_t id) {
  // Read before observe so that the observed call carries the value found. Without a registry, the
  // default lookup takes the same not-found path as an unknown ID.
  const param::NormalizedLookup value =
      registry ? registry->GetNormalized(id) : param::NormalizedLookup{};
  observe(calls::controllerGetParamNormalized, id, 0, 0, value.value);
  if (!value.found) return {0, Error(vst3::ErrInvalidArgument)};
  return {value.value, {}};
}

Error componentImpl::SetParamNormalized(uint32_t id, double value) {
  observe(calls::controllerSetParamNormalized, id, 0, 0, value);
  return writeParamNormalized(id, value, false);
}

// Passing true skips the unchanged-value test, so choosing the value a parameter already has still
// stores it and notifies the listener.
Error componentImpl::EditParamNormalized(uint32_t id, double value) {
  return writeParamNormalized(id, value, true);
}

Error componentImpl::writeParamNormalized(uint32_t id, double value, bool chosen) {
  // The program parameter selects a program; its value follows from the selection.
  if (programs && programs->isProgramParameter(id)) return programs->selectFromController(value);
  param::Parameter* p = lookup(registry, id);
  if (!p) return Error(vst3::ErrInvalidArgument);
  // Must come before the clamp: fmax(NaN, 0.0) is 0.0, so a NaN would otherwise set the parameter
  // to its minimum, and infinity to its maximum. The write is dropped but reported as success.
  if (!std::isfinite(value)) return {};
  const double clamped = std::fmin(std::fmax(value, 0.0), 1.0);
  // Compares after clamping: with the parameter at 1.0, a write of 1.3 becomes 1.0, differs by 0
  // and ends here without a notification.
  if (!chosen && std::fabs(clamped - p->GetNormalized()) <= UnchangedTolerance) return {};
  // Stored before the listener runs, so a listener that reads the parameter back finds the new
  // value. It is passed the clamped value, not the caller's.
  p->SetNormalized(clamped);
  if (ControllerParameterProcessor* listener = caps.controllerParameter) {
    listener->ControllerParameterChanged(id, clamped);
  }
  return {};
}

}  // namespace tessel::plugin

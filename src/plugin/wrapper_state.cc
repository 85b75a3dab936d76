// The five state callbacks: component and controller state between the host's streams and the
// component, with the latency check around loading.
#include <vector>

#include "base/panic.h"
#include "framework/processor.h"
#include "framework/state.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"
#include "vst3/errors.h"
#include "vst3/stream.h"

namespace tessel::plugin {

namespace {

// The processor's editor-state capability, when the component is the framework's.
EditorStateProvider* editorState(const componentRef& ref) {
  componentImpl* impl = ref.impl();
  return impl ? As<EditorStateProvider>(impl->processor.get()) : nullptr;
}

Error getComponentState(componentRef& ref, vst3::IBStream* state) {
  Result<std::vector<uint8_t>> bytes = ref.component().GetState();
  if (bytes.err) return bytes.err;
  return vst3::StreamWrapper(state).Write(bytes.value).err;
}

Error setComponentState(componentRef& ref, vst3::IBStream* state) {
  if (!state) return Error(vst3::ErrNilStream);
  Result<std::vector<uint8_t>> bytes = vst3::StreamWrapper(state).ReadAll();
  if (bytes.err) return bytes.err;
  componentImpl* impl = ref.impl();
  auto* latency = impl ? As<LatencyChangeProcessor>(impl->processor.get()) : nullptr;
  const int32_t latencyBefore = latency ? impl->processor->GetLatencySamples() : 0;
  if (Error err = ref.component().SetState(bytes.value)) return err;
  // A state may carry settings that change the latency; the host must then read it again.
  if (latency && impl->processor->GetLatencySamples() != latencyBefore) {
    ref->notifyLatencyChanged();
  }
  return {};
}

void observe(const componentRef& ref, std::string_view method) {
  if (componentImpl* impl = ref.impl()) impl->observe(method);
}

}  // namespace

vst3::tresult CoreComponentGetState(uint64_t handle, vst3::IBStream* state) {
  return Guard("CoreComponentGetState", vst3::kResultFalse, [&]() -> vst3::tresult {
    componentRef ref = getComponent(handle);
    if (!ref) return vst3::kResultFalse;
    return toResult(getComponentState(ref, state));
  });
}

vst3::tresult CoreComponentSetState(uint64_t handle, vst3::IBStream* state) {
  return Guard("CoreComponentSetState", vst3::kResultFalse, [&]() -> vst3::tresult {
    componentRef ref = getComponent(handle);
    if (!ref) return vst3::kResultFalse;
    return toResult(setComponentState(ref, state));
  });
}

vst3::tresult CoreEditControllerSetComponentState(uint64_t handle, vst3::IBStream* state) {
  return Guard("CoreEditControllerSetComponentState", vst3::kResultFalse, [&]() -> vst3::tresult {
    componentRef ref = getComponent(handle);
    if (!ref) return vst3::kResultFalse;
    // The controller is the component: this loads the same parameters and processor again.
    observe(ref, "IEditController.setComponentState");
    return toResult(setComponentState(ref, state));
  });
}

vst3::tresult CoreEditControllerGetState(uint64_t handle, vst3::IBStream* state) {
  return Guard("CoreEditControllerGetState", vst3::kResultFalse, [&]() -> vst3::tresult {
    componentRef ref = getComponent(handle);
    if (!ref) return vst3::kResultFalse;
    observe(ref, "IEditController.getState");
    EditorStateProvider* editor = editorState(ref);
    if (!editor) return toResult(getComponentState(ref, state));
    state::BytesWriter out;
    if (Error err = editor->SaveEditorState(out)) return vst3::kResultFalse;
    return toResult(vst3::StreamWrapper(state).Write(out.Bytes()).err);
  });
}

vst3::tresult CoreEditControllerSetState(uint64_t handle, vst3::IBStream* state) {
  return Guard("CoreEditControllerSetState", vst3::kResultFalse, [&]() -> vst3::tresult {
    componentRef ref = getComponent(handle);
    if (!ref) return vst3::kResultFalse;
    observe(ref, "IEditController.setState");
    EditorStateProvider* editor = editorState(ref);
    if (!editor) return toResult(setComponentState(ref, state));
    Result<std::vector<uint8_t>> bytes = vst3::StreamWrapper(state).ReadAll();
    if (bytes.err) return vst3::kResultFalse;
    state::BytesReader in(bytes.value);
    return toResult(editor->LoadEditorState(in));
  });
}

}  // namespace tessel::plugin

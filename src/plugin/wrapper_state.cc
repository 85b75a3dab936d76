// The five state callbacks: component and controller state between the host's streams and the
// component, with the latency check around loading.
#include <vector>

#include "base/check.h"
#include "framework/processor.h"
#include "framework/state.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"
#include "vst3/errors.h"
#include "vst3/stream.h"

namespace tessel::plugin {

namespace {

// Moves saved state as whole byte blocks between the host's streams and the component. Two helpers
// do the component's save and load, and the controller callbacks share them, except that a plug-in
// with an EditorStateProvider keeps separate controller state. That capability picks the byte
// format for both saving and loading, so the two controller callbacks must test it the same way.
// Loading through the helper also tells the host when the latency has changed.
Error getComponentState(componentImpl& c, vst3::IBStream* state) {
  Result<std::vector<uint8_t>> bytes = c.GetState();
  if (bytes.err) return bytes.err;
  return vst3::StreamWrapper(state).Write(bytes.value).err;
}

Error setComponentState(componentImpl& c, componentWrapper& w, vst3::IBStream* state) {
  // The stream is read to its end before the component is touched, so a failed read leaves the
  // current state in place.
  Result<std::vector<uint8_t>> bytes = vst3::StreamWrapper(state).ReadAll();
  if (bytes.err) return bytes.err;
  // Null when the processor does not announce latency changes; the latency is then neither read
  // nor compared.
  LatencyChangeProcessor* latency = c.caps.latencyChange;
  // Must be read before SetState, or the old value is lost. Going from 64 to 256 samples notifies
  // the host; 64 to 64 does not.
  const int32_t latencyBefore = latency ? c.processor->GetLatencySamples() : 0;
  // A rejected state returns its error here and skips the latency comparison.
  if (Error err = c.SetState(bytes.value)) return err;
  // A state may carry settings that change the latency; the host must then read it again.
  if (latency && c.processor->GetLatencySamples() != latencyBefore) w.notifyLatencyChanged();
  return {};
}

}  // namespace

vst3::tresult CoreComponentGetState(uint64_t handle, vst3::IBStream* state) {
  return withComponent(calls::componentGetState, handle, vst3::kResultFalse, [&](componentImpl& c) {
    TESSEL_CHECK(state != nullptr, vst3::kResultFalse);
    return toResult(getComponentState(c, state));
  });
}

vst3::tresult CoreComponentSetState(uint64_t handle, vst3::IBStream* state) {
  return withComponent(calls::componentSetState, handle, vst3::kResultFalse,
                       [&](componentImpl& c, componentWrapper& w) {
                         TESSEL_CHECK(state != nullptr, vst3::kResultFalse);
                         return toResult(setComponentState(c, w, state));
                       });
}

// Hosts pass the controller a copy of the component's state, so this takes the component's format
// even when the plug-in has an EditorStateProvider.
vst3::tresult CoreEditControllerSetComponentState(uint64_t handle, vst3::IBStream* state) {
  return withComponent(calls::controllerSetComponentState, handle, vst3::kResultFalse,
                       [&](componentImpl& c, componentWrapper& w) {
                         // The controller is the component: this loads the same parameters and
                         // processor again.
                         c.observe(calls::controllerSetComponentState);
                         // Stands after observe, so a call with a null stream is still recorded.
                         TESSEL_CHECK(state != nullptr, vst3::kResultFalse);
                         return toResult(setComponentState(c, w, state));
                       });
}

vst3::tresult CoreEditControllerGetState(uint64_t handle, vst3::IBStream* state) {
  return withComponent(calls::controllerGetState, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         c.observe(calls::controllerGetState);
                         TESSEL_CHECK(state != nullptr, vst3::kResultFalse);
                         EditorStateProvider* editor = c.caps.editorState;
                         // Without editor state of its own, the controller saves the same bytes as
                         // CoreComponentGetState.
                         if (!editor) return toResult(getComponentState(c, state));
                         state::BytesWriter out;
                         // The editor writes to memory first, so a failed save puts nothing in the
                         // host's stream.
                         if (Error err = editor->SaveEditorState(out)) return vst3::kResultFalse;
                         return toResult(vst3::StreamWrapper(state).Write(out.Bytes()).err);
                       });
}

vst3::tresult CoreEditControllerSetState(uint64_t handle, vst3::IBStream* state) {
  return withComponent(calls::controllerSetState, handle, vst3::kResultFalse,
                       [&](componentImpl& c, componentWrapper& w) {
                         c.observe(calls::controllerSetState);
                         TESSEL_CHECK(state != nullptr, vst3::kResultFalse);
                         EditorStateProvider* editor = c.caps.editorState;
                         // Mirrors the fallback in CoreEditControllerGetState: those bytes are
                         // component state and go through the full load, latency check included.
                         if (!editor) return toResult(setComponentState(c, w, state));
                         Result<std::vector<uint8_t>> bytes = vst3::StreamWrapper(state).ReadAll();
                         // Stops before the editor is called, so it does not get a partly read
                         // state.
                         if (bytes.err) return vst3::kResultFalse;
                         state::BytesReader in(bytes.value);
                         // Editor state goes to the editor provider alone; this path neither calls
                         // the component's SetState nor compares latency.
                         return toResult(editor->LoadEditorState(in));
                       });
}

}  // namespace tessel::plugin

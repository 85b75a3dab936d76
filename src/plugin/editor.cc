// The editor services' operations; the interfaces' out-of-line destructors anchor their type
// information, which capability discovery compares.
#include "plugin/editor.h"

#include <utility>

#include "vst3/errors.h"

namespace tessel::plugin {

// Each is its class's first virtual function that is neither pure nor inline, so the vtable and
// type information are emitted in this file alone, where the dynamic_cast in As finds them.
EditorParameterTarget::~EditorParameterTarget() = default;
EditorView::~EditorView() = default;
ResizableEditor::~ResizableEditor() = default;
ScalableEditor::~ScalableEditor() = default;
EditorInput::~EditorInput() = default;
NativeWindowEditor::~NativeWindowEditor() = default;

Error EditorParameters::BeginEdit(uint32_t id) const {
  if (!wrapper) return vst3::ErrNotImplemented;
  return wrapper->BeginEdit(id);
}

// The value is passed on unclamped, so a recording target sees 1.5 as 1.5.
Error EditorParameters::PerformEdit(uint32_t id, double normalized) const {
  if (!wrapper) return vst3::ErrNotImplemented;
  return wrapper->PerformEdit(id, normalized);
}

Error EditorParameters::EndEdit(uint32_t id) const {
  if (!wrapper) return vst3::ErrNotImplemented;
  return wrapper->EndEdit(id);
}

Error EditorContext::RequestResize(EditorSize size) const {
  // Calling an empty std::function would throw std::bad_function_call, so it is tested first.
  if (!resize) return vst3::ErrNotImplemented;
  return resize(size);
}

Result<EditorTimerStop> EditorContext::StartTimer(std::chrono::nanoseconds interval,
                                                  EditorTick tick) const {
  // The stop returned here is empty and throws if called; check err first.
  if (!startTimer) return {{}, vst3::ErrNotImplemented};
  return startTimer(interval, std::move(tick));
}

Error EditorContext::MarkDirty() const {
  if (!markDirty) return vst3::ErrNotImplemented;
  return markDirty();
}

}  // namespace tessel::plugin

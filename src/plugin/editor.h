// The editor interfaces a plug-in implements, the services the framework hands its editor
// (EditorContext, EditorParameters) and their value types.
#pragma once

// EditorProvider (on the processor, makes the editor) and EditorStateProvider (the controller's
// state) are declared with the other processor capabilities in framework/processor.h; this header
// completes the types they name.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/platform.h"
#include "framework/processor.h"

namespace tessel::plugin {

// ---- Value types ----

// A view size in pixels.
struct EditorSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const EditorSize&) const = default;
};

// Bits of EditorKey::Modifiers.
inline constexpr int16_t EditorModifierShift = 1;
inline constexpr int16_t EditorModifierAlternate = 2;
inline constexpr int16_t EditorModifierCommand = 4;
inline constexpr int16_t EditorModifierControl = 8;

// A key as the host delivers it.
struct EditorKey {
  uint16_t Character = 0;  // one UTF-16 unit, 0 when the key has none
  int16_t Code = 0;        // the host's virtual key code, 0 for none
  int16_t Modifiers = 0;   // EditorModifier* bits
  bool operator==(const EditorKey&) const = default;
};

// The host's window type, compared byte for byte (this platform has one: tessel::PlatformX11).
// Valid for the call it is passed to.
using EditorPlatform = std::string_view;

// ---- Parameter edits ----

// Where an editor's parameter edits go. The component wrapper's side (wrapper_view.cc) checks
// the id against the instance's registry, clamps and sets the value and reaches the host's
// component handler; tests of an editor implement it to record the edits without a component.
class EditorParameterTarget {
 public:
  virtual ~EditorParameterTarget();
  // The start of a gesture on parameter id.
  virtual Error BeginEdit(uint32_t id) = 0;
  // A new normalised value within the gesture.
  virtual Error PerformEdit(uint32_t id, double normalized) = 0;
  // The end of the gesture.
  virtual Error EndEdit(uint32_t id) = 0;
};

// The editor's parameter service: a copyable value whose one field reaches the instance's
// component wrapper through EditorParameterTarget. Without a target every edit fails with
// vst3::ErrNotImplemented.
//
// Through the wrapper: an id the instance's registry does not have fails with
// vst3::ErrInvalidArgument, as does a NaN or infinite value; PerformEdit clamps the value to
// [0, 1], sets the parameter through the component (its error is returned as is) and passes the
// clamped value to the handler. Without a host handler the edits still succeed. An edit is the
// user's choice, never a host's echo: the processor's ControllerParameterChanged hears it even
// when the value does not move.
class EditorParameters {
 public:
  EditorParameters() = default;
  explicit EditorParameters(std::shared_ptr<EditorParameterTarget> target)
      : wrapper(std::move(target)) {}

  Error BeginEdit(uint32_t id) const;
  Error PerformEdit(uint32_t id, double normalized) const;
  Error EndEdit(uint32_t id) const;

  std::shared_ptr<EditorParameterTarget> wrapper;
};

// ---- The context an editor is made with ----

// Runs on the UI thread at each timer tick.
using EditorTick = std::function<void()>;
// Stops a timer; calling it again does nothing.
using EditorTimerStop = std::function<void()>;

// What the framework hands an editor at creation. The bridge sets the three callbacks; an editor
// calls the operations, never the callbacks. Copies share the callbacks and the parameter
// service. Every operation is for the UI thread.
class EditorContext {
 public:
  // Asks the host for a new view size. Success only means the host agreed: the new size arrives
  // through EditorView::Resize. No resize callback: vst3::ErrNotImplemented.
  Error RequestResize(EditorSize size) const;
  // Starts a host timer that calls tick every interval (rounded up to whole milliseconds) until
  // the returned stop runs or the editor is removed. A missing tick or an interval not above
  // zero: vst3::ErrInvalidArgument; no startTimer callback or no host timer:
  // vst3::ErrNotImplemented.
  Result<EditorTimerStop> StartTimer(std::chrono::nanoseconds interval, EditorTick tick) const;
  // Asks the host to mark the project as changed. No markDirty callback, no handler or a refusal:
  // vst3::ErrNotImplemented.
  Error MarkDirty() const;

  EditorParameters Parameters;
  std::function<Error(EditorSize)> resize;
  std::function<Result<EditorTimerStop>(std::chrono::nanoseconds, EditorTick)> startTimer;
  std::function<Error()> markDirty;
};

// ---- Interfaces an editor implements ----

// One plug view's editor, made by EditorProvider::CreateEditor. Every call is on the UI thread.
class EditorView {
 public:
  virtual ~EditorView();
  // Opens the editor inside the host's window (on X11 the window id). An error leaves the editor
  // closed; the host may try again.
  virtual Error Attach(EditorPlatform platform, uintptr_t parent) = 0;
  // The size the view starts with; each side must be at least 1.
  virtual EditorSize InitialSize() = 0;
  // Closes the editor opened by a successful Attach.
  virtual void Remove() = 0;
  // The host has given the view this size (both sides positive). An error keeps the old size.
  virtual Error Resize(EditorSize size) = 0;
  virtual bool SupportsPlatform(EditorPlatform platform) = 0;
};

// Optional: the host may resize the view.
class ResizableEditor {
 public:
  virtual ~ResizableEditor();
  // The acceptable size nearest to size (which may be zero or negative).
  virtual EditorSize ConstrainSize(EditorSize size) = 0;
};

// Optional: the editor follows the host's content scale.
class ScalableEditor {
 public:
  virtual ~ScalableEditor();
  // factor is finite and above 0.
  virtual Error SetScaleFactor(float factor) = 0;
};

// Optional: input the host delivers itself (only while attached).
class EditorInput {
 public:
  virtual ~EditorInput();
  virtual void OnFocus(bool focused) = 0;
  // True when the editor used the key.
  virtual bool OnKey(EditorKey key, bool down) = 0;
  // True when the editor used the wheel turn.
  virtual bool OnWheel(float distance) = 0;
};

// Optional: the editor's own window, for a format whose host takes it (an LV2 X11 UI hands its
// window to the host as its widget).
class NativeWindowEditor {
 public:
  virtual ~NativeWindowEditor();
  // [UI thread] The window Attach opened (on X11 its window id); 0 while detached.
  virtual uintptr_t NativeWindow() = 0;
};

// An editor's optional capability, or null (the same discovery as processors').
template <class Capability>
Capability* As(EditorView* view) {
  return dynamic_cast<Capability*>(view);
}

}  // namespace tessel::plugin

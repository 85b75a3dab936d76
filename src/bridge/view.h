// The host-facing plug view object (IPlugView with its IPlugViewContentScaleSupport sub-object)
// and the run-loop timer object (ITimerHandler) that a view registers with the host.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vst3/abi.h"

namespace tessel::bridge {

struct plugViewObject;

// The scale sub-object has no count of its own: it acts on its view's.
struct plugViewScaleSubObject {
  const vst3::IPlugViewContentScaleSupportVtbl* vtbl;
  plugViewObject* owner;
};

struct plugViewObject {
  const vst3::IPlugViewVtbl* vtbl;
  plugViewScaleSubObject scale;
  // Starts at 1; the object destroys the editor and frees itself at 0.
  std::atomic<uint32_t> refs;
  // The framework side's bridge handle (never 0 once made).
  uint64_t handle;
  // The IEditController that created the view; one reference held for the view's life.
  vst3::IEditController* owner;
  // The host's frame, or null; one reference held on the frame kept.
  vst3::IPlugFrame* frame;
  // 1 when the editor is scalable: only then is the scale sub-object answered.
  uint8_t scalable;
};
static_assert(offsetof(plugViewObject, vtbl) == 0);
static_assert(offsetof(plugViewScaleSubObject, vtbl) == 0);

// One started timer. It lives until both its registration (stopped by the framework side) and
// any tick in progress have let go of it, so a late tick finds its handle cleared and does
// nothing.
struct runLoopTimerObject {
  const vst3::ITimerHandlerVtbl* vtbl;
  // The run loop it was registered with; one reference held while registered.
  vst3::IRunLoop* runLoop;
  std::atomic<uint32_t> refs;
  // The tick's callback handle; 0 once the timer has been stopped.
  uint64_t handle;
};
static_assert(offsetof(runLoopTimerObject, vtbl) == 0);

// [UI thread, createView("editor")] A new view with one reference for the instance `handle`,
// owned by `owner`; null when the instance has no editor or memory is short.
vst3::IPlugView* createPlugView(vst3::IEditController* owner, uint64_t handle);

}  // namespace tessel::bridge

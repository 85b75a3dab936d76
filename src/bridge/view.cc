// The plug view object's two method tables and the run-loop timer's table. Every method only
// forwards to its flat callback; the framework side checks the arguments.
#include "bridge/view.h"

#include <new>

#include "base/check.h"
#include "plugin/callbacks.h"

namespace tessel::bridge {

namespace {

plugViewObject* viewOf(void* self) {
  return static_cast<plugViewObject*>(self);
}
plugViewObject* scaleOwner(void* self) {
  return static_cast<plugViewScaleSubObject*>(self)->owner;
}
runLoopTimerObject* timerOf(void* self) {
  return static_cast<runLoopTimerObject*>(self);
}

template <class T>
void releaseHost(T* object) {
  if (object) object->vtbl->release(object);
}

// ---- Shared by the view and its scale sub-object ----

vst3::tresult queryView(plugViewObject* v, const char* iid, void** obj) {
  TESSEL_CHECK(obj != nullptr, vst3::kInvalidArgument);
  *obj = nullptr;
  TESSEL_CHECK(iid != nullptr, vst3::kInvalidArgument);
  void* answer = nullptr;
  if (vst3::iidEqual(iid, vst3::kFUnknownIid) || vst3::iidEqual(iid, vst3::kIPlugViewIid)) {
    answer = v;
  } else if (vst3::iidEqual(iid, vst3::kIPlugViewContentScaleSupportIid) && v->scalable) {
    answer = &v->scale;
  }
  if (!answer) return vst3::kNoInterface;
  v->refs.fetch_add(1, std::memory_order_relaxed);
  *obj = answer;
  return vst3::kResultOk;
}

vst3::uint32 addRefView(plugViewObject* v) {
  return v->refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The last release removes the editor and deletes the bridge before the references the view
// holds go and its memory is freed.
vst3::uint32 releaseView(plugViewObject* v) {
  const uint32_t n = v->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) {
    plugin::CorePlugViewDestroy(v->handle);
    releaseHost(v->frame);
    releaseHost(v->owner);
    delete v;
  }
  return n;
}

// ---- IPlugView ----

// [UI thread]
vst3::tresult view_query_interface(void* self, const char* iid, void** obj) {
  return queryView(viewOf(self), iid, obj);
}
// [UI thread]
vst3::uint32 view_add_ref(void* self) {
  return addRefView(viewOf(self));
}
// [UI thread]
vst3::uint32 view_release(void* self) {
  return releaseView(viewOf(self));
}
// [UI thread]
vst3::tresult view_supports_platform(void* self, vst3::FIDString type) {
  return plugin::CorePlugViewSupportsPlatform(viewOf(self)->handle, type);
}
// [UI thread, detached] On X11 parent is the window id itself.
vst3::tresult view_attach(void* self, void* parent, vst3::FIDString type) {
  return plugin::CorePlugViewAttach(viewOf(self)->handle, reinterpret_cast<uintptr_t>(parent),
                                    type);
}
// [UI thread, attached]
vst3::tresult view_remove(void* self) {
  return plugin::CorePlugViewRemove(viewOf(self)->handle);
}
// [UI thread, attached]
vst3::tresult view_wheel(void* self, float distance) {
  return plugin::CorePlugViewWheel(viewOf(self)->handle, distance);
}
// [UI thread, attached]
vst3::tresult view_key_down(void* self, vst3::char16 key, vst3::int16 keyCode,
                            vst3::int16 modifiers) {
  return plugin::CorePlugViewKey(viewOf(self)->handle, key, keyCode, modifiers, true);
}
// [UI thread, attached]
vst3::tresult view_key_up(void* self, vst3::char16 key, vst3::int16 keyCode,
                          vst3::int16 modifiers) {
  return plugin::CorePlugViewKey(viewOf(self)->handle, key, keyCode, modifiers, false);
}
// [UI thread]
vst3::tresult view_get_size(void* self, vst3::ViewRect* size) {
  return plugin::CorePlugViewGetSize(viewOf(self)->handle, size);
}
// [UI thread]
vst3::tresult view_resize(void* self, vst3::ViewRect* newSize) {
  return plugin::CorePlugViewResize(viewOf(self)->handle, newSize);
}
// [UI thread, attached]
vst3::tresult view_focus(void* self, vst3::TBool state) {
  return plugin::CorePlugViewFocus(viewOf(self)->handle, state);
}
// [UI thread] Keeps one reference on the frame it stores; null clears it. Timers already
// running stay with the run loop they were registered with.
vst3::tresult view_set_frame(void* self, vst3::IPlugFrame* frame) {
  plugViewObject* v = viewOf(self);
  if (frame == v->frame) return vst3::kResultOk;
  if (frame) frame->vtbl->addRef(frame);
  vst3::IPlugFrame* old = v->frame;
  v->frame = frame;
  releaseHost(old);
  return vst3::kResultOk;
}
// [UI thread]
vst3::tresult view_can_resize(void* self) {
  return plugin::CorePlugViewCanResize(viewOf(self)->handle);
}
// [UI thread]
vst3::tresult view_constrain_size(void* self, vst3::ViewRect* rect) {
  return plugin::CorePlugViewConstrainSize(viewOf(self)->handle, rect);
}

// ---- IPlugViewContentScaleSupport ----

// [UI thread] The view's own answers.
vst3::tresult view_scale_query_interface(void* self, const char* iid, void** obj) {
  return queryView(scaleOwner(self), iid, obj);
}
// [UI thread]
vst3::uint32 view_scale_add_ref(void* self) {
  return addRefView(scaleOwner(self));
}
// [UI thread]
vst3::uint32 view_scale_release(void* self) {
  return releaseView(scaleOwner(self));
}
// [UI thread]
vst3::tresult view_scale_set(void* self, float factor) {
  return plugin::CorePlugViewScale(scaleOwner(self)->handle, factor);
}

// ---- ITimerHandler ----

vst3::uint32 releaseTimer(runLoopTimerObject* t) {
  const uint32_t n = t->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) delete t;
  return n;
}

// [UI thread]
vst3::tresult timer_query(void* self, const char* iid, void** obj) {
  TESSEL_CHECK(obj != nullptr, vst3::kInvalidArgument);
  *obj = nullptr;
  TESSEL_CHECK(iid != nullptr, vst3::kInvalidArgument);
  if (!vst3::iidEqual(iid, vst3::kFUnknownIid) && !vst3::iidEqual(iid, vst3::kITimerHandlerIid)) {
    return vst3::kNoInterface;
  }
  timerOf(self)->refs.fetch_add(1, std::memory_order_relaxed);
  *obj = self;
  return vst3::kResultOk;
}
// [UI thread]
vst3::uint32 timer_add_ref(void* self) {
  return timerOf(self)->refs.fetch_add(1, std::memory_order_relaxed) + 1;
}
// [UI thread]
vst3::uint32 timer_release(void* self) {
  return releaseTimer(timerOf(self));
}
// [UI thread, registered] The tick keeps the object alive while it runs, so the tick may stop
// its own timer; after a stop the handle is 0 and a late tick does nothing.
void timer_tick(void* self) {
  runLoopTimerObject* t = timerOf(self);
  const uint64_t handle = t->handle;
  if (handle == 0) return;
  t->refs.fetch_add(1, std::memory_order_relaxed);
  plugin::CorePlugViewTimerTick(handle);
  releaseTimer(t);
}

// ---- Tables ----

constexpr vst3::IPlugViewVtbl viewVtbl = {
    view_query_interface, view_add_ref,    view_release,        view_supports_platform,
    view_attach,          view_remove,     view_wheel,          view_key_down,
    view_key_up,          view_get_size,   view_resize,         view_focus,
    view_set_frame,       view_can_resize, view_constrain_size,
};

constexpr vst3::IPlugViewContentScaleSupportVtbl scaleVtbl = {
    view_scale_query_interface,
    view_scale_add_ref,
    view_scale_release,
    view_scale_set,
};

constexpr vst3::ITimerHandlerVtbl timerVtbl = {
    timer_query,
    timer_add_ref,
    timer_release,
    timer_tick,
};

// ---- The operations the framework side calls ----

// [UI thread]
vst3::tresult requestPlugViewResize(void* view, vst3::ViewRect* rect) {
  plugViewObject* v = viewOf(view);
  vst3::IPlugFrame* frame = v->frame;
  if (!frame) return vst3::kResultFalse;
  // The host may drop its last reference on the view inside resizeView.
  frame->vtbl->addRef(frame);
  addRefView(v);
  const vst3::tresult result =
      frame->vtbl->resizeView(frame, reinterpret_cast<vst3::IPlugView*>(v), rect);
  releaseHost(frame);
  releaseView(v);
  return result;
}

// [UI thread, attaching or attached]
void* startPlugViewTimer(void* view, uint64_t callback, uint64_t milliseconds) {
  vst3::IPlugFrame* frame = viewOf(view)->frame;
  if (!frame) return nullptr;
  void* answer = nullptr;
  if (frame->vtbl->queryInterface(frame, vst3::kIRunLoopIid.bytes, &answer) != vst3::kResultOk ||
      !answer) {
    return nullptr;
  }
  auto* runLoop = static_cast<vst3::IRunLoop*>(answer);
  auto* t = new (std::nothrow) runLoopTimerObject{};
  if (!t) {
    releaseHost(runLoop);
    return nullptr;
  }
  t->vtbl = &timerVtbl;
  t->refs.store(1, std::memory_order_relaxed);
  t->handle = callback;
  if (runLoop->vtbl->registerTimer(runLoop, reinterpret_cast<vst3::ITimerHandler*>(t),
                                   milliseconds) != vst3::kResultOk) {
    t->handle = 0;
    releaseTimer(t);
    releaseHost(runLoop);
    return nullptr;
  }
  t->runLoop = runLoop;
  return t;
}

// [UI thread]
void stopPlugViewTimer(void* timer) {
  runLoopTimerObject* t = timerOf(timer);
  t->handle = 0;
  vst3::IRunLoop* runLoop = t->runLoop;
  t->runLoop = nullptr;
  if (runLoop) {
    runLoop->vtbl->unregisterTimer(runLoop, reinterpret_cast<vst3::ITimerHandler*>(t));
    releaseHost(runLoop);
  }
  releaseTimer(t);
}

constexpr plugin::plugViewHost viewHost = {
    requestPlugViewResize,
    startPlugViewTimer,
    stopPlugViewTimer,
};

}  // namespace

vst3::IPlugView* createPlugView(vst3::IEditController* owner, uint64_t handle) {
  auto* v = new (std::nothrow) plugViewObject{};
  if (!v) return nullptr;
  const uint64_t bridge = plugin::CoreEditControllerCreateView(handle, v, &v->scalable, &viewHost);
  if (bridge == 0) {
    delete v;
    return nullptr;
  }
  v->vtbl = &viewVtbl;
  v->scale = {&scaleVtbl, v};
  if (owner) owner->vtbl->addRef(owner);
  v->owner = owner;
  v->refs.store(1, std::memory_order_relaxed);
  v->handle = bridge;
  return reinterpret_cast<vst3::IPlugView*>(v);
}

}  // namespace tessel::bridge

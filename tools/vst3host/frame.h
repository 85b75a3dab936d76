// A plug frame and a Linux run loop as a host gives them to an editor: the frame answers
// resizeView and hands out the run loop, which records its timers and fires them on demand.
#pragma once

// Both are real method-table objects and header-only, so tests of the object layer can hand
// them to a view in-process. They keep the references they are given the way hosts do: the run
// loop holds one on each registered handler until it is unregistered.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "object.h"
#include "vst3/abi.h"

namespace vst3host {

namespace vst3 = tessel::vst3;

// A run loop recording every registration; Fire calls the timers the way a host's loop does.
class RunLoop {
 public:
  struct Timer {
    vst3::ITimerHandler* handler;
    vst3::TimerInterval milliseconds;
  };

  RunLoop() = default;
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  vst3::IRunLoop* loop() { return &iface_.base; }

  // Calls onTimer of every timer registered now; one that a tick unregisters meanwhile is
  // still called if it was registered when Fire began, as a host iterating a copy would. The
  // copy holds a reference on each handler, so an unregistered one is still there to be called.
  void Fire() {
    const std::vector<Timer> now = timers;
    for (const Timer& t : now) t.handler->vtbl->addRef(t.handler);
    for (const Timer& t : now) t.handler->vtbl->onTimer(t.handler);
    for (const Timer& t : now) t.handler->vtbl->release(t.handler);
  }
  // Whether handler is registered now.
  bool Registered(const vst3::ITimerHandler* handler) const {
    return std::any_of(timers.begin(), timers.end(),
                       [&](const Timer& t) { return t.handler == handler; });
  }

  // Registered now, in registration order.
  std::vector<Timer> timers;
  // Every registerTimer call, refused or not, and every handler unregistered.
  std::vector<Timer> registrations;
  std::vector<vst3::ITimerHandler*> unregistrations;
  // registerTimer answers kResultFalse.
  bool refuseTimers = false;
  std::atomic<uint32_t> refs{1};

 private:
  using Self = Iface<vst3::IRunLoop, RunLoop>;
  static RunLoop& self(void* s) { return OwnerOf<RunLoop, vst3::IRunLoop>(s); }

  static vst3::tresult queryInterface(void* s, const char* iid, void** obj) {
    return Answer(s, iid, obj, vst3::kIRunLoopIid, self(s).refs);
  }
  static uint32_t addRef(void* s) { return ++self(s).refs; }
  static uint32_t release(void* s) { return --self(s).refs; }
  static vst3::tresult registerEventHandler(void*, vst3::IEventHandler*, vst3::FileDescriptor) {
    return vst3::kResultOk;
  }
  static vst3::tresult unregisterEventHandler(void*, vst3::IEventHandler*) {
    return vst3::kResultOk;
  }
  static vst3::tresult registerTimer(void* s, vst3::ITimerHandler* handler,
                                     vst3::TimerInterval milliseconds) {
    RunLoop& r = self(s);
    r.registrations.push_back({handler, milliseconds});
    if (r.refuseTimers || !handler) return vst3::kResultFalse;
    handler->vtbl->addRef(handler);
    r.timers.push_back({handler, milliseconds});
    return vst3::kResultOk;
  }
  static vst3::tresult unregisterTimer(void* s, vst3::ITimerHandler* handler) {
    RunLoop& r = self(s);
    r.unregistrations.push_back(handler);
    auto it = std::find_if(r.timers.begin(), r.timers.end(),
                           [&](const Timer& t) { return t.handler == handler; });
    if (it == r.timers.end()) return vst3::kInvalidArgument;
    r.timers.erase(it);
    handler->vtbl->release(handler);
    return vst3::kResultOk;
  }

  static constexpr vst3::IRunLoopVtbl vtbl_{
      &queryInterface,         &addRef,        &release,        &registerEventHandler,
      &unregisterEventHandler, &registerTimer, &unregisterTimer};
  Self iface_{{&vtbl_}, this};
};

// A plug frame. resizeView records the request and, when accepting, answers with the view's
// onSize in the same call, as hosts do; onResize replaces that answer when set. The frame
// answers IRunLoop with runLoop when one is given.
class PlugFrame {
 public:
  explicit PlugFrame(RunLoop* loop = nullptr) : runLoop(loop) {}
  PlugFrame(const PlugFrame&) = delete;
  PlugFrame& operator=(const PlugFrame&) = delete;

  vst3::IPlugFrame* frame() { return &iface_.base; }

  RunLoop* runLoop;
  // Every rectangle asked for.
  std::vector<vst3::ViewRect> requests;
  // resizeView refuses with this result when it is not kResultOk.
  vst3::tresult answer = vst3::kResultOk;
  // Replaces the default answer (onSize on the view) when set.
  std::function<vst3::tresult(vst3::IPlugView*, vst3::ViewRect*)> onResize;
  std::atomic<uint32_t> refs{1};

 private:
  using Self = Iface<vst3::IPlugFrame, PlugFrame>;
  static PlugFrame& self(void* s) { return OwnerOf<PlugFrame, vst3::IPlugFrame>(s); }

  static vst3::tresult queryInterface(void* s, const char* iid, void** obj) {
    PlugFrame& f = self(s);
    if (obj && iid && f.runLoop && vst3::iidEqual(iid, vst3::kIRunLoopIid)) {
      return f.runLoop->loop()->vtbl->queryInterface(f.runLoop->loop(), iid, obj);
    }
    return Answer(s, iid, obj, vst3::kIPlugFrameIid, f.refs);
  }
  static uint32_t addRef(void* s) { return ++self(s).refs; }
  static uint32_t release(void* s) { return --self(s).refs; }
  static vst3::tresult resizeView(void* s, vst3::IPlugView* view, vst3::ViewRect* rect) {
    PlugFrame& f = self(s);
    if (rect) f.requests.push_back(*rect);
    if (f.onResize) return f.onResize(view, rect);
    if (f.answer != vst3::kResultOk) return f.answer;
    return view->vtbl->onSize(view, rect);
  }

  static constexpr vst3::IPlugFrameVtbl vtbl_{&queryInterface, &addRef, &release, &resizeView};
  Self iface_{{&vtbl_}, this};
};

}  // namespace vst3host

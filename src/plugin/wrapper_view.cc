// The plug view's flat callbacks and editorViewBridge, the framework side of one plug view: the
// plug-in's editor, the view rectangle, the attachment state and the editor's host timers; and
// the parameter service that the editor's edits reach the host through.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>

#include "base/check.h"
#include "base/format.h"
#include "base/live_table.h"
#include "base/panic.h"
#include "framework/param.h"
#include "plugin/callbacks.h"
#include "plugin/editor.h"
#include "plugin/handles.h"
#include "plugin/host_calls.h"
#include "plugin/programs.h"
#include "vst3/errors.h"

namespace tessel::plugin {

namespace {

constexpr int64_t kMaxCoordinate = std::numeric_limits<int32_t>::max();

// A side that is at least 1 and ends, from origin, within the 32-bit coordinate range.
bool fitsFrom(int64_t origin, int64_t side) {
  return side >= 1 && origin + side <= kMaxCoordinate;
}

bool fits32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= kMaxCoordinate;
}

enum class editorAttachment : uint8_t { detached = 0, attaching = 1, attached = 2, removing = 3 };

// One started host timer; stop unregisters it and deletes its tick's handle.
struct editorTimer {
  std::function<void()> stop;
};

// A program applied on any thread since the last restart: the host re-reads every value. The run
// loop's tick is the host's UI thread between two host calls, the safe moment deferredRestart
// waits for while a view is attached (unlike the setParamNormalized or setState call that
// applied a program, inside which a host may hold its process lock).
void reportProgramChange(uint64_t component) {
  componentRef ref = getComponent(component);
  if (ref && ref->valuesRestart && ref->valuesRestart->Take()) ref->notifyParamValuesChanged();
}

// Tells the instance's deferred restart that a view was attached or removed.
void noteViewAttached(uint64_t component, bool attached) {
  componentRef ref = getComponent(component);
  if (ref && ref->valuesRestart) ref->valuesRestart->ViewAttached(attached);
}

class editorViewBridge;

// What a timer's callback handle stands for: the tick, and the bridge that the tick's editor
// belongs to (held for the length of each tick).
struct timerTick {
  std::weak_ptr<editorViewBridge> bridge;
  EditorTick tick;
};

// The framework side of one plug view. Every member runs on the UI thread.
class editorViewBridge : public std::enable_shared_from_this<editorViewBridge> {
 public:
  // ---- Fields, in the order of the view's design ----

  // The plug-in's editor; destroyed with the bridge, after the last call into it has returned.
  std::unique_ptr<EditorView> view;
  // The instance (component handle) that made the view.
  uint64_t component = 0;
  // The plug view object; null once it is being destroyed.
  void* native = nullptr;
  vst3::ViewRect rect{};
  editorAttachment attachment = editorAttachment::detached;
  std::unordered_set<std::shared_ptr<editorTimer>> timers;

  // ---- Beyond the design's fields ----

  // The object layer's operations on native.
  const plugViewHost* host = nullptr;

  void observe(const hostCall& call) const {
    if (componentRef ref = getComponent(component)) ref.component().observe(call);
  }

  bool attach(EditorPlatform type, uintptr_t parent) {
    observe(calls::viewAttach);
    if (attachment != editorAttachment::detached || !view->SupportsPlatform(type)) return false;
    attachment = editorAttachment::attaching;
    Error err;
    try {
      err = view->Attach(type, parent);
    } catch (...) {
      failAttach();
      throw;
    }
    if (err) {
      TESSEL_REPORT_ERROR(calls::viewAttach.method, err);
      failAttach();
      return false;
    }
    attachment = editorAttachment::attached;
    noteViewAttached(component, true);
    return true;
  }

  bool remove() {
    observe(calls::viewRemove);
    if (attachment != editorAttachment::attached) return false;
    attachment = editorAttachment::removing;
    noteViewAttached(component, false);
    stopTimers();
    // Detached afterwards even when the editor throws: the host may attach again.
    struct detachOnExit {
      editorAttachment& state;
      ~detachOnExit() { state = editorAttachment::detached; }
    } detach{attachment};
    view->Remove();
    return true;
  }

  Error requestResize(EditorSize size) {
    if (!native || !host) return vst3::ErrNotImplemented;
    if (!fitsFrom(rect.left, size.Width) || !fitsFrom(rect.top, size.Height)) {
      return vst3::ErrInvalidArgument;
    }
    vst3::ViewRect wanted{rect.left, rect.top, rect.left + size.Width, rect.top + size.Height};
    const vst3::tresult result = host->requestResize(native, &wanted);
    // The new size arrives through onSize, when the host gives it.
    if (result != vst3::kResultOk) return Errorf("host resizeView returned %d", result);
    return {};
  }

  Result<EditorTimerStop> startTimer(std::chrono::nanoseconds interval, EditorTick tick) {
    if (!tick || interval.count() <= 0) return {{}, vst3::ErrInvalidArgument};
    if (!native || !host ||
        (attachment != editorAttachment::attaching && attachment != editorAttachment::attached)) {
      return {{}, vst3::ErrNotImplemented};
    }
    auto timer = std::make_shared<editorTimer>();
    const uint64_t callback =
        ticks().Add(std::make_shared<timerTick>(timerTick{weak_from_this(), std::move(tick)}));
    // Whole milliseconds, rounded up: 30 ms stays 30, 30.000001 ms becomes 31.
    const int64_t ns = interval.count();
    const uint64_t ms = static_cast<uint64_t>(ns / 1000000 + (ns % 1000000 != 0 ? 1 : 0));
    void* hostTimer = host->startTimer(native, callback, ms);
    if (!hostTimer) {
      // This platform has no timer source but the host's run loop.
      ticks().Take(callback);
      return {{}, vst3::ErrNotImplemented};
    }
    timer->stop = [stopHost = host->stopTimer, hostTimer, callback] {
      stopHost(hostTimer);
      ticks().Take(callback);
    };
    timers.insert(timer);
    std::weak_ptr<editorViewBridge> self = weak_from_this();
    EditorTimerStop stop = [self, timer] {
      if (std::shared_ptr<editorViewBridge> bridge = self.lock()) bridge->stopTimer(timer);
    };
    return {std::move(stop), {}};
  }

  // Runs a timer's stop if it is still in the set; a second call does nothing.
  void stopTimer(const std::shared_ptr<editorTimer>& timer) {
    if (timers.erase(timer) != 0 && timer->stop) timer->stop();
  }

  void stopTimers() {
    while (!timers.empty()) {
      std::shared_ptr<editorTimer> timer = *timers.begin();
      timers.erase(timers.begin());
      if (timer->stop) timer->stop();
    }
  }

  static LiveTable<timerTick>& ticks() {
    static auto* table = new LiveTable<timerTick>();
    return *table;
  }

 private:
  void failAttach() {
    stopTimers();
    attachment = editorAttachment::detached;
  }
};

LiveTable<editorViewBridge>& bridges() {
  static auto* table = new LiveTable<editorViewBridge>();
  return *table;
}

// The editor's parameter service over one instance. It keeps the handle rather than the
// wrapper, so an edit arriving after the instance has gone fails instead of touching it.
class wrapperParameters final : public EditorParameterTarget {
 public:
  explicit wrapperParameters(uint64_t handle) : handle_(handle) {}

  Error BeginEdit(uint32_t id) override {
    componentRef ref = getComponent(handle_);
    if (Error err = check(ref, id)) return err;
    ref->notifyParamBeginEdit(id);
    return {};
  }

  Error PerformEdit(uint32_t id, double normalized) override {
    componentRef ref = getComponent(handle_);
    if (Error err = check(ref, id)) return err;
    if (!std::isfinite(normalized)) return vst3::ErrInvalidArgument;
    const double value = std::fmin(std::fmax(normalized, 0.0), 1.0);
    if (Error err = ref.component().EditParamNormalized(id, value)) return err;
    ref->notifyParamPerformEdit(id, value);
    return {};
  }

  Error EndEdit(uint32_t id) override {
    componentRef ref = getComponent(handle_);
    if (Error err = check(ref, id)) return err;
    ref->notifyParamEndEdit(id);
    return {};
  }

 private:
  // The instance still exists and its registry has id.
  static Error check(const componentRef& ref, uint32_t id) {
    if (!ref) return vst3::ErrNotImplemented;
    const componentImpl& c = ref.component();
    if (!c.registry || !c.registry->Get(id)) return vst3::ErrInvalidArgument;
    return {};
  }

  uint64_t handle_;
};

// The shape of the view callbacks: looks the bridge up and runs fn(bridge) under the callback's
// guard; an unknown handle or an exception gives failure.
template <class F>
vst3::tresult withBridge(const hostCall& call, uint64_t handle, F&& fn) {
  TESSEL_CHECK_UI_THREAD(call.callback);
  return Guard(call.callback, vst3::kResultFalse, [&]() -> vst3::tresult {
    std::shared_ptr<editorViewBridge> bridge = bridges().Get(handle);
    if (!bridge) return vst3::kResultFalse;
    return fn(*bridge);
  });
}

// The editor's optional capability while the view is attached, else null.
template <class Capability>
Capability* attachedAs(editorViewBridge& b) {
  if (b.attachment != editorAttachment::attached) return nullptr;
  return As<Capability>(b.view.get());
}

vst3::tresult truth(bool v) {
  return v ? vst3::kResultTrue : vst3::kResultFalse;
}

}  // namespace

uint64_t CoreEditControllerCreateView(uint64_t handle, void* view, uint8_t* scalable,
                                      const plugViewHost* host) {
  // The host's first view tells which thread is its UI thread.
  RecordUIThread();
  TESSEL_CHECK_UI_THREAD(calls::controllerCreateView.callback);
  return withComponent(
      calls::controllerCreateView, handle, uint64_t{0}, [&](componentImpl& c) -> uint64_t {
        c.observe(calls::controllerCreateView);
        EditorProvider* provider = c.caps.editor;
        if (!provider) return 0;

        auto bridge = std::make_shared<editorViewBridge>();
        bridge->component = handle;
        bridge->host = host;
        std::weak_ptr<editorViewBridge> weak = bridge;
        EditorContext context;
        context.Parameters = EditorParameters(std::make_shared<wrapperParameters>(handle));
        context.resize = [weak](EditorSize size) -> Error {
          std::shared_ptr<editorViewBridge> b = weak.lock();
          return b ? b->requestResize(size) : Error(vst3::ErrNotImplemented);
        };
        context.startTimer = [weak](std::chrono::nanoseconds interval,
                                    EditorTick tick) -> Result<EditorTimerStop> {
          std::shared_ptr<editorViewBridge> b = weak.lock();
          if (!b) return {{}, vst3::ErrNotImplemented};
          return b->startTimer(interval, std::move(tick));
        };
        context.markDirty = [handle]() -> Error {
          componentRef r = getComponent(handle);
          return r ? r->markEditorDirty() : Error(vst3::ErrNotImplemented);
        };
        bridge->view = provider->CreateEditor(context);
        if (!bridge->view) return 0;

        const EditorSize size = bridge->view->InitialSize();
        if (!fitsFrom(0, size.Width) || !fitsFrom(0, size.Height)) return 0;
        bridge->rect = {0, 0, size.Width, size.Height};
        if (scalable && As<ScalableEditor>(bridge->view.get())) *scalable = 1;
        bridge->native = view;
        return bridges().Add(std::move(bridge));
      });
}

void CorePlugViewDestroy(uint64_t view) {
  TESSEL_CHECK_UI_THREAD(calls::viewDestroy.callback);
  GuardVoid(calls::viewDestroy.callback, [&] {
    std::shared_ptr<editorViewBridge> bridge = bridges().Take(view);
    if (!bridge) return;
    bridge->native = nullptr;
    bridge->remove();
    // Timers started outside an attachment that completed (an attach that never returned).
    bridge->stopTimers();
  });
}

vst3::tresult CorePlugViewSupportsPlatform(uint64_t view, vst3::FIDString type) {
  return withBridge(calls::viewSupportsPlatform, view, [&](editorViewBridge& b) {
    TESSEL_CHECK(type != nullptr, vst3::kResultFalse);
    return truth(b.view->SupportsPlatform(type));
  });
}

vst3::tresult CorePlugViewAttach(uint64_t view, uintptr_t parent, vst3::FIDString type) {
  return withBridge(calls::viewAttach, view, [&](editorViewBridge& b) {
    TESSEL_CHECK(parent != 0 && type != nullptr, vst3::kInvalidArgument);
    return b.attach(type, parent) ? vst3::kResultOk : vst3::kResultFalse;
  });
}

vst3::tresult CorePlugViewRemove(uint64_t view) {
  return withBridge(calls::viewRemove, view, [&](editorViewBridge& b) {
    return b.remove() ? vst3::kResultOk : vst3::kResultFalse;
  });
}

vst3::tresult CorePlugViewWheel(uint64_t view, float distance) {
  return withBridge(calls::viewWheel, view, [&](editorViewBridge& b) {
    EditorInput* input = attachedAs<EditorInput>(b);
    return truth(input && input->OnWheel(distance));
  });
}

vst3::tresult CorePlugViewKey(uint64_t view, vst3::char16 key, vst3::int16 keyCode,
                              vst3::int16 modifiers, bool down) {
  return withBridge(calls::viewKey, view, [&](editorViewBridge& b) {
    EditorInput* input = attachedAs<EditorInput>(b);
    return truth(input && input->OnKey(EditorKey{key, keyCode, modifiers}, down));
  });
}

vst3::tresult CorePlugViewGetSize(uint64_t view, vst3::ViewRect* rect) {
  return withBridge(calls::viewGetSize, view, [&](editorViewBridge& b) {
    TESSEL_CHECK(rect != nullptr, vst3::kInvalidArgument);
    *rect = b.rect;
    return vst3::kResultOk;
  });
}

vst3::tresult CorePlugViewResize(uint64_t view, vst3::ViewRect* rect) {
  return withBridge(calls::viewResize, view, [&](editorViewBridge& b) {
    TESSEL_CHECK(rect != nullptr, vst3::kInvalidArgument);
    const int64_t width = int64_t{rect->right} - rect->left;
    const int64_t height = int64_t{rect->bottom} - rect->top;
    if (width < 1 || height < 1 || !fits32(width) || !fits32(height)) {
      return vst3::kInvalidArgument;
    }
    const vst3::ViewRect given = *rect;
    if (Error err = b.view->Resize({static_cast<int32_t>(width), static_cast<int32_t>(height)})) {
      TESSEL_REPORT_ERROR("IPlugView.onSize", err);
      return vst3::kResultFalse;
    }
    b.rect = given;
    return vst3::kResultOk;
  });
}

vst3::tresult CorePlugViewFocus(uint64_t view, vst3::TBool state) {
  return withBridge(calls::viewFocus, view, [&](editorViewBridge& b) {
    EditorInput* input = attachedAs<EditorInput>(b);
    if (!input) return vst3::kResultFalse;
    input->OnFocus(state != 0);
    return vst3::kResultOk;
  });
}

vst3::tresult CorePlugViewCanResize(uint64_t view) {
  return withBridge(calls::viewCanResize, view, [&](editorViewBridge& b) {
    return truth(As<ResizableEditor>(b.view.get()) != nullptr);
  });
}

vst3::tresult CorePlugViewConstrainSize(uint64_t view, vst3::ViewRect* rect) {
  return withBridge(calls::viewConstrainSize, view, [&](editorViewBridge& b) {
    TESSEL_CHECK(rect != nullptr, vst3::kInvalidArgument);
    const int64_t width = int64_t{rect->right} - rect->left;
    const int64_t height = int64_t{rect->bottom} - rect->top;
    if (!fits32(width) || !fits32(height)) return vst3::kInvalidArgument;
    auto* resizable = As<ResizableEditor>(b.view.get());
    if (!resizable) return vst3::kResultFalse;
    const EditorSize nearest =
        resizable->ConstrainSize({static_cast<int32_t>(width), static_cast<int32_t>(height)});
    if (!fitsFrom(rect->left, nearest.Width) || !fitsFrom(rect->top, nearest.Height)) {
      return vst3::kResultFalse;
    }
    rect->right = rect->left + nearest.Width;
    rect->bottom = rect->top + nearest.Height;
    return vst3::kResultOk;
  });
}

vst3::tresult CorePlugViewScale(uint64_t view, float factor) {
  return withBridge(calls::viewScale, view, [&](editorViewBridge& b) {
    if (!(factor > 0) || !std::isfinite(factor)) return vst3::kInvalidArgument;
    auto* scalable = As<ScalableEditor>(b.view.get());
    if (!scalable) return vst3::kResultFalse;
    if (Error err = scalable->SetScaleFactor(factor)) {
      TESSEL_REPORT_ERROR("IPlugViewContentScaleSupport.setContentScaleFactor", err);
      return vst3::kResultFalse;
    }
    return vst3::kResultOk;
  });
}

void CorePlugViewTimerTick(uint64_t callback) {
  TESSEL_CHECK_UI_THREAD(calls::viewTimerTick.callback);
  GuardVoid(calls::viewTimerTick.callback, [&] {
    std::shared_ptr<timerTick> tick = editorViewBridge::ticks().Get(callback);
    if (!tick) return;
    // The bridge, and with it the editor, outlives this tick even if the tick ends the view.
    std::shared_ptr<editorViewBridge> bridge = tick->bridge.lock();
    if (!bridge) return;
    reportProgramChange(bridge->component);
    tick->tick();
  });
}

}  // namespace tessel::plugin

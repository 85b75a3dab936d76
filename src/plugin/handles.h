// Instance handles: the per-instance wrapper, the lock-free handle table, lookups
// that keep a wrapper usable for the call that made them, registration and the final release.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <type_traits>

#include "base/error.h"
#include "base/gate.h"
#include "base/panic.h"
#include "plugin/component.h"
#include "plugin/deferred_restart.h"
#include "plugin/host_calls.h"
#include "vst3/abi.h"

namespace tessel::plugin {

class Processor;

// The framework side of one instance. A wrapper, once registered, is never freed: its
// component is destroyed at the final release, but the small record stays for the life of the
// module so that a lookup racing the final release can always touch its counters safely.
struct componentWrapper {
  std::unique_ptr<componentImpl> component;
  uint64_t id = 0;
  // The host's handler, or null; while set, the wrapper holds one reference on it.
  vst3::IComponentHandler* componentHandler = nullptr;
  std::shared_mutex handlerMu;

  // ---- Handler slot and notifications (edit controller) ----

  // Adds a reference to handler (if any), exchanges it into the slot under the write lock and
  // releases the previous one after unlocking. A handler starts valuesRestart's thread.
  void setComponentHandler(vst3::IComponentHandler* handler);
  // Empties the slot the same way (the final release uses it).
  void releaseComponentHandler();
  // The handler with one more reference for the caller, or null.
  vst3::IComponentHandler* retainComponentHandler();
  // Each retains the handler, makes one call outside the lock and releases it; no handler: none.
  void notifyParamBeginEdit(uint32_t id);
  void notifyParamPerformEdit(uint32_t id, double valueNormalized);
  void notifyParamEndEdit(uint32_t id);
  void notifyLatencyChanged();
  // restartComponent(kParamValuesChanged): the host re-reads every value. [UI thread, never
  // inside the host's setParamNormalized or setState]
  void notifyParamValuesChanged();
  // setDirty(true) through IComponentHandler2: success only when the host answers 0.
  Error markEditorDirty();
  // notifyParamValuesChanged, made later from a safe moment, after a program change on any
  // thread; null for an instance without factory programs. Never freed, like the wrapper: its
  // thread ends at the final release.
  std::unique_ptr<deferredRestart> valuesRestart;

  // ---- Lifetime (handles.cc) ----

  // Lookups holding this wrapper (componentRef) enter it; the final release closes it and waits
  // for them, so no lookup reaches the component afterwards.
  Gate lookups;
};

// What a lookup gives: the wrapper, held until the ref is destroyed. While any ref is held the
// final release of the instance waits, so the component stays usable for the whole call.
// Holding one costs an atomic increment and decrement on the wrapper and never allocates.
// Never drop the last reference of the instance's component object while holding a ref of the
// same instance: the final release would wait for that very ref.
class componentRef {
 public:
  componentRef() = default;
  explicit componentRef(componentWrapper* w) : w_(w) {}
  componentRef(componentRef&& other) noexcept : w_(other.w_) { other.w_ = nullptr; }
  componentRef& operator=(componentRef&& other) noexcept;
  componentRef(const componentRef&) = delete;
  componentRef& operator=(const componentRef&) = delete;
  ~componentRef() { reset(); }

  explicit operator bool() const { return w_ != nullptr; }
  componentWrapper* wrapper() const { return w_; }
  componentWrapper* operator->() const { return w_; }
  componentImpl& component() const { return *w_->component; }
  void reset();

 private:
  componentWrapper* w_ = nullptr;
};

// [any thread, lock-free] The live wrapper of handle, or an empty ref for handle 0, a table not
// yet made, a handle outside the table, a released instance or one being released. One atomic
// load of the table, a bounds check, one read, then the hold.
componentRef getComponent(uint64_t handle);

// The shape of the flat callbacks (see callbacks.h): under the guard of call, looks the handle
// up and runs fn(component), or fn(component, wrapper) for a callback that needs the host's
// handler; an unknown handle or an exception gives failure.
template <class R, class F>
R withComponent(const hostCall& call, uint64_t handle, R failure, F&& fn) {
  return Guard(call.callback, failure, [&]() -> R {
    componentRef ref = getComponent(handle);
    if (!ref) return failure;
    if constexpr (std::is_invocable_v<F&, componentImpl&, componentWrapper&>) {
      return fn(ref.component(), *ref.wrapper());
    } else {
      return fn(ref.component());
    }
  });
}

// A component's error as the host's result.
inline vst3::tresult toResult(const Error& err) {
  return err ? vst3::kResultFalse : vst3::kResultOk;
}

// [UI thread] Gives the wrapper the next handle (1, 2, 3 ... never reused), publishes it in the
// table (a larger copy of the table when the handle does not fit) and returns the handle. The
// table owns the wrapper from here on.
uint64_t registerComponent(std::unique_ptr<componentWrapper> wrapper);

// [UI thread] Sets the handle's entry of the table to null and gives the wrapper, or null for
// handle 0, no table, a handle outside it or an empty entry. The wrapper stays allocated (see
// componentWrapper).
componentWrapper* unregisterComponent(uint64_t handle);

// The final release of a component object (its tag: bridge/component.cc): unregisters the handle,
// waits for lookups still holding the wrapper, terminates the component (an error is logged as
// "tessel: terminate component on final release: %v"), releases the host's handler and destroys the
// component. Handle 0 or an unknown handle: nothing.
void CoreReleaseComponent(uint64_t handle);

// The work of CoreCreateInstance: wraps the processor in a new component, builds its
// factory programs (a failure is logged as "tessel: %v" and gives 0), makes the wrapper, hands a
// latency-changing processor its notifier, registers the wrapper and returns its handle. 0 for a
// null processor. The caller makes the host-facing object for the handle, or gives the instance
// back with CoreReleaseComponent when it cannot.
uint64_t createInstance(std::unique_ptr<Processor> processor);

}  // namespace tessel::plugin

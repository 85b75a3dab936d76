// The handle table, lookups, registration, the handler slot and its notifications, instance
// creation and the final release.
#include "plugin/handles.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "base/panic.h"
#include "framework/processor.h"
#include "plugin/callbacks.h"
#include "plugin/programs.h"
#include "vst3/errors.h"

namespace tessel::plugin {

namespace {

// One published array of wrapper slots indexed by handle; index 0 is never used. Lookups read
// a slot without a lock; writers (under componentsMu) store into the slots of the current
// array in place and replace the array, with twice the room, only when a new handle does not
// fit. Copying on every change instead would leave a retired array behind per registration and
// release, which adds up to memory quadratic in the number of instances a long session makes.
struct handleTable {
  explicit handleTable(size_t n) : size(n), entries(new std::atomic<componentWrapper*>[n]) {
    for (size_t i = 0; i < n; ++i) entries[i].store(nullptr, std::memory_order_relaxed);
  }
  const size_t size;
  const std::unique_ptr<std::atomic<componentWrapper*>[]> entries;
};

// Room of the first table; instances are few.
constexpr size_t kInitialTableSize = 16;

// Replaced tables are never freed. A lookup may still be reading a table that a writer has
// just replaced, and the lookup takes no lock and announces itself nowhere, so there is no
// moment at which a replaced table is known to be unused; with the room doubling each time,
// all of them together are no larger than the current one. They stay reachable from here for
// leak checkers.
std::vector<const handleTable*>& retiredTables() {
  static auto* tables = new std::vector<const handleTable*>();
  return *tables;
}

// Wrappers whose handle was unregistered; like the tables they are never freed (see
// componentWrapper) and stay reachable from here for leak checkers. Guarded by componentsMu.
std::vector<const componentWrapper*>& retiredWrappers() {
  static auto* wrappers = new std::vector<const componentWrapper*>();
  return *wrappers;
}

std::mutex componentsMu;
std::atomic<const handleTable*> componentTable{nullptr};
uint64_t nextID = 1;  // guarded by componentsMu

// Under componentsMu: a table with a slot for handle, the current one when it has room, else a
// larger copy published in its place (the old one is retired).
const handleTable* tableFor(uint64_t handle) {
  const handleTable* current = componentTable.load(std::memory_order_relaxed);
  if (current && handle < current->size) return current;
  const size_t oldSize = current ? current->size : 0;
  auto next = std::make_unique<handleTable>(
      std::max({kInitialTableSize, oldSize * 2, static_cast<size_t>(handle) + 1}));
  for (size_t i = 0; i < oldSize; ++i) {
    next->entries[i].store(current->entries[i].load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
  }
  if (current) retiredTables().push_back(current);
  componentTable.store(next.get(), std::memory_order_release);
  return next.release();
}

void addRefHandler(vst3::IComponentHandler* h) {
  if (h && h->vtbl && h->vtbl->addRef) h->vtbl->addRef(h);
}

void releaseHandler(vst3::IComponentHandler* h) {
  if (h && h->vtbl && h->vtbl->release) h->vtbl->release(h);
}

// Runs call on the handler, holding a reference of its own outside the slot's lock; nothing
// without a handler or a method table.
template <class F>
void withHandler(componentWrapper& w, F&& call) {
  vst3::IComponentHandler* h = w.retainComponentHandler();
  if (!h) return;
  if (h->vtbl) call(h);
  releaseHandler(h);
}

}  // namespace

// ---- Lookups ----

componentRef& componentRef::operator=(componentRef&& other) noexcept {
  if (this != &other) {
    reset();
    w_ = std::exchange(other.w_, nullptr);
  }
  return *this;
}

void componentRef::reset() {
  if (w_) {
    w_->lookups.Leave();
    w_ = nullptr;
  }
}

componentRef getComponent(uint64_t handle) {
  if (handle == 0) return {};
  const handleTable* table = componentTable.load(std::memory_order_acquire);
  if (!table || handle >= table->size) return {};
  componentWrapper* w = table->entries[handle].load(std::memory_order_acquire);
  if (!w) return {};
  // A wrapper being released has its gate closed: either this lookup sees that, or the final
  // release waits for it.
  if (!w->lookups.Enter()) return {};
  return componentRef(w);
}

// ---- Registration ----

uint64_t registerComponent(std::unique_ptr<componentWrapper> wrapper) {
  std::lock_guard<std::mutex> lock(componentsMu);
  const uint64_t handle = nextID;
  // Room for the retired list first, so that nothing can fail once a table is replaced.
  retiredTables().reserve(retiredTables().size() + 1);
  const handleTable* table = tableFor(handle);
  ++nextID;
  wrapper->id = handle;
  table->entries[handle].store(wrapper.release(), std::memory_order_release);
  return handle;
}

componentWrapper* unregisterComponent(uint64_t handle) {
  std::lock_guard<std::mutex> lock(componentsMu);
  const handleTable* table = componentTable.load(std::memory_order_relaxed);
  if (!table || handle == 0 || handle >= table->size) return nullptr;
  componentWrapper* w = table->entries[handle].load(std::memory_order_relaxed);
  if (!w) return nullptr;
  retiredWrappers().push_back(w);
  table->entries[handle].store(nullptr, std::memory_order_release);
  return w;
}

// ---- The handler slot ----

void componentWrapper::setComponentHandler(vst3::IComponentHandler* handler) {
  addRefHandler(handler);
  vst3::IComponentHandler* previous;
  {
    std::unique_lock<std::shared_mutex> lock(handlerMu);
    previous = std::exchange(componentHandler, handler);
  }
  releaseHandler(previous);
  if (handler && valuesRestart) valuesRestart->Start();
}

void componentWrapper::releaseComponentHandler() {
  setComponentHandler(nullptr);
}

vst3::IComponentHandler* componentWrapper::retainComponentHandler() {
  std::shared_lock<std::shared_mutex> lock(handlerMu);
  addRefHandler(componentHandler);
  return componentHandler;
}

// ---- Notifications through the handler ----

void componentWrapper::notifyParamBeginEdit(uint32_t id) {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (h->vtbl->beginEdit) h->vtbl->beginEdit(h, id);
  });
}

void componentWrapper::notifyParamPerformEdit(uint32_t id, double valueNormalized) {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (h->vtbl->performEdit) h->vtbl->performEdit(h, id, valueNormalized);
  });
}

void componentWrapper::notifyParamEndEdit(uint32_t id) {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (h->vtbl->endEdit) h->vtbl->endEdit(h, id);
  });
}

namespace {
void restart(componentWrapper& w, vst3::int32 flags) {
  withHandler(w, [&](vst3::IComponentHandler* h) {
    if (h->vtbl->restartComponent) h->vtbl->restartComponent(h, flags);
  });
}
}  // namespace

void componentWrapper::notifyLatencyChanged() {
  restart(*this, vst3::kLatencyChanged);
}

void componentWrapper::notifyParamValuesChanged() {
  restart(*this, vst3::kParamValuesChanged);
}

Error componentWrapper::markEditorDirty() {
  bool dirty = false;
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (!h->vtbl->queryInterface) return;
    void* obj = nullptr;
    if (h->vtbl->queryInterface(h, vst3::kIComponentHandler2Iid.bytes, &obj) != vst3::kResultOk ||
        !obj) {
      return;
    }
    auto* h2 = static_cast<vst3::IComponentHandler2*>(obj);
    if (h2->vtbl && h2->vtbl->setDirty) dirty = h2->vtbl->setDirty(h2, 1) == vst3::kResultOk;
    if (h2->vtbl && h2->vtbl->release) h2->vtbl->release(h2);
  });
  if (!dirty) return Error(vst3::ErrNotImplemented);
  return {};
}

// ---- Creation and final release ----

uint64_t createInstance(std::unique_ptr<Processor> processor) {
  if (!processor) return 0;
  std::unique_ptr<componentImpl> component = newComponent(std::move(processor));

  if (FactoryProgramProvider* provider = component->caps.factoryPrograms) {
    Result<std::shared_ptr<factoryPrograms>> programs =
        newFactoryPrograms(*provider, component->registry);
    if (programs.err) {
      std::fprintf(stderr, "tessel: %s\n", programs.err.Text().c_str());
      return 0;
    }
    component->programs = std::move(programs.value);
  }

  auto wrapper = std::make_unique<componentWrapper>();
  componentWrapper* w = wrapper.get();
  wrapper->component = std::move(component);
  if (factoryPrograms* programs = w->component->programs.get()) {
    // The wrapper outlives everything that can ask for the restart.
    w->valuesRestart = std::make_unique<deferredRestart>([w] { w->notifyParamValuesChanged(); });
    programs->restart = w->valuesRestart.get();
  }
  if (LatencyChangeProcessor* latency = w->component->caps.latencyChange) {
    // The wrapper record outlives its component, so the notifier is safe even if the
    // processor calls it late; after the final release it finds no handler and does nothing.
    latency->SetLatencyChangeNotifier([w] { w->notifyLatencyChanged(); });
  }

  return registerComponent(std::move(wrapper));
}

void CoreReleaseComponent(uint64_t handle) {
  GuardVoid(calls::releaseComponent.callback, [&] {
    if (handle == 0) return;
    // The restart thread may be inside the host, which calls the instance back: it ends while
    // the handle still answers.
    if (componentRef ref = getComponent(handle); ref && ref->valuesRestart) {
      ref->valuesRestart->Stop();
    }
    componentWrapper* w = unregisterComponent(handle);
    if (!w) return;
    // Afterwards no lookup can reach the component.
    w->lookups.Close();
    if (w->component) {
      GuardVoid(calls::releaseComponent.callback, [&] {
        if (Error err = w->component->TerminateOnRelease()) {
          std::fprintf(stderr, "tessel: terminate component on final release: %s\n",
                       err.Text().c_str());
        }
      });
    }
    // Runs whether or not termination succeeded.
    w->releaseComponentHandler();
    w->component.reset();
  });
}

}  // namespace tessel::plugin

// The handle table, lookups, registration, instance creation and the final release.
#include "plugin/handles.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/panic.h"
#include "framework/processor.h"
#include "plugin/callbacks.h"

namespace tessel::plugin {

namespace {

// One published array of wrapper pointers indexed by handle; index 0 is never used. Immutable
// once published: every change publishes a new one.
struct handleTable {
  explicit handleTable(size_t n) : entries(n, nullptr) {}
  std::vector<componentWrapper*> entries;
};

// Tables are never freed. A lookup may still be reading a table that a writer has just
// replaced, and the lookup takes no lock and announces itself nowhere, so there is no moment at
// which a replaced table is known to be unused; instances are few, so keeping every table
// costs little. The retired ones stay reachable from here for leak checkers.
std::vector<const handleTable*>& retiredTables() {
  static auto* tables = new std::vector<const handleTable*>();
  return *tables;
}

std::mutex componentsMu;
std::atomic<const handleTable*> componentTable{nullptr};
uint64_t nextID = 1;  // guarded by componentsMu

std::atomic<ComponentObjectFactory> objectFactory{nullptr};

// Under componentsMu: publishes next in place of the current table, which is retired.
void publish(std::unique_ptr<handleTable> next) {
  const handleTable* old = componentTable.load(std::memory_order_relaxed);
  if (old) retiredTables().push_back(old);
  componentTable.store(next.release(), std::memory_order_release);
}

// Marks a wrapper that no table lists any more as retired, and waits until every lookup that
// found it before has let go. Afterwards no lookup can reach its component.
void drain(componentWrapper* w) {
  w->retired.store(true, std::memory_order_seq_cst);
  while (w->holders.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

void addRefHandler(vst3::IComponentHandler* h) {
  if (h && h->vtbl && h->vtbl->addRef) h->vtbl->addRef(h);
}

void releaseHandler(vst3::IComponentHandler* h) {
  if (h && h->vtbl && h->vtbl->release) h->vtbl->release(h);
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
    w_->holders.fetch_sub(1, std::memory_order_release);
    w_ = nullptr;
  }
}

componentImpl* componentRef::impl() const {
  return w_ ? dynamic_cast<componentImpl*>(w_->component.get()) : nullptr;
}

componentRef getComponent(uint64_t handle) {
  if (handle == 0) return {};
  const handleTable* table = componentTable.load(std::memory_order_acquire);
  if (!table || handle >= table->entries.size()) return {};
  componentWrapper* w = table->entries[handle];
  if (!w) return {};
  // Hold first, then check: drain() sets retired first, then waits for the holders, so either
  // this sees retired or the final release waits for this hold.
  w->holders.fetch_add(1, std::memory_order_seq_cst);
  if (w->retired.load(std::memory_order_seq_cst)) {
    w->holders.fetch_sub(1, std::memory_order_release);
    return {};
  }
  return componentRef(w);
}

// ---- Registration ----

uint64_t registerComponent(std::unique_ptr<componentWrapper> wrapper) {
  std::lock_guard<std::mutex> lock(componentsMu);
  const handleTable* old = componentTable.load(std::memory_order_relaxed);
  const uint64_t handle = nextID++;
  const size_t oldLength = old ? old->entries.size() : 0;
  auto next = std::make_unique<handleTable>(std::max(oldLength, static_cast<size_t>(handle) + 1));
  if (old) std::copy(old->entries.begin(), old->entries.end(), next->entries.begin());
  retiredTables().reserve(retiredTables().size() + 1);
  wrapper->id = handle;
  next->entries[handle] = wrapper.release();
  publish(std::move(next));
  return handle;
}

componentWrapper* unregisterComponent(uint64_t handle) {
  std::lock_guard<std::mutex> lock(componentsMu);
  const handleTable* old = componentTable.load(std::memory_order_relaxed);
  if (!old || handle == 0 || handle >= old->entries.size()) return nullptr;
  componentWrapper* w = old->entries[handle];
  if (!w) return nullptr;
  auto next = std::make_unique<handleTable>(old->entries.size());
  std::copy(old->entries.begin(), old->entries.end(), next->entries.begin());
  next->entries[handle] = nullptr;
  retiredTables().reserve(retiredTables().size() + 1);
  publish(std::move(next));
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
}

void componentWrapper::releaseComponentHandler() {
  setComponentHandler(nullptr);
}

vst3::IComponentHandler* componentWrapper::retainComponentHandler() {
  std::shared_lock<std::shared_mutex> lock(handlerMu);
  addRefHandler(componentHandler);
  return componentHandler;
}

// ---- Creation and final release ----

void SetComponentObjectFactory(ComponentObjectFactory factory) {
  objectFactory.store(factory, std::memory_order_release);
}

ComponentObjectFactory GetComponentObjectFactory() {
  return objectFactory.load(std::memory_order_acquire);
}

vst3::FUnknown* createInstance(std::unique_ptr<Processor> processor) {
  if (!processor) return nullptr;
  Processor* raw = processor.get();
  std::unique_ptr<componentImpl> component = newComponent(std::move(processor));

  if (auto* provider = As<FactoryProgramProvider>(raw)) {
    Result<std::shared_ptr<factoryPrograms>> programs =
        newFactoryPrograms(*provider, component->registry);
    if (programs.err) {
      std::fprintf(stderr, "tessel: %s\n", programs.err.Text().c_str());
      return nullptr;
    }
    component->programs = std::move(programs.value);
  }

  auto wrapper = std::make_unique<componentWrapper>();
  componentWrapper* w = wrapper.get();
  wrapper->component = std::move(component);
  if (auto* latency = As<LatencyChangeProcessor>(raw)) {
    // The wrapper record outlives its component, so the notifier is safe even if the
    // processor calls it late; after the final release it finds no handler and does nothing.
    latency->SetLatencyChangeNotifier([w] { w->notifyLatencyChanged(); });
  }

  const uint64_t handle = registerComponent(std::move(wrapper));
  ComponentObjectFactory make = GetComponentObjectFactory();
  vst3::FUnknown* object = make ? make(handle) : nullptr;
  if (!object) {
    if (componentWrapper* gone = unregisterComponent(handle)) {
      drain(gone);
      gone->component.reset();
    }
    return nullptr;
  }
  return object;
}

void CoreReleaseComponent(uint64_t handle) {
  GuardVoid("CoreReleaseComponent", [&] {
    if (handle == 0) return;
    componentWrapper* w = unregisterComponent(handle);
    if (!w) return;
    drain(w);
    if (w->component) {
      GuardVoid("CoreReleaseComponent", [&] {
        if (Error err = w->component->Terminate()) {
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

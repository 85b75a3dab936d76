// The factory object: reference counting, the current factory, and its one method table, which
// serves IPluginFactory, IPluginFactory2 and IPluginFactory3.
#include "bridge/bridge.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "base/check.h"
#include "base/panic.h"
#include "bridge/component.h"
#include "framework/plugin.h"
#include "plugin/handles.h"
#include "plugin/wrapper.h"

namespace tessel::bridge {

namespace {

struct factory {
  const vst3::IPluginFactory3Vtbl* vtbl;
  std::atomic<vst3::int32> refs;
};
static_assert(offsetof(factory, vtbl) == 0);

// The one live factory, or null. Written only under currentMu; a factory whose count has reached
// 0 is never handed out again (see getPluginFactory), so the mutex is all that keeps a
// GetPluginFactory racing a last release safe.
std::mutex currentMu;
std::atomic<factory*> current{nullptr};

factory* self(void* p) {
  return static_cast<factory*>(p);
}

// Adds a reference unless the count already reached 0 (the object is being freed).
bool addRefIfAlive(factory* f) {
  vst3::int32 n = f->refs.load(std::memory_order_relaxed);
  while (n > 0) {
    if (f->refs.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

// [any thread]
vst3::tresult factory_query_interface(void* p, const char* iid, void** obj) {
  TESSEL_CHECK(obj != nullptr, vst3::kInvalidArgument);
  *obj = nullptr;
  TESSEL_CHECK(iid != nullptr, vst3::kInvalidArgument);
  // Each table extends the one before it, so the one pointer answers all four ids.
  if (vst3::iidEqual(iid, vst3::kFUnknownIid) || vst3::iidEqual(iid, vst3::kIPluginFactoryIid) ||
      vst3::iidEqual(iid, vst3::kIPluginFactory2Iid) ||
      vst3::iidEqual(iid, vst3::kIPluginFactory3Iid)) {
    self(p)->refs.fetch_add(1, std::memory_order_relaxed);
    *obj = p;
    return vst3::kResultOk;
  }
  return vst3::kNoInterface;
}

// [any thread]
vst3::uint32 factory_add_ref(void* p) {
  return static_cast<vst3::uint32>(self(p)->refs.fetch_add(1, std::memory_order_relaxed) + 1);
}

// [any thread] The last release frees the factory and clears the current one if it is this.
vst3::uint32 factory_release(void* p) {
  factory* f = self(p);
  const vst3::int32 n = f->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) {
    {
      std::lock_guard<std::mutex> lock(currentMu);
      if (current.load(std::memory_order_relaxed) == f) {
        current.store(nullptr, std::memory_order_relaxed);
      }
    }
    delete f;
  }
  return static_cast<vst3::uint32>(n);
}

// [any thread]
vst3::tresult factory_get_factory_info(void*, vst3::PFactoryInfo* info) {
  TESSEL_CHECK(info != nullptr, vst3::kInvalidArgument);
  std::memset(info, 0, sizeof(*info));
  plugin::CoreGetFactoryInfo(info->vendor, info->url, info->email, &info->flags);
  return vst3::kResultOk;
}

// [any thread]
vst3::int32 factory_count_classes(void*) {
  return plugin::CoreCountClasses();
}

// [any thread]
vst3::tresult factory_get_class_info(void*, vst3::int32 index, vst3::PClassInfo* info) {
  TESSEL_CHECK(info != nullptr, vst3::kInvalidArgument);
  std::memset(info, 0, sizeof(*info));
  return plugin::CoreGetClassInfo(index, info->cid, &info->cardinality, info->category, info->name);
}

// [UI thread] The new object answers iid or is destroyed again; instances do not hold the factory.
vst3::tresult factory_create_instance(void*, const char* cid, const char* iid, void** obj) {
  TESSEL_CHECK(obj != nullptr, vst3::kInvalidArgument);
  *obj = nullptr;
  TESSEL_CHECK(cid != nullptr && iid != nullptr, vst3::kInvalidArgument);
  const uint64_t handle = plugin::CoreCreateInstance(cid);
  if (handle == 0) return vst3::kNoInterface;
  vst3::FUnknown* created = newComponentObject(handle);
  if (!created) {
    plugin::CoreReleaseComponent(handle);
    return vst3::kNoInterface;
  }
  // Releasing the object's only reference ends the instance again when iid is not answered.
  const vst3::tresult result = created->vtbl->queryInterface(created, iid, obj);
  created->vtbl->release(created);
  if (result != vst3::kResultOk || *obj == nullptr) {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  return vst3::kResultOk;
}

// [any thread]
vst3::tresult factory_get_class_info2(void*, vst3::int32 index, vst3::PClassInfo2* info) {
  TESSEL_CHECK(info != nullptr, vst3::kInvalidArgument);
  std::memset(info, 0, sizeof(*info));
  return plugin::CoreGetClassInfo2(index, info);
}

// [any thread]
vst3::tresult factory_get_class_info_unicode(void*, vst3::int32 index, vst3::PClassInfoW* info) {
  TESSEL_CHECK(info != nullptr, vst3::kInvalidArgument);
  std::memset(info, 0, sizeof(*info));
  return plugin::CoreGetClassInfoUnicode(index, info);
}

// [UI thread] The context is borrowed for the call and not kept, as the component's initialize
// treats its own: the factory uses nothing of the host's. Null is accepted too.
vst3::tresult factory_set_host_context(void*, vst3::FUnknown*) {
  return vst3::kResultOk;
}

constexpr vst3::IPluginFactory3Vtbl factoryVtbl = {
    factory_query_interface,  factory_add_ref,         factory_release,
    factory_get_factory_info, factory_count_classes,   factory_get_class_info,
    factory_create_instance,  factory_get_class_info2, factory_get_class_info_unicode,
    factory_set_host_context,
};

}  // namespace

bool moduleEntry(void*) {
  return !plugin::StartupFailed();
}

bool moduleExit() {
  return true;
}

vst3::IPluginFactory* getPluginFactory() {
  if (plugin::StartupFailed()) return nullptr;
  std::lock_guard<std::mutex> lock(currentMu);
  factory* f = current.load(std::memory_order_relaxed);
  if (f && addRefIfAlive(f)) return reinterpret_cast<vst3::IPluginFactory*>(f);
  f = new (std::nothrow) factory{&factoryVtbl, {1}};
  if (!f) return nullptr;
  current.store(f, std::memory_order_relaxed);
  return reinterpret_cast<vst3::IPluginFactory*>(f);
}

}  // namespace tessel::bridge

// The registered plug-ins' LV2 descriptors and the module's one export, lv2_descriptor. Every
// entry only checks what the host handed it and forwards to the instance; no exception leaves.
#include <lv2/core/lv2.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/check.h"
#include "base/panic.h"
#include "lv2/detail/instance.h"
#include "lv2/lv2.h"

namespace tessel::lv2 {

namespace {

// What registration publishes: the entries and their descriptors, at the same indices. Published
// once and never freed, so a pointer a host holds stays valid as long as the module is loaded.
struct catalog {
  std::vector<PluginEntry> entries;
  std::vector<LV2_Descriptor> descriptors;
};
std::atomic<const catalog*> published{nullptr};

const PluginEntry* entryOf(const LV2_Descriptor* descriptor) {
  const catalog* c = published.load(std::memory_order_acquire);
  if (!c || !descriptor) return nullptr;
  for (size_t i = 0; i < c->descriptors.size(); ++i) {
    if (&c->descriptors[i] == descriptor) return &c->entries[i];
  }
  return nullptr;
}

instance* instanceOf(LV2_Handle handle) {
  return static_cast<instance*>(handle);
}

// ---- LV2_Descriptor ----

// [instantiation class] A new instance at rate, or null: a rate the processor refuses, a
// descriptor that is not ours. Features are optional, so none are read (null is fine).
LV2_Handle plugin_instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                              const LV2_Feature* const*) {
  return Guard("instantiate", LV2_Handle{nullptr}, [&]() -> LV2_Handle {
    const PluginEntry* entry = entryOf(descriptor);
    TESSEL_CHECK(entry != nullptr, nullptr);
    return instance::Create(*entry, rate).release();
  });
}
// [audio class]
void plugin_connect_port(LV2_Handle handle, uint32_t port, void* data) {
  TESSEL_CHECK(handle != nullptr, );
  instanceOf(handle)->Connect(port, data);
}
// [instantiation class, inactive]
void plugin_activate(LV2_Handle handle) {
  TESSEL_CHECK(handle != nullptr, );
  GuardVoid("activate", [&] { instanceOf(handle)->Activate(); });
}
// [audio class, active]
void plugin_run(LV2_Handle handle, uint32_t frames) {
  TESSEL_CHECK(handle != nullptr, );
  GuardVoid("run", [&] { instanceOf(handle)->Run(frames); });
}
// [instantiation class, active]
void plugin_deactivate(LV2_Handle handle) {
  TESSEL_CHECK(handle != nullptr, );
  GuardVoid("deactivate", [&] { instanceOf(handle)->Deactivate(); });
}
// [instantiation class, inactive]
void plugin_cleanup(LV2_Handle handle) {
  GuardVoid("cleanup", [&] { delete instanceOf(handle); });
}
// [discovery class] No extension: no state (the port values are the state), no options.
const void* plugin_extension_data(const char*) {
  return nullptr;
}

void refuse(const char* why) {
  std::fprintf(stderr, "tessel: lv2: registration refused: %s\n", why);
  std::fflush(stderr);
}

}  // namespace

bool MustRegister(std::span<const PluginEntry> plugins) noexcept {
  return Guard("lv2::MustRegister", false, [&] {
    if (published.load(std::memory_order_acquire)) {
      refuse("a second registration");
      return false;
    }
    if (plugins.empty()) {
      refuse("no plug-ins");
      return false;
    }
    auto* c = new catalog();
    for (const PluginEntry& entry : plugins) {
      if (!entry.URI || !*entry.URI || !entry.Create) {
        refuse("a plug-in without URI or processor");
        delete c;
        return false;
      }
      for (const PluginEntry& earlier : c->entries) {
        if (std::strcmp(earlier.URI, entry.URI) == 0) {
          refuse("a URI twice");
          delete c;
          return false;
        }
      }
      c->entries.push_back(entry);
      c->descriptors.push_back(LV2_Descriptor{
          entry.URI,
          plugin_instantiate,
          plugin_connect_port,
          plugin_activate,
          plugin_run,
          plugin_deactivate,
          plugin_cleanup,
          plugin_extension_data,
      });
    }
    published.store(c, std::memory_order_release);
    return true;
  });
}

}  // namespace tessel::lv2

extern "C" {

// [discovery class] The plug-in at index, or null past the last (or before registration).
__attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  const tessel::lv2::catalog* c = tessel::lv2::published.load(std::memory_order_acquire);
  if (!c || index >= c->descriptors.size()) return nullptr;
  return &c->descriptors[index];
}

}  // extern "C"

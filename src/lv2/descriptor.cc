// The registered plug-ins' LV2 descriptors and the module's one export, lv2_descriptor. Every
// entry only checks what the host handed it and forwards to the instance; no exception leaves.
#include <lv2/core/lv2.h>

#include "base/check.h"
#include "base/panic.h"
#include "lv2/detail/catalog.h"
#include "lv2/detail/instance.h"
#include "lv2/lv2.h"

namespace tessel::lv2 {

namespace {

using plugins = catalog<PluginEntry, LV2_Descriptor>;

instance* instanceOf(LV2_Handle handle) {
  return static_cast<instance*>(handle);
}

// ---- LV2_Descriptor ----

// [instantiation class] A new instance at rate, or null: a rate the processor refuses, a
// descriptor that is not ours. Features are optional, so none are read (null is fine).
LV2_Handle plugin_instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                              const LV2_Feature* const*) {
  return Guard("instantiate", LV2_Handle{nullptr}, [&]() -> LV2_Handle {
    const PluginEntry* entry = plugins::entryOf(descriptor);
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

const char* refusal(const PluginEntry& entry) {
  if (!entry.URI || !*entry.URI || !entry.Create) return "a plug-in without URI or processor";
  return nullptr;
}

LV2_Descriptor describe(const PluginEntry& entry) {
  return LV2_Descriptor{
      entry.URI,  plugin_instantiate, plugin_connect_port, plugin_activate,
      plugin_run, plugin_deactivate,  plugin_cleanup,      plugin_extension_data,
  };
}

}  // namespace

bool MustRegister(std::span<const PluginEntry> entries) noexcept {
  return Guard("lv2::MustRegister", false,
               [&] { return plugins::publish(entries, "", refusal, describe); });
}

}  // namespace tessel::lv2

extern "C" {

// [discovery class] The plug-in at index, or null past the last (or before registration).
__attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return tessel::lv2::plugins::at(index);
}

}  // extern "C"

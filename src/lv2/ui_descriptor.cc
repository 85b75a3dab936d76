// The registered UIs' LV2 descriptors, the idle interface and the UI module's one export,
// lv2ui_descriptor. A UI handle is a number that is never reused, looked up in a table of live
// instances: a host's call with a handle it has cleaned up finds nothing. Every entry checks what
// the host handed it and forwards to the instance; no exception leaves.
#include <lv2/ui/ui.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/check.h"
#include "base/live_table.h"
#include "base/panic.h"
#include "lv2/detail/catalog.h"
#include "lv2/detail/ui_instance.h"
#include "lv2/ui.h"

namespace tessel::lv2 {

namespace {

using uis = catalog<UIEntry, LV2UI_Descriptor>;

LiveTable<uiInstance>& instances() {
  static auto* table = new LiveTable<uiInstance>();
  return *table;
}

std::shared_ptr<uiInstance> instanceOf(LV2UI_Handle handle) {
  return instances().Get(reinterpret_cast<uintptr_t>(handle));
}

// Why instantiate gives null, on standard error in every build: the host shows no UI and says
// little, if anything.
void refuseUI(const char* uri, const std::string& why) {
  std::fprintf(stderr, "tessel: lv2: cannot open the UI %s: %s\n", uri, why.c_str());
  std::fflush(stderr);
}

// ---- LV2UI_Descriptor ----

// [UI thread] A UI inside the parent window (ui:parent) for the descriptor's plug-in; null
// without a parent, for another plug-in's URI, or when the editor cannot open. The host's first
// UI tells which thread is its UI thread.
LV2UI_Handle ui_instantiate(const LV2UI_Descriptor* descriptor, const char* pluginURI, const char*,
                            LV2UI_Write_Function write, LV2UI_Controller controller,
                            LV2UI_Widget* widget, const LV2_Feature* const* features) {
  RecordUIThread();
  TESSEL_CHECK_UI_THREAD("LV2UI_Descriptor.instantiate");
  return Guard("LV2UI_Descriptor.instantiate", LV2UI_Handle{nullptr}, [&]() -> LV2UI_Handle {
    const UIEntry* entry = uis::entryOf(descriptor);
    TESSEL_CHECK(entry != nullptr, nullptr);
    std::string why;
    std::shared_ptr<uiInstance> ui =
        uiInstance::Create(*entry, pluginURI, write, controller, features, &why);
    if (!ui) {
      refuseUI(entry->URI, why);
      return nullptr;
    }
    if (widget) *widget = reinterpret_cast<LV2UI_Widget>(ui->Widget());
    return reinterpret_cast<LV2UI_Handle>(static_cast<uintptr_t>(instances().Add(std::move(ui))));
  });
}
// [UI thread] Closes the UI; a handle cleaned up already, or null, is nothing.
void ui_cleanup(LV2UI_Handle handle) {
  TESSEL_CHECK_UI_THREAD("LV2UI_Descriptor.cleanup");
  GuardVoid("LV2UI_Descriptor.cleanup", [&] {
    std::shared_ptr<uiInstance> ui = instances().Take(reinterpret_cast<uintptr_t>(handle));
    TESSEL_CHECK(ui != nullptr, );
    ui->Close();
  });
}
// [UI thread, open]
void ui_port_event(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
                   const void* buffer) {
  TESSEL_CHECK_UI_THREAD("LV2UI_Descriptor.port_event");
  GuardVoid("LV2UI_Descriptor.port_event", [&] {
    std::shared_ptr<uiInstance> ui = instanceOf(handle);
    TESSEL_CHECK(ui != nullptr, );
    ui->PortEvent(port, size, format, buffer);
  });
}
// [UI thread, open] 1 when the UI has closed: its window is gone, or the handle is.
int ui_idle(LV2UI_Handle handle) {
  TESSEL_CHECK_UI_THREAD("LV2UI_Idle_Interface.idle");
  return Guard("LV2UI_Idle_Interface.idle", 1, [&] {
    std::shared_ptr<uiInstance> ui = instanceOf(handle);
    TESSEL_CHECK(ui != nullptr, 1);
    return ui->Idle();
  });
}

const LV2UI_Idle_Interface idleInterface{ui_idle};

// [discovery class] The idle interface; no other extension.
const void* ui_extension_data(const char* uri) {
  if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
  return nullptr;
}

const char* refusal(const UIEntry& entry) {
  if (!entry.URI || !*entry.URI || !entry.Plugin || !entry.Plugin->URI || !entry.Create) {
    return "a UI without URI, plug-in or processor";
  }
  return nullptr;
}

LV2UI_Descriptor describe(const UIEntry& entry) {
  return LV2UI_Descriptor{entry.URI, ui_instantiate, ui_cleanup, ui_port_event, ui_extension_data};
}

}  // namespace

bool MustRegisterUIs(std::span<const UIEntry> entries) noexcept {
  return Guard("lv2::MustRegisterUIs", false,
               [&] { return uis::publish(entries, "UI ", refusal, describe); });
}

}  // namespace tessel::lv2

extern "C" {

// [discovery class] The UI at index, or null past the last (or before registration).
__attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return tessel::lv2::uis::at(index);
}

}  // extern "C"

// The registered UIs' LV2 descriptors, the idle interface and the UI module's one export,
// lv2ui_descriptor. A UI handle is a number that is never reused, looked up in a table of live
// instances: a host's call with a handle it has cleaned up finds nothing. Every entry checks what
// the host handed it and forwards to the instance; no exception leaves.
#include <lv2/ui/ui.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/check.h"
#include "base/panic.h"
#include "lv2/detail/ui_instance.h"
#include "lv2/ui.h"

namespace tessel::lv2 {

namespace {

// What registration publishes: the entries and their descriptors, at the same indices; never
// freed, so a descriptor a host holds stays valid while the module is loaded.
struct uiCatalog {
  std::vector<UIEntry> entries;
  std::vector<LV2UI_Descriptor> descriptors;
};
std::atomic<const uiCatalog*> published{nullptr};

const UIEntry* entryOf(const LV2UI_Descriptor* descriptor) {
  const uiCatalog* c = published.load(std::memory_order_acquire);
  if (!c || !descriptor) return nullptr;
  for (size_t i = 0; i < c->descriptors.size(); ++i) {
    if (&c->descriptors[i] == descriptor) return &c->entries[i];
  }
  return nullptr;
}

// The live instances. The lock is held for the look-up alone, never across a call into an
// instance, so a host may call in again from inside one (cleanup from a write function); the
// share a look-up gives keeps the instance alive to the end of the call.
class instanceTable {
 public:
  LV2UI_Handle add(std::shared_ptr<uiInstance> ui) {
    std::lock_guard<std::mutex> lock(mu_);
    const uintptr_t id = next_++;
    uis_.emplace(id, std::move(ui));
    return reinterpret_cast<LV2UI_Handle>(id);
  }
  std::shared_ptr<uiInstance> get(LV2UI_Handle handle) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = uis_.find(reinterpret_cast<uintptr_t>(handle));
    return it == uis_.end() ? nullptr : it->second;
  }
  std::shared_ptr<uiInstance> take(LV2UI_Handle handle) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = uis_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == uis_.end()) return nullptr;
    std::shared_ptr<uiInstance> ui = std::move(it->second);
    uis_.erase(it);
    return ui;
  }

 private:
  std::mutex mu_;
  std::unordered_map<uintptr_t, std::shared_ptr<uiInstance>> uis_;
  uintptr_t next_ = 1;
};

instanceTable& instances() {
  static auto* table = new instanceTable();
  return *table;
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
    const UIEntry* entry = entryOf(descriptor);
    TESSEL_CHECK(entry != nullptr, nullptr);
    std::string why;
    std::shared_ptr<uiInstance> ui =
        uiInstance::Create(*entry, pluginURI, write, controller, features, &why);
    if (!ui) {
      refuseUI(entry->URI, why);
      return nullptr;
    }
    if (widget) *widget = reinterpret_cast<LV2UI_Widget>(ui->Widget());
    return instances().add(std::move(ui));
  });
}
// [UI thread] Closes the UI; a handle cleaned up already, or null, is nothing.
void ui_cleanup(LV2UI_Handle handle) {
  TESSEL_CHECK_UI_THREAD("LV2UI_Descriptor.cleanup");
  GuardVoid("LV2UI_Descriptor.cleanup", [&] {
    std::shared_ptr<uiInstance> ui = instances().take(handle);
    TESSEL_CHECK(ui != nullptr, );
    ui->Close();
  });
}
// [UI thread, open]
void ui_port_event(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
                   const void* buffer) {
  TESSEL_CHECK_UI_THREAD("LV2UI_Descriptor.port_event");
  GuardVoid("LV2UI_Descriptor.port_event", [&] {
    std::shared_ptr<uiInstance> ui = instances().get(handle);
    TESSEL_CHECK(ui != nullptr, );
    ui->PortEvent(port, size, format, buffer);
  });
}
// [UI thread, open] 1 when the UI has closed: its window is gone, or the handle is.
int ui_idle(LV2UI_Handle handle) {
  TESSEL_CHECK_UI_THREAD("LV2UI_Idle_Interface.idle");
  return Guard("LV2UI_Idle_Interface.idle", 1, [&] {
    std::shared_ptr<uiInstance> ui = instances().get(handle);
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

void refuse(const char* why) {
  std::fprintf(stderr, "tessel: lv2: UI registration refused: %s\n", why);
  std::fflush(stderr);
}

}  // namespace

bool MustRegisterUIs(std::span<const UIEntry> uis) noexcept {
  return Guard("lv2::MustRegisterUIs", false, [&] {
    if (published.load(std::memory_order_acquire)) {
      refuse("a second registration");
      return false;
    }
    if (uis.empty()) {
      refuse("no UIs");
      return false;
    }
    auto c = std::make_unique<uiCatalog>();
    for (const UIEntry& entry : uis) {
      if (!entry.URI || !*entry.URI || !entry.Plugin || !entry.Plugin->URI || !entry.Create) {
        refuse("a UI without URI, plug-in or processor");
        return false;
      }
      for (const UIEntry& earlier : c->entries) {
        if (std::strcmp(earlier.URI, entry.URI) == 0) {
          refuse("a URI twice");
          return false;
        }
      }
      c->entries.push_back(entry);
      c->descriptors.push_back(LV2UI_Descriptor{
          entry.URI,
          ui_instantiate,
          ui_cleanup,
          ui_port_event,
          ui_extension_data,
      });
    }
    published.store(c.release(), std::memory_order_release);
    return true;
  });
}

}  // namespace tessel::lv2

extern "C" {

// [discovery class] The UI at index, or null past the last (or before registration).
__attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  const tessel::lv2::uiCatalog* c = tessel::lv2::published.load(std::memory_order_acquire);
  if (!c || index >= c->descriptors.size()) return nullptr;
  return &c->descriptors[index];
}

}  // extern "C"

// The LV2 UI module's start-up: registers Quillon's three UIs while the library is loaded.
#include "lv2/ui.h"
#include "quillon/lv2/uis.h"

namespace {

// Runs inside dlopen, before the host can call lv2ui_descriptor. MustRegisterUIs never throws; on
// a refusal lv2ui_descriptor offers nothing.
__attribute__((constructor)) void registerQuillonUIs() {
  tessel::lv2::MustRegisterUIs(quillon::LV2UIs());
}

}  // namespace

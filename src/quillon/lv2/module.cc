// The LV2 module's start-up: registers Quillon's three plug-ins while the library is loaded.
#include "lv2/lv2.h"
#include "quillon/lv2/plugins.h"

namespace {

// Runs inside dlopen, before the host can call lv2_descriptor. MustRegister never throws; on a
// refusal lv2_descriptor offers nothing.
__attribute__((constructor)) void registerQuillon() {
  tessel::lv2::MustRegister(quillon::LV2Plugins());
}

}  // namespace

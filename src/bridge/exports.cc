// The module's three exports, the only symbols it makes visible to a host.
#include "base/panic.h"
#include "bridge/bridge.h"

// Start-up registration runs in a static initialiser of the module, i.e. inside dlopen, so every
// export below already sees it complete.
extern "C" {

// [host's loading thread] Called once after dlopen; false makes the host abandon the module.
__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle) {
  return tessel::Guard("ModuleEntry", false,
                       [&] { return tessel::bridge::moduleEntry(sharedLibraryHandle); });
}

// [host's loading thread] Called before dlclose, after the host released everything.
__attribute__((visibility("default"))) bool ModuleExit() {
  return tessel::Guard("ModuleExit", false, [] { return tessel::bridge::moduleExit(); });
}

// [UI thread] The factory with one reference for the caller, or null.
__attribute__((visibility("default"))) tessel::vst3::IPluginFactory* GetPluginFactory() {
  return tessel::Guard("GetPluginFactory", static_cast<tessel::vst3::IPluginFactory*>(nullptr),
                       [] { return tessel::bridge::getPluginFactory(); });
}

}  // extern "C"

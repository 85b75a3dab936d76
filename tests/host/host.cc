// The test host's module path and its loader's error texts.
#include "host.h"

#include <cstdlib>

namespace testhost {

std::string ModulePath() {
  // An empty variable counts as unset, so QUILLON_MODULE= in the environment still gives the built
  // module's path.
  const char* env = std::getenv("QUILLON_MODULE");
  if (env && *env) return env;
  return QUILLON_MODULE_PATH;
}

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string* error) {
  auto opened = vst3host::Module::Open(path, vst3host::Binding::Lazy);
  if (opened.err) {
    *error = tessel::Is(opened.err, vst3host::ErrNotAModule)
                 ? path + " lacks one of ModuleEntry, ModuleExit, GetPluginFactory"
                 : "dlopen: " + opened.err.Text();
    return nullptr;
  }
  return std::unique_ptr<LoadedModule>(new LoadedModule(std::move(opened.value)));
}

std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& path, std::string* error) {
  std::unique_ptr<LoadedModule> m = Open(path, error);
  // When Open failed, m is null and its error text stands. When ModuleEntry fails, returning null
  // destroys m, and the module with it, so the caller never holds one that was not entered.
  if (m && !m->Entry()) {
    *error = "ModuleEntry returned false";
    return nullptr;
  }
  return m;
}

}  // namespace testhost

// The test host's module loader and helpers.
#include "host.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testhost {

std::string ModulePath() {
  const char* env = std::getenv("QUILLON_MODULE");
  if (env && *env) return env;
  return QUILLON_MODULE_PATH;
}

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    *error = std::string("dlopen: ") + dlerror();
    return nullptr;
  }
  std::unique_ptr<LoadedModule> m(new LoadedModule());
  m->handle_ = handle;
  m->moduleEntry_ = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
  m->moduleExit_ = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
  m->getPluginFactory_ =
      reinterpret_cast<vst3::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
  if (!m->moduleEntry_ || !m->moduleExit_ || !m->getPluginFactory_) {
    *error = path + " lacks one of ModuleEntry, ModuleExit, GetPluginFactory";
    return nullptr;
  }
  return m;
}

std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& path, std::string* error) {
  std::unique_ptr<LoadedModule> m = Open(path, error);
  if (m && !m->Entry()) {
    *error = "ModuleEntry returned false";
    return nullptr;
  }
  return m;
}

LoadedModule::~LoadedModule() {
  while (entered_ > 0) Exit();
  if (handle_) dlclose(handle_);
}

bool LoadedModule::Entry() {
  const bool ok = moduleEntry_(handle_);
  if (ok) ++entered_;
  return ok;
}

bool LoadedModule::Exit() {
  if (entered_ > 0) --entered_;
  return moduleExit_();
}

vst3::IPluginFactory* LoadedModule::GetPluginFactory() {
  return getPluginFactory_();
}

vst3::uint32 RefCount(void* object) {
  auto* unknown = static_cast<vst3::FUnknown*>(object);
  unknown->vtbl->addRef(unknown);
  return unknown->vtbl->release(unknown);
}

std::string FieldText(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

std::string HexId(const void* bytes) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  std::string s;
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", b[i]);
    s += digits;
  }
  return s;
}

}  // namespace testhost

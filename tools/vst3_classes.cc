// vst3-classes: loads a VST3 bundle as a host does and prints its factory record and classes.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vst3/abi.h"

namespace {

namespace vst3 = tessel::vst3;

using ModuleEntryFn = bool (*)(void*);
using ModuleExitFn = bool (*)();
using GetPluginFactoryFn = vst3::IPluginFactory* (*)();

// The module of a bundle: NAME.vst3/Contents/x86_64-linux/NAME.so; a path to a .so is taken as is.
std::string modulePath(std::string bundle) {
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  const std::string suffix = ".vst3";
  if (bundle.size() < suffix.size() ||
      bundle.compare(bundle.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return bundle;
  }
  const size_t slash = bundle.find_last_of('/');
  const std::string base = bundle.substr(slash == std::string::npos ? 0 : slash + 1);
  return bundle + "/Contents/x86_64-linux/" + base.substr(0, base.size() - suffix.size()) + ".so";
}

// A fixed field as text: up to its first zero byte, never past its end.
std::string field(const char* p, size_t width) {
  return std::string(p, strnlen(p, width));
}

std::string hex(const char* bytes) {
  std::string s;
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(bytes[i]));
    s += digits;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vst3-classes BUNDLE.vst3 | MODULE.so\n");
    return 2;
  }
  const std::string path = modulePath(argv[1]);
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "vst3-classes: %s\n", dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<ModuleEntryFn>(dlsym(handle, "ModuleEntry"));
  auto exit = reinterpret_cast<ModuleExitFn>(dlsym(handle, "ModuleExit"));
  auto getFactory = reinterpret_cast<GetPluginFactoryFn>(dlsym(handle, "GetPluginFactory"));
  if (!entry || !exit || !getFactory) {
    std::fprintf(stderr, "vst3-classes: %s lacks ModuleEntry, ModuleExit or GetPluginFactory\n",
                 path.c_str());
    dlclose(handle);
    return 1;
  }
  if (!entry(handle)) {
    std::fprintf(stderr, "vst3-classes: ModuleEntry returned false\n");
    dlclose(handle);
    return 1;
  }
  int status = 0;
  vst3::IPluginFactory* factory = getFactory();
  if (!factory) {
    std::fprintf(stderr, "vst3-classes: GetPluginFactory returned null\n");
    status = 1;
  } else {
    std::printf("module   %s\n", path.c_str());
    vst3::PFactoryInfo info;
    std::memset(&info, 0, sizeof info);
    const vst3::tresult r = factory->vtbl->getFactoryInfo(factory, &info);
    std::printf("factory  vendor='%s' url='%s' email='%s' flags=%d (result %d)\n",
                field(info.vendor, sizeof info.vendor).c_str(),
                field(info.url, sizeof info.url).c_str(),
                field(info.email, sizeof info.email).c_str(), info.flags, r);
    const vst3::int32 count = factory->vtbl->countClasses(factory);
    std::printf("classes  %d\n", count);
    for (vst3::int32 i = 0; i < count; ++i) {
      vst3::PClassInfo cls;
      std::memset(&cls, 0, sizeof cls);
      if (factory->vtbl->getClassInfo(factory, i, &cls) != vst3::kResultOk) {
        std::printf("  %d  (getClassInfo failed)\n", i);
        status = 1;
        continue;
      }
      std::printf("  %d  cid=%s name='%s' category='%s' cardinality=%d\n", i, hex(cls.cid).c_str(),
                  field(cls.name, sizeof cls.name).c_str(),
                  field(cls.category, sizeof cls.category).c_str(), cls.cardinality);
    }
    factory->vtbl->release(factory);
  }
  exit();
  dlclose(handle);
  return status;
}

// vst3-classes: loads a VST3 bundle as a host does and prints its factory record and classes.
#include <cstdio>
#include <cstring>
#include <string>

#include "vst3host/module.h"
#include "vst3host/ref.h"
#include "vst3host/text.h"

namespace {

namespace vst3 = tessel::vst3;
using vst3host::FieldText;

}  // namespace

// Exits with 2 for wrong usage, 1 when the module cannot be loaded or a class cannot be read, and
// 0 otherwise. Errors go to standard error, the listing to standard output.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vst3-classes BUNDLE.vst3 | MODULE.so\n");
    return 2;
  }
  const std::string path = vst3host::BundleBinary(argv[1]);
  auto opened = vst3host::Module::Open(path, vst3host::Binding::Lazy);
  if (opened.err) {
    // This error gets its own message, naming the three entry points a module must export; others
    // print their own text.
    if (tessel::Is(opened.err, vst3host::ErrNotAModule)) {
      std::fprintf(stderr, "vst3-classes: %s lacks ModuleEntry, ModuleExit or GetPluginFactory\n",
                   path.c_str());
    } else {
      std::fprintf(stderr, "vst3-classes: %s\n", opened.err.Text().c_str());
    }
    return 1;
  }
  // Borrowed from opened, which must stay alive as long as module and factory are in use.
  vst3host::Module& module = *opened.value;
  // A VST3 module on Linux has to be initialised through ModuleEntry before its factory is
  // requested.
  if (!module.Entry()) {
    std::fprintf(stderr, "vst3-classes: ModuleEntry returned false\n");
    return 1;
  }
  vst3host::Ref<vst3::IPluginFactory> factory(module.GetPluginFactory());
  if (!factory) {
    std::fprintf(stderr, "vst3-classes: GetPluginFactory returned null\n");
    return 1;
  }
  int status = 0;
  std::printf("module   %s\n", path.c_str());
  vst3::PFactoryInfo info;
  // Zeroed first, so a call that fails without writing prints empty fields instead of stack
  // contents. The result code is printed but does not affect the exit status.
  std::memset(&info, 0, sizeof info);
  const vst3::tresult r = factory->vtbl->getFactoryInfo(factory.get(), &info);
  std::printf("factory  vendor='%s' url='%s' email='%s' flags=%d (result %d)\n",
              FieldText(info.vendor, sizeof info.vendor).c_str(),
              FieldText(info.url, sizeof info.url).c_str(),
              FieldText(info.email, sizeof info.email).c_str(), info.flags, r);
  const vst3::int32 count = factory->vtbl->countClasses(factory.get());
  std::printf("classes  %d\n", count);
  for (vst3::int32 i = 0; i < count; ++i) {
    vst3::PClassInfo cls;
    std::memset(&cls, 0, sizeof cls);
    if (factory->vtbl->getClassInfo(factory.get(), i, &cls) != vst3::kResultOk) {
      std::printf("  %d  (getClassInfo failed)\n", i);
      // One unreadable class does not end the listing, but the status stays 1 even if later
      // classes succeed.
      status = 1;
      continue;
    }
    std::printf("  %d  cid=%s name='%s' category='%s' cardinality=%d\n", i,
                vst3host::HexId(cls.cid).c_str(), FieldText(cls.name, sizeof cls.name).c_str(),
                FieldText(cls.category, sizeof cls.category).c_str(), cls.cardinality);
  }
  return status;
}

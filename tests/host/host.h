// A test host of our own: loads a built VST3 module with the host library and reaches it only
// through its three exports and the method tables, exactly as a host does.
#pragma once

#include <memory>
#include <string>

// Relative paths: unit tests include this header for Ref alone, without linking the test host.
#include "../../tools/vst3host/module.h"
#include "../../tools/vst3host/ref.h"
#include "../../tools/vst3host/text.h"
#include "vst3/abi.h"

namespace testhost {

namespace vst3 = tessel::vst3;

using vst3host::FieldText;
using vst3host::HexId;
using vst3host::Ref;
using vst3host::RefCount;

// The module under test: $QUILLON_MODULE when set (e.g. an installed copy), else the built one.
std::string ModulePath();

// One module loaded by the host library, with the test suites' error texts.
class LoadedModule {
 public:
  // dlopen(RTLD_LAZY) and dlsym of the three exports; null with *error set when one is missing.
  // ModuleEntry is not called: Entry() does that, as the host's next step.
  static std::unique_ptr<LoadedModule> Open(const std::string& path, std::string* error);
  // Opens and calls ModuleEntry; null with *error set when either fails.
  static std::unique_ptr<LoadedModule> Load(const std::string& path, std::string* error);
  // ModuleExit (when entered), then dlclose.
  ~LoadedModule() = default;

  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool Entry() { return module_->Entry(); }
  bool Exit() { return module_->Exit(); }
  // GetPluginFactory(): a factory holding one reference for the caller, or null.
  vst3::IPluginFactory* GetPluginFactory() { return module_->GetPluginFactory(); }

  void* Handle() const { return module_->Handle(); }

 private:
  explicit LoadedModule(std::unique_ptr<vst3host::Module> m) : module_(std::move(m)) {}

  std::unique_ptr<vst3host::Module> module_;
};

}  // namespace testhost

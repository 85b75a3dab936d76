// Loading a VST3 module as a host does: the bundle's binary, a check that the file is whole,
// dlopen, the three exports, and the factory's class records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "vst3/abi.h"

namespace vst3host {

namespace vst3 = tessel::vst3;

// A shared object without one of ModuleEntry, ModuleExit, GetPluginFactory.
inline constexpr tessel::Sentinel ErrNotAModule{
    "it lacks ModuleEntry, ModuleExit or GetPluginFactory"};

// The bundle's shared object: NAME.vst3/Contents/x86_64-linux/NAME.so; any other path as is.
std::string BundleBinary(const std::string& path);

// Refuses an ELF file whose headers or loadable segments reach past the file's end: dlopen maps
// such a file and the process dies of a bus error on the first touch of the missing part. Any
// other file passes, for dlopen to judge.
tessel::Error CheckModuleFile(const std::string& path);

// When dlopen resolves the module's symbols: on first use, or all before it returns.
enum class Binding { Lazy, Now };

// One dlopen'ed module with its three exports resolved. Dropping it calls ModuleExit once for
// every successful ModuleEntry, then dlclose.
class Module {
 public:
  // CheckModuleFile, dlopen (local symbols) and dlsym of the three exports. The error's text is
  // the check's or dlopen's own; ErrNotAModule when an export is missing. ModuleEntry is not
  // called: Entry() does that, as the host's next step.
  static tessel::Result<std::unique_ptr<Module>> Open(const std::string& path, Binding binding);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool Entry();
  bool Exit();
  // GetPluginFactory(): a factory holding one reference for the caller, or null.
  vst3::IPluginFactory* GetPluginFactory();

  void* Handle() const { return handle_; }
  const std::string& Path() const { return path_; }

 private:
  Module() = default;

  std::string path_;
  void* handle_ = nullptr;
  bool (*moduleEntry_)(void*) = nullptr;
  bool (*moduleExit_)() = nullptr;
  vst3::IPluginFactory* (*getPluginFactory_)() = nullptr;
  int entered_ = 0;
};

// One class record of a factory.
struct ClassInfo {
  int32_t index = 0;
  std::string name;
  std::string category;
  int32_t cardinality = 0;
  char cid[16] = {};
};

// Every class the factory describes, in its order; an index whose getClassInfo fails is left out.
std::vector<ClassInfo> Classes(vst3::IPluginFactory* factory);

}  // namespace vst3host

// A test host of our own: loads a built VST3 module with dlopen and reaches it only through its
// three exports and the method tables, exactly as a host does.
#pragma once

#include <memory>
#include <string>

#include "vst3/abi.h"

namespace testhost {

namespace vst3 = tessel::vst3;

// The module under test: $QUILLON_MODULE when set (e.g. an installed copy), else the built one.
std::string ModulePath();

// One dlopen'ed module with its three exports resolved.
class LoadedModule {
 public:
  // dlopen(RTLD_LAZY) and dlsym of the three exports; null with *error set when one is missing.
  // ModuleEntry is not called: Entry() does that, as the host's next step.
  static std::unique_ptr<LoadedModule> Open(const std::string& path, std::string* error);
  // Opens and calls ModuleEntry; null with *error set when either fails.
  static std::unique_ptr<LoadedModule> Load(const std::string& path, std::string* error);
  ~LoadedModule();  // ModuleExit (when entered), then dlclose

  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool Entry();
  bool Exit();
  // GetPluginFactory(): a factory holding one reference for the caller, or null.
  vst3::IPluginFactory* GetPluginFactory();

  void* Handle() const { return handle_; }

 private:
  LoadedModule() = default;

  void* handle_ = nullptr;
  bool (*moduleEntry_)(void*) = nullptr;
  bool (*moduleExit_)() = nullptr;
  vst3::IPluginFactory* (*getPluginFactory_)() = nullptr;
  int entered_ = 0;
};

// An interface pointer holding one reference, released when dropped.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.release();
    }
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Gives the reference up without releasing it.
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void reset() {
    if (p_) p_->vtbl->release(p_);
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// The reference count of any object, read through addRef and release (which return it).
vst3::uint32 RefCount(void* object);

// A fixed text field up to its first zero byte (never past its end).
std::string FieldText(const char* field, size_t width);

// 32 upper-case hex digits of 16 bytes in memory order, as hosts print class ids.
std::string HexId(const void* bytes);

}  // namespace testhost

// Interface pointers held by the host: one reference each, released when dropped; queries and
// reference counts through the method tables.
#pragma once

#include "vst3/abi.h"

namespace vst3host {

namespace vst3 = tessel::vst3;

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

// queryInterface for `iid` on any object: the interface with one reference for the caller, or
// null when the object does not answer it.
template <class T>
T* Query(void* object, const vst3::Uid& iid) {
  auto* unknown = static_cast<vst3::FUnknown*>(object);
  void* out = nullptr;
  if (unknown->vtbl->queryInterface(unknown, iid.bytes, &out) != vst3::kResultOk) return nullptr;
  return static_cast<T*>(out);
}

// The reference count of any object, read through addRef and release (which return it).
inline vst3::uint32 RefCount(void* object) {
  auto* unknown = static_cast<vst3::FUnknown*>(object);
  unknown->vtbl->addRef(unknown);
  return unknown->vtbl->release(unknown);
}

}  // namespace vst3host

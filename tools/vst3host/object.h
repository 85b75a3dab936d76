// The plumbing of host-side objects: a method-table record whose address the module calls
// through, the owner behind it, and a queryInterface answer for one interface.
#pragma once

#include <atomic>
#include <cstdint>

#include "vst3/abi.h"

namespace vst3host {

namespace vst3 = tessel::vst3;

// The interface record first, so the pointer the module calls through is the record's address.
template <class Interface, class Owner>
struct Iface {
  Interface base;
  Owner* owner;
};

template <class Owner, class Interface>
Owner& OwnerOf(void* self) {
  return *static_cast<Iface<Interface, Owner>*>(self)->owner;
}

// queryInterface answering FUnknown and one interface id with self, counting a reference.
inline vst3::tresult Answer(void* self, const char* iid, void** obj, const vst3::Uid& id,
                            std::atomic<uint32_t>& refs) {
  if (!obj) return vst3::kInvalidArgument;
  *obj = nullptr;
  if (!iid) return vst3::kInvalidArgument;
  if (vst3::iidEqual(iid, vst3::kFUnknownIid) || vst3::iidEqual(iid, id)) {
    *obj = self;
    refs.fetch_add(1, std::memory_order_relaxed);
    return vst3::kResultOk;
  }
  return vst3::kNoInterface;
}

}  // namespace vst3host

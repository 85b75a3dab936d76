// The host-facing component object of one instance: IComponent, IAudioProcessor,
// IEditController, IMidiMapping, IUnitInfo and IProcessContextRequirements side by side in one
// allocation with one count.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vst3/abi.h"

namespace tessel::bridge {

struct componentObject;

// A sub-interface: its own table pointer and a pointer back to the object.
struct componentSubObject {
  const void* vtbl;
  componentObject* owner;
};

// The IUnitInfo sub-interface also keeps the handle, so its methods need not reach the object.
struct componentUnitSubObject {
  const vst3::IUnitInfoVtbl* vtbl;
  vst3::FUnknown* owner;
  uint64_t handle;
};

struct componentObject {
  // The object itself is its FUnknown, IPluginBase and IComponent interface.
  const vst3::IComponentVtbl* vtbl;
  componentSubObject audio;         // IAudioProcessor
  componentSubObject controller;    // IEditController
  componentSubObject midi;          // IMidiMapping
  componentUnitSubObject unit;      // IUnitInfo
  componentSubObject requirements;  // IProcessContextRequirements
  // Shared by all six interfaces; starts at 1, the object frees itself at 0.
  std::atomic<int32_t> refs;
  uint64_t handle;
};
static_assert(offsetof(componentObject, vtbl) == 0);
static_assert(offsetof(componentSubObject, vtbl) == 0);
static_assert(offsetof(componentUnitSubObject, vtbl) == 0);

// [UI thread] A new object for a registered handle with count 1, or null when out of memory. Its
// last release ends the instance (CoreReleaseComponent).
vst3::FUnknown* newComponentObject(uint64_t handle);

}  // namespace tessel::bridge

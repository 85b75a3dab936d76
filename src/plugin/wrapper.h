// The flat callbacks behind the factory object: factory information, the class records, creation.
#pragma once

#include <cstdint>

#include "vst3/abi.h"

namespace tessel::plugin {

// Each callback catches every exception (logged as a panic under its own name) and then gives
// its failure value. They only read data published at start-up; their threads are stated beside
// the factory's method table (bridge/bridge.cc).

// Copies the vendor record into the fields that are not null and sets *flags to kUnicode.
void CoreGetFactoryInfo(vst3::char8* vendor, vst3::char8* url, vst3::char8* email,
                        vst3::int32* flags);

// The number of registered classes, 0 before registration.
vst3::int32 CoreCountClasses();

// Fills the fields of class `index` that are not null: kResultOk, or kResultFalse (nothing
// written) for an index outside the class list.
vst3::tresult CoreGetClassInfo(vst3::int32 index, vst3::char8* cid, vst3::int32* cardinality,
                               vst3::char8* category, vst3::char8* name);

// Fills the whole PClassInfo2 of class `index`: its first four fields as CoreGetClassInfo, class
// flags 0 (component and controller are one object, so not distributable), the sub-categories,
// vendor and version of the class's Info, and vst3::kVstVersionString. kResultOk, kResultFalse
// (nothing written) for an index outside the class list, kInvalidArgument for a null info.
vst3::tresult CoreGetClassInfo2(vst3::int32 index, vst3::PClassInfo2* info);

// The same record with the name, vendor, version and SDK version in UTF-16 (PClassInfoW).
vst3::tresult CoreGetClassInfoUnicode(vst3::int32 index, vst3::PClassInfoW* info);

// The handle of a new instance of the class cid names, or 0 for an unknown class or a failed
// creation. The caller owns the instance: it makes its host-facing object, or gives the instance
// back with CoreReleaseComponent (handles.h).
uint64_t CoreCreateInstance(const vst3::char8* cid);

}  // namespace tessel::plugin

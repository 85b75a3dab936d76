// The factory's flat callbacks over the registered class list and vendor record.
#include "plugin/wrapper.h"

#include <cstring>
#include <iterator>

#include "base/panic.h"
#include "base/utf8.h"
#include "framework/plugin.h"
#include "framework/processor.h"
#include "plugin/handles.h"
#include "plugin/helpers.h"

namespace tessel::plugin {

namespace {

// The class at index, or null when there is none.
const factoryClass* classAt(vst3::int32 index) {
  const factoryClassList* list = factoryClasses();
  // The list is null before registration. A negative index is refused before the conversion to
  // size_t, which would turn it into a huge number. With two classes, index 1 gives the second and
  // index 2 gives null.
  if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
  // The result points into the registered list and is no copy, so it holds only while that list
  // stays unchanged.
  return &(*list)[static_cast<size_t>(index)];
}

// The first class, in registration order, whose identifier equals the 16 bytes at cid.
const factoryClass* findClass(const vst3::char8* cid) {
  const factoryClassList* list = factoryClasses();
  if (!cid || !list) return nullptr;
  ClassID wanted;
  // The identifier is raw bytes without a terminator and may contain zeros, so it is copied by
  // size and not as a string. The caller must supply all 16 bytes.
  std::memcpy(wanted.data(), cid, wanted.size());
  for (const factoryClass& cls : *list) {
    // If two classes share an identifier, the later one is still listed by index but can never be
    // created.
    if (cls.cid == wanted) return &cls;
  }
  return nullptr;
}

// The fields every class record starts with, as PClassInfo lays them out; null ones are skipped.
void putClassHead(const factoryClass& cls, vst3::char8* cid, vst3::int32* cardinality,
                  vst3::char8* category) {
  if (cid) std::memcpy(cid, cls.cid.data(), cls.cid.size());
  if (cardinality) *cardinality = vst3::kManyInstances;
  if (category) {
    // category is a pointer here, so its own sizeof would give the size of a pointer. The limit
    // comes from the PClassInfo member instead, and the caller's buffer must be that large.
    copyStringToChar8(vst3::kVstAudioEffectClass, category, sizeof(vst3::PClassInfo::category));
  }
}

}  // namespace

void CoreGetFactoryInfo(vst3::char8* vendor, vst3::char8* url, vst3::char8* email,
                        vst3::int32* flags) {
  // If an exception ends the copying early, the fields already written stay filled, and the host
  // gets no result code to tell it so.
  GuardVoid(calls::getFactoryInfo.callback, [&] {
    const FactoryInfo& info = globalFactoryInfo();
    if (vendor) copyStringToChar8(info.Vendor, vendor, sizeof(vst3::PFactoryInfo::vendor));
    if (url) copyStringToChar8(info.URL, url, sizeof(vst3::PFactoryInfo::url));
    if (email) copyStringToChar8(info.Email, email, sizeof(vst3::PFactoryInfo::email));
    if (flags) *flags = vst3::PFactoryInfo::kUnicode;
  });
}

vst3::int32 CoreCountClasses() {
  return Guard(calls::countClasses.callback, vst3::int32{0}, [] {
    const factoryClassList* list = factoryClasses();
    // Counts the same list that classAt reads, so the valid indices run from 0 to this count minus
    // 1.
    return list ? static_cast<vst3::int32>(list->size()) : 0;
  });
}

vst3::tresult CoreGetClassInfo(vst3::int32 index, vst3::char8* cid, vst3::int32* cardinality,
                               vst3::char8* category, vst3::char8* name) {
  return Guard(calls::getClassInfo.callback, vst3::kResultFalse, [&] {
    const factoryClass* cls = classAt(index);
    if (!cls) return vst3::kResultFalse;
    putClassHead(*cls, cid, cardinality, category);
    if (name) copyStringToChar8(cls->name, name, sizeof(vst3::PClassInfo::name));
    return vst3::kResultOk;
  });
}

vst3::tresult CoreGetClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) {
  return Guard(calls::getClassInfo2.callback, vst3::kResultFalse, [&] {
    // Tested before the index, so a null info gives kInvalidArgument even when the index is out of
    // range too.
    if (!info) return vst3::kInvalidArgument;
    const factoryClass* cls = classAt(index);
    if (!cls) return vst3::kResultFalse;
    putClassHead(*cls, info->cid, &info->cardinality, info->category);
    // Unlike the pointer parameters of CoreGetClassInfo, the fields are arrays inside the record,
    // so sizeof gives their real capacity.
    copyStringToChar8(cls->name, info->name, sizeof info->name);
    info->classFlags = 0;
    copyStringToChar8(cls->subCategories, info->subCategories, sizeof info->subCategories);
    copyStringToChar8(cls->vendor, info->vendor, sizeof info->vendor);
    copyStringToChar8(cls->version, info->version, sizeof info->version);
    copyStringToChar8(vst3::kVstVersionString, info->sdkVersion, sizeof info->sdkVersion);
    return vst3::kResultOk;
  });
}

vst3::tresult CoreGetClassInfoUnicode(vst3::int32 index, vst3::PClassInfoW* info) {
  return Guard(calls::getClassInfoUnicode.callback, vst3::kResultFalse, [&] {
    if (!info) return vst3::kInvalidArgument;
    const factoryClass* cls = classAt(index);
    if (!cls) return vst3::kResultFalse;
    putClassHead(*cls, info->cid, &info->cardinality, info->category);
    // The UTF-16 limits count elements, not bytes: an array of 64 two-byte units has a sizeof of
    // 128, which would allow writing past its end. subCategories below stays an 8-bit field in
    // this record and keeps sizeof.
    putUTF16(cls->name, info->name, std::size(info->name));
    info->classFlags = 0;
    copyStringToChar8(cls->subCategories, info->subCategories, sizeof info->subCategories);
    putUTF16(cls->vendor, info->vendor, std::size(info->vendor));
    putUTF16(cls->version, info->version, std::size(info->version));
    putUTF16(vst3::kVstVersionString, info->sdkVersion, std::size(info->sdkVersion));
    return vst3::kResultOk;
  });
}

uint64_t CoreCreateInstance(const vst3::char8* cid) {
  // The return type is spelled out because the plain 0 below is an int, and a lambda cannot deduce
  // one type from two different ones.
  return Guard(calls::createInstance.callback, uint64_t{0}, [&]() -> uint64_t {
    const factoryClass* cls = findClass(cid);
    if (!cls || !cls->plugin) return 0;
    // Every call asks the plugin for a processor and passes it straight on to createInstance. An
    // exception from either step ends in the guard, and the host gets handle 0.
    return createInstance(cls->plugin->CreateProcessor());
  });
}

}  // namespace tessel::plugin

// The factory's flat callbacks over the registered class list and vendor record.
#include "plugin/wrapper.h"

#include <cstring>

#include "base/panic.h"
#include "base/utf8.h"
#include "framework/plugin.h"
#include "framework/processor.h"
#include "plugin/handles.h"

namespace tessel::plugin {

namespace {

// The class at index, or null when there is none.
const factoryClass* classAt(vst3::int32 index) {
  const factoryClassList* list = factoryClasses();
  if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
  return &(*list)[static_cast<size_t>(index)];
}

// The first class, in registration order, whose identifier equals the 16 bytes at cid.
const factoryClass* findClass(const vst3::char8* cid) {
  const factoryClassList* list = factoryClasses();
  if (!cid || !list) return nullptr;
  ClassID wanted;
  std::memcpy(wanted.data(), cid, wanted.size());
  for (const factoryClass& cls : *list) {
    if (cls.cid == wanted) return &cls;
  }
  return nullptr;
}

}  // namespace

void CoreGetFactoryInfo(vst3::char8* vendor, vst3::char8* url, vst3::char8* email,
                        vst3::int32* flags) {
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
    return list ? static_cast<vst3::int32>(list->size()) : 0;
  });
}

vst3::tresult CoreGetClassInfo(vst3::int32 index, vst3::char8* cid, vst3::int32* cardinality,
                               vst3::char8* category, vst3::char8* name) {
  return Guard(calls::getClassInfo.callback, vst3::kResultFalse, [&] {
    const factoryClass* cls = classAt(index);
    if (!cls) return vst3::kResultFalse;
    if (cid) std::memcpy(cid, cls->cid.data(), cls->cid.size());
    if (cardinality) *cardinality = vst3::kManyInstances;
    if (category) {
      copyStringToChar8(vst3::kVstAudioEffectClass, category, sizeof(vst3::PClassInfo::category));
    }
    if (name) copyStringToChar8(cls->name, name, sizeof(vst3::PClassInfo::name));
    return vst3::kResultOk;
  });
}

uint64_t CoreCreateInstance(const vst3::char8* cid) {
  return Guard(calls::createInstance.callback, uint64_t{0}, [&]() -> uint64_t {
    const factoryClass* cls = findClass(cid);
    if (!cls || !cls->plugin) return 0;
    return createInstance(cls->plugin->CreateProcessor());
  });
}

}  // namespace tessel::plugin

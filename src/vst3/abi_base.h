// VST3 basics on Linux x86-64: scalar types, result codes, ids, FUnknown, the plug-in factory.
#pragma once

// Our own definition of the interface, checked field by field against the published layouts.
// Method tables are plain structs of C function pointers; every method takes the interface
// pointer it was called through (`self`) first. Records have natural System V layout (the
// interface's pack(16) changes nothing on x86-64), so no #pragma pack appears here.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessel::vst3 {

// ---- Scalar types ----

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
// The interface's boolean: one byte, 0 = false. Never C++ bool in a signature.
using TBool = uint8;
using char8 = char;
// One UTF-16 code unit; wchar_t is 4 bytes on Linux and would be wrong.
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using FIDString = const char8*;
using CString = const char8*;
using TUID = char[16];

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TQuarterNotes = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;

static_assert(sizeof(TBool) == 1 && sizeof(char16) == 2 && sizeof(TUID) == 16 &&
              alignof(TUID) == 1 && sizeof(String128) == 256);
static_assert(sizeof(ParamValue) == 8 && sizeof(Sample32) == 4 && sizeof(FIDString) == 8);

// ---- Result codes (non-COM values, as on Linux) ----

inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// ---- Interface and class ids ----

// A 16-byte id as it lies in memory. Passed to the host as `bytes` (a TUID).
struct Uid {
  char bytes[16];
};
static_assert(sizeof(Uid) == 16 && alignof(Uid) == 1);

// Builds an id from its four published words: each word most-significant byte first, one after
// the other (the non-COM order Linux binaries use).
constexpr Uid MakeUid(uint32 w1, uint32 w2, uint32 w3, uint32 w4) {
  const uint32 words[4] = {w1, w2, w3, w4};
  Uid id{};
  for (int k = 0; k < 4; ++k) {
    for (int b = 0; b < 4; ++b) {
      id.bytes[4 * k + b] = static_cast<char>((words[k] >> (24 - 8 * b)) & 0xFF);
    }
  }
  return id;
}

// Compares 16 raw bytes; host pointers need not be aligned, hence memcmp.
inline bool iidEqual(const void* a, const void* b) {
  return std::memcmp(a, b, 16) == 0;
}
inline bool iidEqual(const void* a, const Uid& b) {
  return iidEqual(a, b.bytes);
}

// ---- FUnknown ----

struct FUnknownVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
};
static_assert(sizeof(FUnknownVtbl) == 3 * 8);
static_assert(offsetof(FUnknownVtbl, queryInterface) == 0 * 8);
static_assert(offsetof(FUnknownVtbl, addRef) == 1 * 8);
static_assert(offsetof(FUnknownVtbl, release) == 2 * 8);

// An object of any interface: its first word points to the method table.
struct FUnknown {
  const FUnknownVtbl* vtbl;
};

inline constexpr Uid kFUnknownIid = MakeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

// ---- Factory records ----

struct PFactoryInfo {
  static constexpr int32 kNoFlags = 0;
  static constexpr int32 kClassesDiscardable = 1;
  static constexpr int32 kLicenseCheck = 2;
  static constexpr int32 kComponentNonDiscardable = 8;
  static constexpr int32 kUnicode = 16;

  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, vendor) == 0);
static_assert(offsetof(PFactoryInfo, url) == 64);
static_assert(offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

inline constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";

struct PClassInfo {
  static constexpr int32 kManyInstances = vst3::kManyInstances;

  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cid) == 0);
static_assert(offsetof(PClassInfo, cardinality) == 16);
static_assert(offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

// Class flags of PClassInfo2 and PClassInfoW.
inline constexpr uint32 kDistributable = 1;
inline constexpr uint32 kSimpleModeSupported = 2;

struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cid) == 0);
static_assert(offsetof(PClassInfo2, cardinality) == 16);
static_assert(offsetof(PClassInfo2, category) == 20);
static_assert(offsetof(PClassInfo2, name) == 52);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);
static_assert(offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, cid) == 0);
static_assert(offsetof(PClassInfoW, cardinality) == 16);
static_assert(offsetof(PClassInfoW, category) == 20);
static_assert(offsetof(PClassInfoW, name) == 52);
static_assert(offsetof(PClassInfoW, classFlags) == 180);
static_assert(offsetof(PClassInfoW, subCategories) == 184);
static_assert(offsetof(PClassInfoW, vendor) == 312);
static_assert(offsetof(PClassInfoW, version) == 440);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

// ---- IPluginFactory, IPluginFactory2, IPluginFactory3 ----

struct IPluginFactoryVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
  int32 (*countClasses)(void* self);
  tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
  tresult (*createInstance)(void* self, const char* cid, const char* iid, void** obj);
};
static_assert(sizeof(IPluginFactoryVtbl) == 7 * 8);
static_assert(offsetof(IPluginFactoryVtbl, queryInterface) == 0 * 8);
static_assert(offsetof(IPluginFactoryVtbl, addRef) == 1 * 8);
static_assert(offsetof(IPluginFactoryVtbl, release) == 2 * 8);
static_assert(offsetof(IPluginFactoryVtbl, getFactoryInfo) == 3 * 8);
static_assert(offsetof(IPluginFactoryVtbl, countClasses) == 4 * 8);
static_assert(offsetof(IPluginFactoryVtbl, getClassInfo) == 5 * 8);
static_assert(offsetof(IPluginFactoryVtbl, createInstance) == 6 * 8);

struct IPluginFactory {
  const IPluginFactoryVtbl* vtbl;
};

inline constexpr Uid kIPluginFactoryIid = MakeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid kIPluginFactory2Iid = MakeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid kIPluginFactory3Iid = MakeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

// Each factory table starts with the one before it, so one table can serve all three ids.
struct IPluginFactory2Vtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
  int32 (*countClasses)(void* self);
  tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
  tresult (*createInstance)(void* self, const char* cid, const char* iid, void** obj);
  tresult (*getClassInfo2)(void* self, int32 index, PClassInfo2* info);
};
static_assert(sizeof(IPluginFactory2Vtbl) == 8 * 8);
static_assert(offsetof(IPluginFactory2Vtbl, createInstance) == 6 * 8);
static_assert(offsetof(IPluginFactory2Vtbl, getClassInfo2) == 7 * 8);

struct IPluginFactory2 {
  const IPluginFactory2Vtbl* vtbl;
};

struct IPluginFactory3Vtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
  int32 (*countClasses)(void* self);
  tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
  tresult (*createInstance)(void* self, const char* cid, const char* iid, void** obj);
  tresult (*getClassInfo2)(void* self, int32 index, PClassInfo2* info);
  tresult (*getClassInfoUnicode)(void* self, int32 index, PClassInfoW* info);
  tresult (*setHostContext)(void* self, FUnknown* context);
};
static_assert(sizeof(IPluginFactory3Vtbl) == 10 * 8);
static_assert(offsetof(IPluginFactory3Vtbl, createInstance) == 6 * 8);
static_assert(offsetof(IPluginFactory3Vtbl, getClassInfo2) == 7 * 8);
static_assert(offsetof(IPluginFactory3Vtbl, getClassInfoUnicode) == 8 * 8);
static_assert(offsetof(IPluginFactory3Vtbl, setHostContext) == 9 * 8);

struct IPluginFactory3 {
  const IPluginFactory3Vtbl* vtbl;
};

// The interface version these definitions follow, as PClassInfo2/PClassInfoW.sdkVersion gives it.
// From 3.7 on a class's audio processor must answer IProcessContextRequirements.
inline constexpr const char* kVstVersionString = "VST 3.7.14";

}  // namespace tessel::vst3

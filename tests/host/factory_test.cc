// The built module through its exports and the factory's method table, as a host sees it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "check_reports.h"
#include "fixture.h"
#include "host.h"

namespace testhost {
namespace {

// What hosts store and show of each class. The ids are permanent: MD5 of "org.orrinproject." +
// the edition's ID, version and variant bits set; a change here breaks every saved session.
struct expectedClass {
  const char* name;
  const char* cid;
  const char* subCategories;
  const char* vendor;
  const char* version;
  const char* sdkVersion;
  vst3::uint32 classFlags;
};
constexpr std::array<expectedClass, 3> kClasses = {{
    {"Quillon", "27953FA620B342428965E2A6ED56434D", "Fx|Mastering|Stereo", "Orrin Project",
     QUILLON_VERSION, "VST 3.7.14", 0},
    {"Quillon (IIR Win32)", "2E98086A5DBB457BAE295E779B1C5126", "Fx|Mastering|Stereo",
     "Orrin Project", QUILLON_VERSION, "VST 3.7.14", 0},
    {"Quillon (FIR)", "B1B53904F3DE40A5951B032CE191CB46", "Fx|Mastering|Stereo", "Orrin Project",
     QUILLON_VERSION, "VST 3.7.14", 0},
}};

// A pointer value no call should leave behind.
void* const kGarbage = reinterpret_cast<void*>(0x1);

bool allBytesAre(const void* p, size_t n, unsigned char v) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != v) return false;
  }
  return true;
}

// A whole record as hex, so a comparison shows every byte, text tails included.
template <class Record>
std::string recordHex(const Record& r) {
  static const char digits[] = "0123456789ABCDEF";
  const auto* b = reinterpret_cast<const unsigned char*>(&r);
  std::string out;
  for (size_t i = 0; i < sizeof r; ++i) {
    out += digits[b[i] >> 4];
    out += digits[b[i] & 15];
  }
  return out;
}

void putText(char* field, const char* text) {
  std::memcpy(field, text, std::strlen(text));
}
void putText(vst3::char16* field, const char* ascii) {
  for (size_t i = 0; ascii[i]; ++i) field[i] = static_cast<vst3::char16>(ascii[i]);
}
void putCid(char* cid, const char* hex) {
  for (int i = 0; i < 16; ++i) {
    cid[i] = static_cast<char>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
  }
}

// The records a class must give, built from the table alone: zero everywhere but in the texts.
template <class Record>
Record expectedHead(const expectedClass& c) {
  Record r{};
  putCid(r.cid, c.cid);
  r.cardinality = vst3::kManyInstances;
  putText(r.category, "Audio Module Class");
  putText(r.name, c.name);
  return r;
}
template <class Record>
Record expectedRecord(const expectedClass& c) {
  Record r = expectedHead<Record>(c);
  r.classFlags = c.classFlags;
  putText(r.subCategories, c.subCategories);
  putText(r.vendor, c.vendor);
  putText(r.version, c.version);
  putText(r.sdkVersion, c.sdkVersion);
  return r;
}

// A host context that counts its references; the factory must leave the count as it found it.
struct countingContext {
  static vst3::tresult queryInterface(void* self, const char*, void** obj) {
    *obj = self;
    ++static_cast<countingContext*>(self)->refs;
    return vst3::kResultOk;
  }
  static vst3::uint32 addRef(void* self) { return ++static_cast<countingContext*>(self)->refs; }
  static vst3::uint32 release(void* self) { return --static_cast<countingContext*>(self)->refs; }
  static constexpr vst3::FUnknownVtbl vtbl{&queryInterface, &addRef, &release};

  vst3::FUnknown base{&vtbl};
  vst3::uint32 refs = 1;
};

class FactoryTest : public ModuleFixture {
 protected:
  // Class 0's identifier as the factory reports it.
  std::array<char, 16> firstCid() {
    vst3::PClassInfo info;
    EXPECT_EQ(factory_->vtbl->getClassInfo(factory_.get(), 0, &info), vst3::kResultOk);
    std::array<char, 16> cid;
    std::memcpy(cid.data(), info.cid, 16);
    return cid;
  }
};

TEST_F(FactoryTest, GetPluginFactorySharesOneObjectUntilItsLastRelease) {
  vst3::IPluginFactory* f = factory_.get();
  EXPECT_EQ(RefCount(f), 1u);
  vst3::IPluginFactory* second = module_->GetPluginFactory();
  EXPECT_EQ(second, f);
  EXPECT_EQ(RefCount(f), 2u);
  EXPECT_EQ(second->vtbl->release(second), 1u);
  EXPECT_EQ(factory_.release()->vtbl->release(f), 0u);

  // The current factory is gone: the next call makes a fresh one with a single reference.
  Ref<vst3::IPluginFactory> fresh(module_->GetPluginFactory());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(RefCount(fresh.get()), 1u);
  EXPECT_EQ(fresh->vtbl->countClasses(fresh.get()), 3);
}

// One object answers FUnknown and the three factory ids, since each table extends the one before.
TEST_F(FactoryTest, QueryInterfaceAnswersTheThreeFactoryIds) {
  vst3::IPluginFactory* f = factory_.get();
  for (const vst3::Uid& iid : {vst3::kFUnknownIid, vst3::kIPluginFactoryIid,
                               vst3::kIPluginFactory2Iid, vst3::kIPluginFactory3Iid}) {
    void* obj = kGarbage;
    ASSERT_EQ(f->vtbl->queryInterface(f, iid.bytes, &obj), vst3::kResultOk);
    EXPECT_EQ(obj, f);
    EXPECT_EQ(RefCount(f), 2u);
    f->vtbl->release(f);
  }
  for (const vst3::Uid& iid : {vst3::kIComponentIid, vst3::kIPluginBaseIid, vst3::kIRunLoopIid}) {
    void* obj = kGarbage;
    EXPECT_EQ(f->vtbl->queryInterface(f, iid.bytes, &obj), vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  EXPECT_EQ(RefCount(f), 1u);
}

TEST_F(FactoryTest, QueryInterfaceFindsTheIdAtAnUnalignedAddress) {
  char buffer[17];
  std::memcpy(buffer + 1, vst3::kIPluginFactoryIid.bytes, 16);
  void* obj = nullptr;
  ASSERT_EQ(factory_->vtbl->queryInterface(factory_.get(), buffer + 1, &obj), vst3::kResultOk);
  EXPECT_EQ(obj, factory_.get());
  factory_->vtbl->release(factory_.get());
}

// The factory record and every class's PClassInfo, byte for byte as hosts have stored them since
// the first release.
TEST_F(FactoryTest, TheFactoryAndClassRecordsStayByteForByte) {
  vst3::PFactoryInfo info;
  std::memset(&info, 0xAA, sizeof info);
  ASSERT_EQ(factory_->vtbl->getFactoryInfo(factory_.get(), &info), vst3::kResultOk);
  vst3::PFactoryInfo wantInfo{};
  putText(wantInfo.vendor, "Orrin Project");
  wantInfo.flags = vst3::PFactoryInfo::kUnicode;
  EXPECT_EQ(recordHex(info), recordHex(wantInfo));

  ASSERT_EQ(factory_->vtbl->countClasses(factory_.get()), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kClasses[i].name);
    vst3::PClassInfo cls;
    std::memset(&cls, 0xAA, sizeof cls);
    ASSERT_EQ(factory_->vtbl->getClassInfo(factory_.get(), i, &cls), vst3::kResultOk);
    EXPECT_EQ(HexId(cls.cid), kClasses[i].cid);
    EXPECT_EQ(recordHex(cls), recordHex(expectedHead<vst3::PClassInfo>(kClasses[i])));
  }
}

// PClassInfo2 and PClassInfoW: the same identity, and the category, vendor and versions hosts
// file and show the classes by. Every byte outside the texts is zero.
TEST_F(FactoryTest, EveryClassDescribesItselfInTheRecords2AndW) {
  auto* f3 = reinterpret_cast<vst3::IPluginFactory3*>(factory_.get());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kClasses[i].name);
    vst3::PClassInfo2 info2;
    std::memset(&info2, 0xAA, sizeof info2);
    ASSERT_EQ(f3->vtbl->getClassInfo2(f3, i, &info2), vst3::kResultOk);
    EXPECT_EQ(recordHex(info2), recordHex(expectedRecord<vst3::PClassInfo2>(kClasses[i])));

    vst3::PClassInfoW infoW;
    std::memset(&infoW, 0xAA, sizeof infoW);
    ASSERT_EQ(f3->vtbl->getClassInfoUnicode(f3, i, &infoW), vst3::kResultOk);
    EXPECT_EQ(recordHex(infoW), recordHex(expectedRecord<vst3::PClassInfoW>(kClasses[i])));

    // A host reading the new record's prefix finds the old record.
    vst3::PClassInfo cls{};
    ASSERT_EQ(f3->vtbl->getClassInfo(f3, i, &cls), vst3::kResultOk);
    EXPECT_EQ(std::memcmp(&info2, &cls, sizeof cls), 0);
  }
  for (vst3::int32 index : {3, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(index);
    vst3::PClassInfo2 info2;
    std::memset(&info2, 0xAA, sizeof info2);
    EXPECT_EQ(f3->vtbl->getClassInfo2(f3, index, &info2), vst3::kResultFalse);
    EXPECT_TRUE(allBytesAre(&info2, sizeof info2, 0));
    vst3::PClassInfoW infoW;
    std::memset(&infoW, 0xAA, sizeof infoW);
    EXPECT_EQ(f3->vtbl->getClassInfoUnicode(f3, index, &infoW), vst3::kResultFalse);
    EXPECT_TRUE(allBytesAre(&infoW, sizeof infoW, 0));
  }
}

// The host context is borrowed for the call, as the component's initialize borrows its own.
TEST_F(FactoryTest, SetHostContextKeepsNoReference) {
  auto* f3 = reinterpret_cast<vst3::IPluginFactory3*>(factory_.get());
  countingContext ctx;
  EXPECT_EQ(f3->vtbl->setHostContext(f3, &ctx.base), vst3::kResultOk);
  EXPECT_EQ(ctx.refs, 1u);
  EXPECT_EQ(f3->vtbl->setHostContext(f3, &ctx.base), vst3::kResultOk);
  EXPECT_EQ(f3->vtbl->setHostContext(f3, nullptr), vst3::kResultOk);
  EXPECT_EQ(ctx.refs, 1u);
  // Classes and instances are unchanged by it.
  EXPECT_EQ(f3->vtbl->countClasses(f3), 3);
  void* obj = nullptr;
  std::array<char, 16> cid = firstCid();
  ASSERT_EQ(f3->vtbl->createInstance(f3, cid.data(), vst3::kIComponentIid.bytes, &obj),
            vst3::kResultOk);
  Ref<vst3::IComponent> component(static_cast<vst3::IComponent*>(obj));
  factory_.reset();
  EXPECT_EQ(ctx.refs, 1u);
}

TEST_F(FactoryTest, GetClassInfoOutsideTheListFailsAndLeavesTheRecordZero) {
  for (vst3::int32 index : {3, 4, -1, 0x7FFFFFFF, static_cast<vst3::int32>(0x80000000u)}) {
    SCOPED_TRACE(index);
    vst3::PClassInfo info;
    std::memset(&info, 0xAA, sizeof info);
    EXPECT_EQ(factory_->vtbl->getClassInfo(factory_.get(), index, &info), vst3::kResultFalse);
    EXPECT_TRUE(allBytesAre(&info, sizeof info, 0));
  }
}

TEST_F(FactoryTest, CreateInstanceOfAnUnknownClassGivesNoInterface) {
  std::array<char, 16> cid = firstCid();
  cid[15] ^= 1;
  void* obj = kGarbage;
  EXPECT_EQ(
      factory_->vtbl->createInstance(factory_.get(), cid.data(), vst3::kIComponentIid.bytes, &obj),
      vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(FactoryTest, CreateInstanceAskedForAPlugViewGivesNoInterface) {
  const std::array<char, 16> cid = firstCid();
  void* obj = kGarbage;
  EXPECT_EQ(
      factory_->vtbl->createInstance(factory_.get(), cid.data(), vst3::kIPlugViewIid.bytes, &obj),
      vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(FactoryTest, NullArgumentsGetAResultCodeEverywhere) {
  vst3::IPluginFactory* f = factory_.get();
  const std::array<char, 16> cid = firstCid();
  const char* iid = vst3::kIComponentIid.bytes;
  void* obj = kGarbage;

  EXPECT_TRUE(testsupport::reportedAsMisuse([&] {
    EXPECT_EQ(f->vtbl->queryInterface(f, nullptr, &obj), vst3::kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(f->vtbl->queryInterface(f, vst3::kIPluginFactoryIid.bytes, nullptr),
              vst3::kInvalidArgument);
    EXPECT_EQ(f->vtbl->queryInterface(f, nullptr, nullptr), vst3::kInvalidArgument);

    EXPECT_EQ(f->vtbl->getFactoryInfo(f, nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(f->vtbl->getClassInfo(f, 0, nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(f->vtbl->getClassInfo(f, 3, nullptr), vst3::kInvalidArgument);
    auto* f3 = reinterpret_cast<vst3::IPluginFactory3*>(f);
    EXPECT_EQ(f3->vtbl->getClassInfo2(f3, 0, nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(f3->vtbl->getClassInfoUnicode(f3, 0, nullptr), vst3::kInvalidArgument);

    obj = kGarbage;
    EXPECT_EQ(f->vtbl->createInstance(f, nullptr, iid, &obj), vst3::kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    obj = kGarbage;
    EXPECT_EQ(f->vtbl->createInstance(f, cid.data(), nullptr, &obj), vst3::kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(f->vtbl->createInstance(f, cid.data(), iid, nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(f->vtbl->createInstance(f, nullptr, nullptr, nullptr), vst3::kInvalidArgument);
  }));

  EXPECT_EQ(RefCount(f), 1u);
}

TEST_F(FactoryTest, ModuleEntryAndExitMayRepeatAndLeaveTheFactoryAlone) {
  EXPECT_TRUE(module_->Entry());
  EXPECT_TRUE(module_->Entry());
  EXPECT_TRUE(module_->Exit());
  EXPECT_TRUE(module_->Exit());
  EXPECT_TRUE(module_->Exit());  // the pair from Load
  EXPECT_EQ(RefCount(factory_.get()), 1u);
  EXPECT_EQ(factory_->vtbl->countClasses(factory_.get()), 3);
}

}  // namespace
}  // namespace testhost

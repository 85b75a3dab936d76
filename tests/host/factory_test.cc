// The built module through its exports and the factory's method table, as a host sees it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "check_reports.h"
#include "fixture.h"
#include "host.h"

namespace testhost {
namespace {

// The permanent class ids: MD5 of "org.orrinproject." + the edition's ID, version and variant
// bits set. Hosts store them in projects, so a change here breaks every saved session.
struct expectedClass {
  const char* name;
  const char* cid;
};
constexpr std::array<expectedClass, 3> kClasses = {{
    {"Quillon", "27953FA620B342428965E2A6ED56434D"},
    {"Quillon (IIR Win32)", "2E98086A5DBB457BAE295E779B1C5126"},
    {"Quillon (FIR)", "B1B53904F3DE40A5951B032CE191CB46"},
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

TEST_F(FactoryTest, QueryInterfaceAnswersOnlyFUnknownAndIPluginFactory) {
  vst3::IPluginFactory* f = factory_.get();
  for (const vst3::Uid& iid : {vst3::kFUnknownIid, vst3::kIPluginFactoryIid}) {
    void* obj = kGarbage;
    ASSERT_EQ(f->vtbl->queryInterface(f, iid.bytes, &obj), vst3::kResultOk);
    EXPECT_EQ(obj, f);
    EXPECT_EQ(RefCount(f), 2u);
    f->vtbl->release(f);
  }
  for (const vst3::Uid& iid :
       {vst3::kIPluginFactory2Iid, vst3::kIPluginFactory3Iid, vst3::kIComponentIid}) {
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

TEST_F(FactoryTest, FactoryInfoIsTheVendorsWithUnicodeFlag) {
  vst3::PFactoryInfo info;
  std::memset(&info, 0xAA, sizeof info);
  ASSERT_EQ(factory_->vtbl->getFactoryInfo(factory_.get(), &info), vst3::kResultOk);
  EXPECT_EQ(FieldText(info.vendor, sizeof info.vendor), "Orrin Project");
  EXPECT_TRUE(allBytesAre(info.vendor + 13, sizeof info.vendor - 13, 0));
  EXPECT_TRUE(allBytesAre(info.url, sizeof info.url, 0));
  EXPECT_TRUE(allBytesAre(info.email, sizeof info.email, 0));
  EXPECT_EQ(info.flags, vst3::PFactoryInfo::kUnicode);
}

TEST_F(FactoryTest, ListsTheThreeEditionsWithTheirPermanentIds) {
  ASSERT_EQ(factory_->vtbl->countClasses(factory_.get()), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kClasses[i].name);
    vst3::PClassInfo info;
    std::memset(&info, 0xAA, sizeof info);
    ASSERT_EQ(factory_->vtbl->getClassInfo(factory_.get(), i, &info), vst3::kResultOk);
    EXPECT_EQ(HexId(info.cid), kClasses[i].cid);
    EXPECT_EQ(info.cardinality, vst3::kManyInstances);
    EXPECT_EQ(FieldText(info.category, sizeof info.category), "Audio Module Class");
    EXPECT_TRUE(allBytesAre(info.category + 18, sizeof info.category - 18, 0));
    const size_t n = std::strlen(kClasses[i].name);
    EXPECT_EQ(FieldText(info.name, sizeof info.name), kClasses[i].name);
    EXPECT_TRUE(allBytesAre(info.name + n, sizeof info.name - n, 0));
  }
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

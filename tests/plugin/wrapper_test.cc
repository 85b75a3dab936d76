// The factory's flat callbacks over a registered class list and vendor record.
#include "plugin/wrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/plugin.h"
#include "framework/processor.h"
#include "named_plugin.h"

namespace tessel::plugin {
namespace {

namespace vst3 = tessel::vst3;

using testing::namedPlugin;

bool allZero(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST(CoreFactoryInfoTest, CopiesTheVendorRecordWithUnicodeFlag) {
  SetFactoryInfo(
      {"Vendor", "https://vendor.example/" + std::string(300, 'u'), "me@vendor.example"});
  vst3::PFactoryInfo info;
  std::memset(&info, 0x55, sizeof info);
  CoreGetFactoryInfo(info.vendor, info.url, info.email, &info.flags);
  EXPECT_STREQ(info.vendor, "Vendor");
  EXPECT_TRUE(allZero(info.vendor + 6, sizeof info.vendor - 6));
  EXPECT_EQ(std::strlen(info.url), sizeof info.url - 1);  // cut to the field
  EXPECT_STREQ(info.email, "me@vendor.example");
  EXPECT_EQ(info.flags, 16);

  // Null fields are skipped.
  std::memset(&info, 0x55, sizeof info);
  CoreGetFactoryInfo(nullptr, info.url, nullptr, nullptr);
  EXPECT_EQ(static_cast<unsigned char>(info.vendor[0]), 0x55);
  EXPECT_EQ(static_cast<unsigned char>(info.email[0]), 0x55);
  EXPECT_EQ(info.flags, 0x55555555);
  EXPECT_EQ(std::strlen(info.url), sizeof info.url - 1);
}

TEST(CoreClassesTest, ReportRegisteredClassesAndRefuseOtherIndices) {
  // Names are cut to the 64-byte field (the cutting rule itself is copyStringToChar8's).
  ASSERT_FALSE(RegisterClasses({std::make_shared<namedPlugin>("one", "One"),
                                std::make_shared<namedPlugin>("long", std::string(70, 'n'))}));
  ASSERT_EQ(CoreCountClasses(), 2);

  struct nameCase {
    vst3::int32 index;
    const char* id;
    std::string name;
  };
  const nameCase cases[] = {{0, "one", "One"}, {1, "long", std::string(63, 'n')}};
  for (const nameCase& c : cases) {
    SCOPED_TRACE(c.index);
    vst3::PClassInfo info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(CoreGetClassInfo(c.index, info.cid, &info.cardinality, info.category, info.name),
              vst3::kResultOk);
    Info forId;
    forId.ID = c.id;
    EXPECT_EQ(std::memcmp(info.cid, generateDeterministicUID(forId).data(), 16), 0);
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_EQ(std::string(info.name), c.name);
    EXPECT_TRUE(allZero(info.name + c.name.size(), sizeof info.name - c.name.size()));
  }

  for (vst3::int32 index : {-1, 2, 1000}) {
    vst3::PClassInfo info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(CoreGetClassInfo(index, info.cid, &info.cardinality, info.category, info.name),
              vst3::kResultFalse);
    EXPECT_TRUE(allZero(reinterpret_cast<const char*>(&info), sizeof info));
  }
}

TEST(CoreCreateInstanceTest, GivesNoHandleForNullAndUnknownClasses) {
  ASSERT_FALSE(RegisterClasses({std::make_shared<namedPlugin>("one", "One")}));
  EXPECT_EQ(CoreCreateInstance(nullptr), 0u);
  char unknown[16] = {};
  EXPECT_EQ(CoreCreateInstance(unknown), 0u);
}

}  // namespace
}  // namespace tessel::plugin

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

// Takes a plain byte range, so it serves for the rest of a text field and, through a cast, for a
// whole record. An empty range counts as zero.
bool allZero(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST(CoreFactoryInfoTest, CopiesTheVendorRecordWithUnicodeFlag) {
  // The URL is far longer than its field, to show how a text that does not fit is cut.
  SetFactoryInfo(
      {"Vendor", "https://vendor.example/" + std::string(300, 'u'), "me@vendor.example"});
  vst3::PFactoryInfo info;
  // The record is filled with a pattern first. Bytes the call leaves alone keep 0x55, so they can
  // be told from bytes it sets to zero.
  std::memset(&info, 0x55, sizeof info);
  CoreGetFactoryInfo(info.vendor, info.url, info.email, &info.flags);
  EXPECT_STREQ(info.vendor, "Vendor");
  // "Vendor" takes six bytes, and the whole rest of the field must be cleared, not just the one
  // byte that ends the text.
  EXPECT_TRUE(allZero(info.vendor + 6, sizeof info.vendor - 6));
  EXPECT_EQ(std::strlen(info.url), sizeof info.url - 1);  // cut to the field
  EXPECT_STREQ(info.email, "me@vendor.example");
  // 16 is the factory flag that VST 3 uses for Unicode support.
  EXPECT_EQ(info.flags, 16);

  // Null fields are skipped.
  std::memset(&info, 0x55, sizeof info);
  CoreGetFactoryInfo(nullptr, info.url, nullptr, nullptr);
  EXPECT_EQ(static_cast<unsigned char>(info.vendor[0]), 0x55);
  EXPECT_EQ(static_cast<unsigned char>(info.email[0]), 0x55);
  // All four bytes of the flags still hold the pattern, so nothing was written there.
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
  // The second name has 70 characters and comes back with 63, because the last of the 64 bytes is
  // kept for the closing zero.
  const nameCase cases[] = {{0, "one", "One"}, {1, "long", std::string(63, 'n')}};
  for (const nameCase& c : cases) {
    SCOPED_TRACE(c.index);
    vst3::PClassInfo info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(CoreGetClassInfo(c.index, info.cid, &info.cardinality, info.category, info.name),
              vst3::kResultOk);
    EXPECT_EQ(std::memcmp(info.cid, testsupport::generateDeterministicUID(c.id).data(), 16), 0);
    // This is the VST 3 value for a class that may be created any number of times.
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_EQ(std::string(info.name), c.name);
    EXPECT_TRUE(allZero(info.name + c.name.size(), sizeof info.name - c.name.size()));
  }

  // Two classes are registered, so 0 and 1 are valid. The cases are an index below the range, the
  // first one past its end, and one far outside.
  for (vst3::int32 index : {-1, 2, 1000}) {
    vst3::PClassInfo info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(CoreGetClassInfo(index, info.cid, &info.cardinality, info.category, info.name),
              vst3::kResultFalse);
    // The record was cleared before the call and must still be all zero, so a refused index leaves
    // no half-filled description behind.
    EXPECT_TRUE(allZero(reinterpret_cast<const char*>(&info), sizeof info));
  }
}

// The units of a UTF-16 field before its zero.
std::u16string units(const vst3::char16* field, size_t width) {
  // The count stops at the field's width, so a field without a closing zero gives all its units
  // and is not read past its end.
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  return std::u16string(field, n);
}

TEST(CoreClassesTest, Records2AndUnicodeCarryTheWholeDescription) {
  Info full;
  full.ID = "full";
  full.CID = testsupport::generateDeterministicUID("full");
  // Five characters that need seven bytes in UTF-8 but only five units in UTF-16, so a conversion
  // that worked byte by byte would show in the wide name.
  full.Name = "Gr\u00f6\u00dfe";
  full.Version = "2.3.4";
  full.Vendor = "Vendor";
  full.Category = "Fx|Delay";
  // Each text one character past its field: a four-byte character that cannot fit whole.
  Info cut;
  cut.ID = "cut";
  cut.CID = testsupport::generateDeterministicUID("cut");
  // The field has room for 63 bytes and the closing zero. After 62 letters one byte is left, and
  // the last character needs four, so it is dropped whole. In UTF-16 it needs two units where one
  // is free, so the wide name ends after 62 letters as well.
  cut.Name = std::string(62, 'n') + "\U0001F600";
  cut.Vendor = std::string(64, 'v');
  cut.Category = std::string(128, 'c');
  ASSERT_FALSE(
      RegisterClasses({std::make_shared<namedPlugin>(full), std::make_shared<namedPlugin>(cut)}));

  struct recordCase {
    vst3::int32 index;
    const Info& info;
    std::string name, vendor, category;  // as the UTF-8 fields hold them
    std::u16string nameW, vendorW;
  };
  // The expected texts are given separately for the UTF-8 and the UTF-16 fields, since the limits
  // count bytes in one and units in the other. The plain letters give equal lengths in both: 64
  // become 63 for the vendor, and 128 become 127 for the category.
  const recordCase cases[] = {
      {0, full, full.Name, "Vendor", "Fx|Delay", u"Gr\u00f6\u00dfe", u"Vendor"},
      {1, cut, std::string(62, 'n'), std::string(63, 'v'), std::string(127, 'c'),
       std::u16string(62, u'n'), std::u16string(63, u'v')},
  };
  for (const recordCase& c : cases) {
    SCOPED_TRACE(c.index);
    vst3::PClassInfo2 info2{};
    ASSERT_EQ(CoreGetClassInfo2(c.index, &info2), vst3::kResultOk);
    EXPECT_EQ(std::memcmp(info2.cid, c.info.CID.data(), 16), 0);
    EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info2.category, "Audio Module Class");
    EXPECT_EQ(std::string(info2.name), c.name);
    EXPECT_EQ(info2.classFlags, 0u);
    EXPECT_EQ(std::string(info2.subCategories), c.category);
    EXPECT_EQ(std::string(info2.vendor), c.vendor);
    // The second class sets no version, so this row also covers an empty text.
    EXPECT_EQ(std::string(info2.version), c.info.Version);
    EXPECT_STREQ(info2.sdkVersion, "VST 3.7.14");

    vst3::PClassInfoW infoW{};
    ASSERT_EQ(CoreGetClassInfoUnicode(c.index, &infoW), vst3::kResultOk);
    EXPECT_EQ(std::memcmp(infoW.cid, c.info.CID.data(), 16), 0);
    EXPECT_EQ(infoW.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(infoW.category, "Audio Module Class");
    EXPECT_EQ(units(infoW.name, 64), c.nameW);
    EXPECT_EQ(infoW.classFlags, 0u);
    EXPECT_EQ(std::string(infoW.subCategories), c.category);
    EXPECT_EQ(units(infoW.vendor, 64), c.vendorW);
    // Copying byte by byte into UTF-16 is right here only because the versions are plain ASCII.
    EXPECT_EQ(units(infoW.version, 64),
              std::u16string(c.info.Version.begin(), c.info.Version.end()));
    EXPECT_EQ(units(infoW.sdkVersion, 64), u"VST 3.7.14");
  }

  for (vst3::int32 index : {-1, 2}) {
    vst3::PClassInfo2 info2{};
    vst3::PClassInfoW infoW{};
    EXPECT_EQ(CoreGetClassInfo2(index, &info2), vst3::kResultFalse);
    EXPECT_EQ(CoreGetClassInfoUnicode(index, &infoW), vst3::kResultFalse);
    EXPECT_TRUE(allZero(reinterpret_cast<const char*>(&info2), sizeof info2));
    EXPECT_TRUE(allZero(reinterpret_cast<const char*>(&infoW), sizeof infoW));
  }
  // The index is valid here, so the missing record is what is reported, and with another code than
  // the kResultFalse for a wrong index.
  EXPECT_EQ(CoreGetClassInfo2(0, nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(CoreGetClassInfoUnicode(0, nullptr), vst3::kInvalidArgument);
}

TEST(CoreCreateInstanceTest, GivesNoHandleForNullAndUnknownClasses) {
  // One class is registered, so the refusals below do not come from an empty list.
  ASSERT_FALSE(RegisterClasses({std::make_shared<namedPlugin>("one", "One")}));
  EXPECT_EQ(CoreCreateInstance(nullptr), 0u);
  // As long as a real identifier, sixteen bytes, but not the one of the registered class. The
  // answer 0 means that there is no handle.
  char unknown[16] = {};
  EXPECT_EQ(CoreCreateInstance(unknown), 0u);
}

}  // namespace
}  // namespace tessel::plugin

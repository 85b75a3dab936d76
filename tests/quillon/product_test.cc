// Quillon's editions and the product the module registers.
#include "quillon/product.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "class_id.h"
#include "framework/plugin.h"

namespace quillon {
namespace {

TEST(ProductTest, DescribesTheThreeEditionsInOrder) {
  const tessel::plugin::Product product = NewProduct();
  EXPECT_EQ(product.Name, "Quillon");
  EXPECT_EQ(product.Factory, (tessel::plugin::FactoryInfo{"Orrin Project", "", ""}));
  ASSERT_EQ(product.Classes.size(), 3u);

  struct editionCase {
    const char* id;
    const char* name;
  };
  const editionCase cases[] = {
      {"org.orrinproject.quillon", "Quillon"},
      {"org.orrinproject.quillon.iir-win32", "Quillon (IIR Win32)"},
      {"org.orrinproject.quillon.fir", "Quillon (FIR)"},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto* e = dynamic_cast<const edition*>(product.Classes[i].get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Value(), i);
    const tessel::plugin::Info info = e->GetInfo();
    EXPECT_EQ(info.ID, cases[i].id);
    EXPECT_EQ(info.Name, cases[i].name);
    EXPECT_EQ(info.Version, QUILLON_VERSION);
    EXPECT_EQ(info.Vendor, "Orrin Project");
    EXPECT_EQ(info.Category, "Fx|Mastering|Stereo");
  }
}

// The module carries its class identifiers as constants; they must stay the digests hosts have
// stored: MD5 of the ID with the version-4 and variant bits set.
TEST(ProductTest, TheConstantClassIdentifiersAreTheDigestsOfTheIDs) {
  // The rule itself, on the digest every MD5 knows: MD5("abc") = 900150983cd24fb0 d6963f7d28e17f72;
  // byte 6 keeps 0x4f, byte 8 becomes 0x96.
  const tessel::plugin::ClassID abc = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                       0x96, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  ASSERT_EQ(testsupport::generateDeterministicUID("abc"), abc);

  for (int i = 0; i < 3; ++i) {
    const tessel::plugin::Info info = edition(i).GetInfo();
    SCOPED_TRACE(info.ID);
    EXPECT_EQ(info.CID, testsupport::generateDeterministicUID(info.ID));
    EXPECT_EQ(info.CID[6] & 0xF0, 0x40);
    EXPECT_EQ(info.CID[8] & 0xC0, 0x80);
  }
}

TEST(ProductTest, AnEditionOutsideZeroToTwoIsAProgrammingError) {
  EXPECT_THROW(edition(3).GetInfo(), std::out_of_range);
  EXPECT_THROW(edition(-1).GetInfo(), std::out_of_range);
}

}  // namespace
}  // namespace quillon

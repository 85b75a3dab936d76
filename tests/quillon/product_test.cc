// Quillon's editions and the product the module registers.
#include "quillon/product.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
    EXPECT_EQ(info.Version, "1.0.0");
    EXPECT_EQ(info.Vendor, "Orrin Project");
    EXPECT_EQ(info.Category, "Fx|Mastering");
  }
}

TEST(ProductTest, AnEditionOutsideZeroToTwoIsAProgrammingError) {
  EXPECT_THROW(edition(3).GetInfo(), std::out_of_range);
  EXPECT_THROW(edition(-1).GetInfo(), std::out_of_range);
}

}  // namespace
}  // namespace quillon

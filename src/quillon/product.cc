// Quillon's editions and its product description.
#include "quillon/product.h"

#include <array>
#include <string>

#include "framework/processor.h"
#include "quillon/processor.h"

namespace quillon {

namespace {

struct editionText {
  const char* id;  // after kVendorPrefix
  const char* name;
};

constexpr std::array<editionText, 3> editionTexts = {{
    {"quillon", "Quillon"},
    {"quillon.iir-win32", "Quillon (IIR Win32)"},
    {"quillon.fir", "Quillon (FIR)"},
}};

}  // namespace

std::unique_ptr<tessel::plugin::Processor> edition::CreateProcessor() {
  return newProcessor(value_);
}

tessel::plugin::Info edition::GetInfo() const {
  const editionText& text = editionTexts.at(static_cast<size_t>(value_));
  return tessel::plugin::Info{
      .ID = std::string(kVendorPrefix) + text.id,
      .Name = text.name,
      .Version = "1.0.0",
      .Vendor = "Orrin Project",
      .Category = "Fx|Mastering",
  };
}

tessel::plugin::Product NewProduct() {
  return tessel::plugin::Product{
      .Name = "Quillon",
      .Factory = {.Vendor = "Orrin Project", .URL = "", .Email = ""},
      .Classes = {std::make_shared<edition>(0), std::make_shared<edition>(1),
                  std::make_shared<edition>(2)},
  };
}

}  // namespace quillon

// Quillon's editions and its product description.
#include "quillon/product.h"

#include <array>
#include <optional>
#include <string>

#include "framework/processor.h"
#include "plugin/editor.h"
#include "quillon/editor_x11.h"
#include "quillon/processor.h"

namespace quillon {

namespace {

struct editionText {
  const char* id;  // after kVendorPrefix
  const char* name;
  // The MD5 digest of the full ID with the version-4 and variant bits set (byte 6 = 4x, byte 8 =
  // 8x to Bx), the rule the identifiers were first made by. Constants, so the module needs no
  // digest code; tests recompute them.
  tessel::plugin::ClassID cid;
};

constexpr std::array<editionText, 3> editionTexts = {{
    {"quillon",
     "Quillon",
     {0x27, 0x95, 0x3F, 0xA6, 0x20, 0xB3, 0x42, 0x42, 0x89, 0x65, 0xE2, 0xA6, 0xED, 0x56, 0x43,
      0x4D}},
    {"quillon.iir-win32",
     "Quillon (IIR Win32)",
     {0x2E, 0x98, 0x08, 0x6A, 0x5D, 0xBB, 0x45, 0x7B, 0xAE, 0x29, 0x5E, 0x77, 0x9B, 0x1C, 0x51,
      0x26}},
    {"quillon.fir",
     "Quillon (FIR)",
     {0xB1, 0xB5, 0x39, 0x04, 0xF3, 0xDE, 0x40, 0xA5, 0x95, 0x1B, 0x03, 0x2C, 0xE1, 0x91, 0xCB,
      0x46}},
}};

std::unique_ptr<tessel::plugin::EditorView> x11Editor(
    processor& proc, const tessel::plugin::EditorContext& context) {
  return newDitherX11(proc, context);
}

}  // namespace

std::unique_ptr<tessel::plugin::Processor> edition::CreateProcessor() {
  const std::optional<editionKind> kind = editionOf(value_);
  if (!kind) return nullptr;
  return std::make_unique<processor>(*kind, &x11Editor);
}

tessel::plugin::Info edition::GetInfo() const {
  const editionText& text = editionTexts.at(static_cast<size_t>(value_));
  return tessel::plugin::Info{
      .ID = std::string(kVendorPrefix) + text.id,
      .CID = text.cid,
      .Name = text.name,
      .Version = QUILLON_VERSION,
      .Vendor = "Orrin Project",
      .Category = kSubCategories,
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

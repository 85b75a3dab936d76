// Quillon's three editions as plug-in classes, and the product the module registers at load.
#pragma once

#include <memory>

#include "framework/plugin.h"

namespace quillon {

// The reverse-domain prefix of the class IDs. The class identifiers were derived from it and are
// stored in hosts' projects: never change it.
inline constexpr const char* kVendorPrefix = "org.orrinproject.";

// Where hosts file every edition: a mastering effect on stereo signals.
inline constexpr const char* kSubCategories = "Fx|Mastering|Stereo";

// Edition 0 ("Quillon"), 1 ("Quillon (IIR Win32)") or 2 ("Quillon (FIR)"): each is one class.
class edition final : public tessel::plugin::Plugin {
 public:
  explicit edition(int value) : value_(value) {}

  std::unique_ptr<tessel::plugin::Processor> CreateProcessor() override;
  // The edition's ID, constant class identifier and name; the project's version, the vendor
  // "Orrin Project" and kSubCategories. Throws std::out_of_range for a value outside 0..2, a
  // programming error.
  tessel::plugin::Info GetInfo() const override;

  int Value() const { return value_; }

 private:
  int value_;
};

// "Quillon" by "Orrin Project" (empty web and e-mail addresses) with editions 0, 1 and 2.
tessel::plugin::Product NewProduct();

}  // namespace quillon

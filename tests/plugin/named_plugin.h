// A plug-in class that is only its description, for the class-list and factory tests.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "class_id.h"
#include "framework/plugin.h"
#include "framework/processor.h"

namespace tessel::plugin::testing {

// Reports an Info with the given ID and name, the class identifier the rule gives that ID (or
// the one given), and no version, vendor or category unless set; it makes no processor.
class namedPlugin final : public Plugin {
 public:
  namedPlugin(std::string id, std::string name) {
    info_.CID = testsupport::generateDeterministicUID(id);
    info_.ID = std::move(id);
    info_.Name = std::move(name);
  }
  explicit namedPlugin(Info info) : info_(std::move(info)) {}
  std::unique_ptr<Processor> CreateProcessor() override { return nullptr; }
  Info GetInfo() const override { return info_; }

 private:
  Info info_;
};

}  // namespace tessel::plugin::testing

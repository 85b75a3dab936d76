// A plug-in class that is only its identity, for the class-list and factory tests.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "framework/plugin.h"
#include "framework/processor.h"

namespace tessel::plugin::testing {

// Reports an Info with the given ID and name; it makes no processor.
class namedPlugin final : public Plugin {
 public:
  namedPlugin(std::string id, std::string name) {
    info_.ID = std::move(id);
    info_.Name = std::move(name);
  }
  std::unique_ptr<Processor> CreateProcessor() override { return nullptr; }
  Info GetInfo() const override { return info_; }

 private:
  Info info_;
};

}  // namespace tessel::plugin::testing

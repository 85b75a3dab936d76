// A module whose start-up registration fails: a duplicate class ID, or (FAULTY_THROWS) a class
// whose description throws. It must refuse to load without taking the host down.
#include <memory>
#include <stdexcept>

#include "framework/plugin.h"
#include "framework/processor.h"

namespace {

class faultyPlugin final : public tessel::plugin::Plugin {
 public:
  std::unique_ptr<tessel::plugin::Processor> CreateProcessor() override { return nullptr; }
  tessel::plugin::Info GetInfo() const override {
#ifdef FAULTY_THROWS
    throw std::runtime_error("faulty: no description");
#else
    tessel::plugin::Info info;
    info.ID = "org.example.same";
    info.CID = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x45, 0x5A,
                0x9A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    info.Name = "Same";
    return info;
#endif
  }
};

__attribute__((constructor)) void registerFaulty() {
  tessel::plugin::MustRegister([] {
    tessel::plugin::Product product;
    product.Name = "Faulty";
    product.Factory.Vendor = "Faulty Vendor";
    product.Classes = {std::make_shared<faultyPlugin>(), std::make_shared<faultyPlugin>()};
    return product;
  });
}

}  // namespace

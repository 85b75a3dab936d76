// The factory object over a class list of fake plug-ins: what creation leaves behind when the
// new object cannot answer the interface the host asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "bridge/bridge.h"
#include "fake_processor.h"
#include "framework/plugin.h"

namespace tessel::bridge {
namespace {

namespace vst3 = tessel::vst3;
using plugin::testing::fakeLog;
using plugin::testing::fakeProcessor;

// One class whose processors all report to one log.
class fakePlugin final : public plugin::Plugin {
 public:
  explicit fakePlugin(std::shared_ptr<fakeLog> log) : log_(std::move(log)) {}
  std::unique_ptr<plugin::Processor> CreateProcessor() override {
    ++created;
    return std::make_unique<fakeProcessor>(log_);
  }
  plugin::Info GetInfo() const override {
    plugin::Info info;
    info.ID = "test.fake";
    info.CID[0] = 0x7E;
    info.Name = "Fake";
    return info;
  }
  int created = 0;

 private:
  std::shared_ptr<fakeLog> log_;
};

class FactoryObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_ = std::make_shared<fakePlugin>(log_);
    ASSERT_FALSE(plugin::RegisterClasses({plugin_}));
    factory_ = getPluginFactory();
    ASSERT_NE(factory_, nullptr);
    vst3::PClassInfo info{};
    ASSERT_EQ(factory_->vtbl->getClassInfo(factory_, 0, &info), vst3::kResultOk);
    std::memcpy(cid_, info.cid, sizeof cid_);
  }
  void TearDown() override {
    if (factory_) factory_->vtbl->release(factory_);
  }

  std::shared_ptr<fakeLog> log_ = std::make_shared<fakeLog>();
  std::shared_ptr<fakePlugin> plugin_;
  vst3::IPluginFactory* factory_ = nullptr;
  char cid_[16] = {};
};

TEST_F(FactoryObjectTest, AnUnansweredInterfaceLeavesNoInstanceBehind) {
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory_->vtbl->createInstance(factory_, cid_, vst3::kIPlugViewIid.bytes, &obj),
            vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // The instance was made and ended again by its final release.
  EXPECT_EQ(plugin_->created, 1);
  EXPECT_EQ(log_->terminations, 1);
}

TEST_F(FactoryObjectTest, InstancesOutliveTheFactory) {
  void* obj = nullptr;
  ASSERT_EQ(factory_->vtbl->createInstance(factory_, cid_, vst3::kIComponentIid.bytes, &obj),
            vst3::kResultOk);
  EXPECT_EQ(factory_->vtbl->release(factory_), 0u);
  factory_ = nullptr;
  auto* component = static_cast<vst3::IComponent*>(obj);
  EXPECT_EQ(component->vtbl->initialize(component, nullptr), vst3::kResultOk);
  EXPECT_EQ(log_->terminations, 0);
  EXPECT_EQ(component->vtbl->release(component), 0u);
  EXPECT_EQ(log_->terminations, 1);
}

}  // namespace
}  // namespace tessel::bridge

// One instance processing without pause on an audio thread while the UI thread sets its
// parameters, switches its buses, and creates and releases other instances: run in the TSan
// build, where any data race fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fixture.h"
#include "host.h"
#include "host_objects.h"

namespace testhost {
namespace {

using ConcurrentHostTest = ModuleFixture;

TEST_F(ConcurrentHostTest, ProcessingSurvivesControllerCallsBusSwitchesAndOtherInstances) {
  std::string error;
  std::unique_ptr<HostInstance> main = HostInstance::Create(factory_.get(), 0, &error);
  ASSERT_NE(main, nullptr) << error;
  ASSERT_EQ(main->Start(48000, 256), "");

  std::vector<vst3::ParamID> ids;
  vst3::IEditController* controller = main->controller;
  for (vst3::int32 i = 0; i < controller->vtbl->getParameterCount(controller); ++i) {
    vst3::ParameterInfo info{};
    ASSERT_EQ(controller->vtbl->getParameterInfo(controller, i, &info), vst3::kResultOk);
    ids.push_back(info.id);
  }
  ASSERT_FALSE(ids.empty());

  constexpr int kMinBlocks = 2000;
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<int> failures{0};
  std::thread audio([&] {
    ProcessBlock block({2}, {2}, 256);
    for (int n = 0; !stop.load(); ++n) {
      block.inputChanges.ClearPoints();
      const vst3::ParamID id = ids[static_cast<size_t>(n) % ids.size()];
      block.inputChanges.Add(id, n % 256, (n % 17) / 16.0);
      block.inputChanges.Add(id, (n * 7) % 256, (n % 5) / 4.0);
      for (size_t i = 0; i < 256; ++i) block.Input(0, i % 2)[i] = static_cast<float>(i) / 512;
      if (main->Process(block) != vst3::kResultOk) failures.fetch_add(1);
      blocks.fetch_add(1);
    }
  });

  vst3::IComponent* component = main->component;
  // The UI side keeps going until the audio thread has run its blocks beside it.
  for (int round = 0; round < 30 || blocks.load() < kMinBlocks; ++round) {
    for (size_t k = 0; k < ids.size(); ++k) {
      const double v = ((round * 13 + static_cast<int>(k) * 5) % 11) / 10.0;
      controller->vtbl->setParamNormalized(controller, ids[k], v);
      (void)controller->vtbl->getParamNormalized(controller, ids[k]);
    }
    const vst3::TBool on = round % 2 == 0 ? 0 : 1;
    component->vtbl->activateBus(component, vst3::kAudio, vst3::kInput, 0, on);
    component->vtbl->activateBus(component, vst3::kAudio, vst3::kOutput, 0, on);

    std::unique_ptr<HostInstance> other = HostInstance::Create(factory_.get(), round % 3, &error);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_EQ(other->Start(44100, 128), "");
    ProcessBlock block({2}, {2}, 128);
    EXPECT_EQ(other->Process(block), vst3::kResultOk);
    ASSERT_EQ(other->Stop(), "");
    other.reset();  // the last release ends that instance while the main one keeps processing
  }
  component->vtbl->activateBus(component, vst3::kAudio, vst3::kInput, 0, 1);
  component->vtbl->activateBus(component, vst3::kAudio, vst3::kOutput, 0, 1);
  stop = true;
  audio.join();

  EXPECT_GE(blocks.load(), kMinBlocks);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(main->Stop(), "");
}

}  // namespace
}  // namespace testhost

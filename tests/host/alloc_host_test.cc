// The process call allocates nothing and takes no lock: thousands of calls with automation,
// note events, program changes and bus switches, counted by allocation and lock interposers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "check_reports.h"
#include "fixture.h"
#include "host.h"
#include "host_objects.h"

namespace testhost {
namespace {

using testsupport::counted;

class AllocHostTest : public InstanceFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstanceFixture::SetUp());
    ASSERT_EQ(instance_->Start(48000, 512), "");
  }
};

// The counters see the module: its own allocations and locks outside the process call count.
TEST_P(AllocHostTest, TheCountersSeeTheModule) {
  MemoryStream state;
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 256, 44100};
  // Set up again while processing, which a checking build reports; the report is caught
  // outside the counted span, so the catching's own allocations do not count.
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] {
    counted c;
    ASSERT_EQ(instance_->component->vtbl->getState(instance_->component, state.stream()),
              vst3::kResultOk);
    ASSERT_EQ(instance_->processor->vtbl->setupProcessing(instance_->processor, &setup),
              vst3::kResultOk);
    EXPECT_GT(c.allocations(), 0);
    EXPECT_GT(c.locks(), 0);
  }));
}

TEST_P(AllocHostTest, ProcessAllocatesNothingAndTakesNoLock) {
  HostInstance& h = *instance_;
  std::vector<vst3::ParamID> ids;
  for (const char* title :
       {"Bit Depth", "Limit", "Dither Type", "Dither Amplitude", "Frequency", "Noiseshaper Type"}) {
    if (auto id = h.ParameterID(title)) ids.push_back(*id);
  }
  ASSERT_EQ(ids.size(), 5u);
  const std::optional<vst3::ParamID> program = h.ParameterID("Program");
  ASSERT_TRUE(program);

  ProcessBlock block({2}, {2}, 512);
  for (vst3::ParamID id : ids) block.inputChanges.Queue(id).points.reserve(64);
  block.inputChanges.Queue(*program).points.reserve(8);
  block.context.state = vst3::ProcessContext::kPlaying | vst3::ProcessContext::kTempoValid |
                        vst3::ProcessContext::kProjectTimeMusicValid;
  block.context.tempo = 120;

  const int32_t lengths[] = {512, 1, 0, 256, 511, 64, 300, -3, 17};
  int64_t allocations = 0;
  int64_t locks = 0;
  int calls = 0;
  for (int i = 0; i < 4000; ++i) {
    const int32_t n = lengths[i % std::size(lengths)];
    const int32_t span = std::max(n, 1);
    block.inputChanges.ClearPoints();
    block.inputEvents.events.clear();
    // Automation on every parameter, several points each, some at equal offsets and some
    // beyond the block.
    for (size_t p = 0; p < ids.size(); ++p) {
      const int points = 1 + (i + static_cast<int>(p)) % 4;
      for (int k = 0; k < points; ++k) {
        const int32_t offset = (i * 7 + static_cast<int>(p) * 13 + k * 29) % (span + 8);
        const double value = std::fmod(0.37 * i + 0.11 * static_cast<double>(p) + 0.07 * k, 1.0);
        block.inputChanges.Add(ids[p], offset, value);
      }
    }
    if (i % 50 == 0) {
      block.inputChanges.Add(*program, i % span, h.ToNormalized(*program, (i / 50) % 3));
    }
    for (int e = 0; e < i % 5; ++e) {
      block.inputEvents.events.push_back(EventList::NoteOn(e * 3 % span, 0, 60, 0.5f));
      block.inputEvents.events.push_back(EventList::NoteOff(e * 5 % span, 0, 60, 0.0f));
    }
    block.context.projectTimeSamples = i * 512;
    // Between blocks, on this (the host's UI) thread: bus switches, controller edits and a
    // program chosen in the controller, which the next process call applies.
    if (i % 100 == 0) {
      const vst3::TBool on = (i / 100) % 2 == 0 ? 0 : 1;
      h.component->vtbl->activateBus(h.component, vst3::kAudio, vst3::kOutput, 0, on);
      h.component->vtbl->activateBus(h.component, vst3::kAudio, vst3::kInput, 0,
                                     static_cast<vst3::TBool>(1 - on));
    }
    if (i % 37 == 0) h.SetPlain(ids[0], 8 + i % 17);
    if (i % 211 == 0) h.SetPlain(*program, (i / 211) % 3);
    block.data()->numSamples = n;
    for (int c = 0; c < 2; ++c) {
      for (int32_t s = 0; s < std::max(n, 0); ++s) {
        block.Input(0, static_cast<size_t>(c))[static_cast<size_t>(s)] =
            static_cast<float>(std::sin(0.01 * (s + i)));
      }
    }

    vst3::tresult r;
    {
      counted c;
      r = h.Process(block);
      allocations += c.allocations();
      locks += c.locks();
    }
    ASSERT_EQ(r, vst3::kResultOk) << "call " << i;
    ++calls;
  }
  EXPECT_EQ(calls, 4000);
  // The program changes reach the host later, from the instance's own thread.
  auto restarts = [&] {
    int n = 0;
    for (const auto& c : h.handler.Calls()) n += c.method == "restartComponent";
    return n;
  };
  for (int i = 0; i < 400 && restarts() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(restarts(), 0) << "program changes told to the host";
  EXPECT_EQ(allocations, 0) << "heap operations inside process";
  EXPECT_EQ(locks, 0) << "locks taken inside process";
}

INSTANTIATE_TEST_SUITE_P(Classes, AllocHostTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Class" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace testhost

// The LV2 run allocates nothing and takes no lock: thousands of runs of every length, with the
// control ports moving, hostile values among them, counted by the allocation and lock
// interposers of tests/support.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "lv2_host.h"

namespace {

using testsupport::counted;

constexpr const char* kURIs[] = {"urn:orrinproject:quillon", "urn:orrinproject:quillon-iir-win32",
                                 "urn:orrinproject:quillon-fir"};

class LV2AllocTest : public ::testing::TestWithParam<int> {
 protected:
  lv2host::World world_;
};

// The counters see the module: making an instance allocates.
TEST_P(LV2AllocTest, TheCountersSeeTheModule) {
  counted c;
  std::unique_ptr<lv2host::Instance> in =
      lv2host::Instance::Create(world_, kURIs[GetParam()], 48000, 64);
  ASSERT_NE(in, nullptr);
  EXPECT_GT(c.allocations(), 0);
}

TEST_P(LV2AllocTest, RunAllocatesNothingAndTakesNoLock) {
  // Longer than the glue's largest block, so a run is cut into pieces too.
  constexpr uint32_t kCapacity = 9000;
  std::unique_ptr<lv2host::Instance> in =
      lv2host::Instance::Create(world_, kURIs[GetParam()], 48000, kCapacity);
  ASSERT_NE(in, nullptr);
  in->Activate();
  const uint32_t lengths[] = {512, 1, 0, 256, kCapacity, 511, 64, 4097, 17};
  const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), -1e30f, 1e30f};
  int64_t allocations = 0;
  int64_t locks = 0;
  for (int i = 0; i < 3000; ++i) {
    const uint32_t n = lengths[i % std::size(lengths)];
    for (uint32_t c = 0; c < 2; ++c) {
      for (uint32_t s = 0; s < n; ++s) {
        in->Audio(c)[s] = static_cast<float>(std::sin(0.01 * (s + i) * (c + 1)));
      }
    }
    // Every control moves now and then; some runs see hostile values.
    for (uint32_t p = 4; p < in->PortCount(); ++p) {
      if ((i + p) % 7 == 0) in->controls[p] = static_cast<float>((i * 13 + p * 5) % 33);
      if ((i + p) % 53 == 0) in->controls[p] = hostile[(i / 53) % std::size(hostile)];
    }
    {
      counted c;
      in->Run(n);
      allocations += c.allocations();
      locks += c.locks();
    }
  }
  EXPECT_EQ(allocations, 0) << "heap operations inside run";
  EXPECT_EQ(locks, 0) << "locks taken inside run";
}

INSTANTIATE_TEST_SUITE_P(Plugins, LV2AllocTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Edition" + std::to_string(info.param);
                         });

}  // namespace

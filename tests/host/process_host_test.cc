// Audio through each class of the built module, driven by the test host: with dither type none
// the output is exactly what the quantizer's rules give for the input, and a parameter change
// at sample offset k changes the output from sample k on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fixture.h"
#include "host.h"
#include "host_objects.h"
#include "reference_quantizer.h"

namespace testhost {
namespace {

constexpr double kRate = 48000;
constexpr int32_t kBlock = 512;

// A known input: a pseudo-random walk over -1.25 .. 1.25, different on each channel, with
// full-scale, out-of-range and zero samples at fixed places.
float inputSample(int channel, int64_t n) {
  uint32_t h = static_cast<uint32_t>(n * 2654435761u + static_cast<uint32_t>(channel) * 40503u);
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  const float value = static_cast<float>(h % 2000001u) / 800000.0f - 1.25f;
  switch (n % 97) {
    case 3:
      return 1.0f;
    case 7:
      return -1.0f;
    case 11:
      return 0.0f;
    case 13:
      return 2.0f;
    default:
      return value;
  }
}

class ProcessHostTest : public InstanceFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstanceFixture::SetUp());
    vst3::PClassInfo info{};
    ASSERT_EQ(factory_->vtbl->getClassInfo(factory_.get(), GetParam(), &info), vst3::kResultOk);
    const std::string name = FieldText(info.name, sizeof(info.name));
    edition_ = name == "Quillon" ? 0 : name == "Quillon (IIR Win32)" ? 1 : 2;
    ASSERT_EQ(instance_->Start(kRate, kBlock), "");
    ditherType_ = *instance_->ParameterID("Dither Type");
    bitDepth_ = *instance_->ParameterID("Bit Depth");
  }
  void TearDown() override {
    if (instance_) {
      EXPECT_EQ(instance_->Stop(), "");
    }
  }

  void fillInput(ProcessBlock& block, int64_t first, int32_t n) {
    for (int c = 0; c < 2; ++c) {
      for (int32_t i = 0; i < n; ++i) {
        block.Input(0, static_cast<size_t>(c))[static_cast<size_t>(i)] = inputSample(c, first + i);
      }
    }
  }

  int edition_ = 0;
  vst3::ParamID ditherType_ = 0;
  vst3::ParamID bitDepth_ = 0;
};

TEST_P(ProcessHostTest, WithoutDitherTheOutputIsTheQuantizersLevels) {
  ASSERT_EQ(instance_->SetPlain(ditherType_, 0), vst3::kResultOk);
  referenceQuantizer ref(edition_, kRate);
  ProcessBlock block({2}, {2}, kBlock);
  int64_t position = 0;
  // Block lengths as hosts vary them, including a partial and an empty block.
  for (int32_t n : {kBlock, 100, 0, kBlock, 37, kBlock}) {
    SCOPED_TRACE(position);
    fillInput(block, position, n);
    block.FillOutputs(7);
    block.data()->numSamples = n;
    ASSERT_EQ(instance_->Process(block), vst3::kResultOk);
    for (int c = 0; c < 2; ++c) {
      for (int32_t i = 0; i < n; ++i) {
        const float expected = ref.sample(c, inputSample(c, position + i));
        ASSERT_EQ(block.Output(0, static_cast<size_t>(c))[static_cast<size_t>(i)], expected)
            << "channel " << c << " sample " << position + i;
      }
      // Beyond the block the host's buffer stays as it was.
      if (n < kBlock) {
        EXPECT_EQ(block.Output(0, static_cast<size_t>(c))[static_cast<size_t>(n)], 7);
      }
    }
    EXPECT_EQ(block.OutputBus(0).silenceFlags, 0u);
    position += n;
  }
}

// Known levels at 16 bits: the first samples meet no error yet in any edition.
TEST_P(ProcessHostTest, KnownLevels) {
  ASSERT_EQ(instance_->SetPlain(ditherType_, 0), vst3::kResultOk);
  ProcessBlock block({2}, {2}, kBlock);
  block.Input(0, 0)[0] = 0.0f;  // v = -0.5 rounds to the even word 0
  block.Input(0, 1)[0] = 1.0f;  // word 32767, exactly full scale
  block.data()->numSamples = 1;
  ASSERT_EQ(instance_->Process(block), vst3::kResultOk);
  EXPECT_EQ(block.Output(0, 0)[0], 1.5259021893143654e-05f);
  EXPECT_EQ(block.Output(0, 1)[0], 1.0f);
}

TEST_P(ProcessHostTest, AChangeAtOffsetKTakesEffectAtK) {
  ASSERT_EQ(instance_->SetPlain(ditherType_, 0), vst3::kResultOk);
  constexpr int32_t k = 100;
  referenceQuantizer ref(edition_, kRate);
  referenceQuantizer unchanged(edition_, kRate);
  ProcessBlock block({2}, {2}, 256);
  fillInput(block, 0, 256);
  block.data()->numSamples = 256;
  block.inputChanges.Add(bitDepth_, k, instance_->ToNormalized(bitDepth_, 8));
  ASSERT_EQ(instance_->Process(block), vst3::kResultOk);
  for (int c = 0; c < 2; ++c) {
    for (int32_t i = 0; i < 256; ++i) {
      if (i == k && c == 0) ref.setBits(8);
      if (i == 0 && c == 1) ref.setBits(16);
      if (i == k && c == 1) ref.setBits(8);
      const float in = inputSample(c, i);
      const float before = unchanged.sample(c, in);
      const float out = block.Output(0, static_cast<size_t>(c))[static_cast<size_t>(i)];
      ASSERT_EQ(out, ref.sample(c, in)) << "channel " << c << " sample " << i;
      if (i < k) {
        EXPECT_EQ(out, before) << "channel " << c << " sample " << i;
      }
    }
    // From k on every sample lies on the 8-bit grid, and most are off the 16-bit one.
    int offSixteen = 0;
    for (int32_t i = k; i < 256; ++i) {
      const float out = block.Output(0, static_cast<size_t>(c))[static_cast<size_t>(i)];
      EXPECT_TRUE(onGrid(out, 8)) << "channel " << c << " sample " << i;
      if (!onGrid(out, 16)) ++offSixteen;
    }
    EXPECT_GT(offSixteen, 0);
  }
  // The change stays: the next block runs at 8 bits from its first sample.
  ProcessBlock next({2}, {2}, 256);
  fillInput(next, 256, 16);
  next.data()->numSamples = 16;
  ASSERT_EQ(instance_->Process(next), vst3::kResultOk);
  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_TRUE(onGrid(next.Output(0, 0)[static_cast<size_t>(i)], 8)) << i;
  }
}

TEST_P(ProcessHostTest, WithDitherTheOutputStaysOnTheGrid) {
  ProcessBlock block({2}, {2}, kBlock);
  fillInput(block, 0, kBlock);
  ASSERT_EQ(instance_->Process(block), vst3::kResultOk);
  int offGrid = 0;
  for (int c = 0; c < 2; ++c) {
    for (float out : block.Output(0, static_cast<size_t>(c))) {
      if (!onGrid(out, 16)) ++offGrid;
    }
  }
  EXPECT_EQ(offGrid, 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, ProcessHostTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Class" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace testhost

// The floating-point environment guard sets the defined environment and gives the caller's back.
#include "dsp/fpenv.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace tessel::dsp {
namespace {

constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x0040;
constexpr uint32_t kRoundTowardZero = 0x6000;
constexpr uint32_t kInexactFlag = 0x0020;

// Restores whatever the test leaves behind, so a failure cannot leak into later tests.
class FloatEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    mxcsr_ = _mm_getcsr();
    x87_ = FloatEnvironmentGuard::ReadX87ControlWord();
  }
  void TearDown() override {
    _mm_setcsr(mxcsr_);
    FloatEnvironmentGuard::WriteX87ControlWord(x87_);
  }
  uint32_t mxcsr_ = 0;
  uint16_t x87_ = 0;
};

float product(float a, float b) {
  volatile float x = a;
  volatile float y = b;
  return x * y;
}

TEST_F(FloatEnvironment, SetsTheDefinedEnvironmentAndRestoresTheHosts) {
  // A host thread with flush-to-zero, denormals-are-zero, truncation, a sticky flag and an x87
  // word of its own.
  const uint32_t host = 0x1F80 | kFlushToZero | kDenormalsAreZero | kRoundTowardZero | kInexactFlag;
  const uint16_t hostX87 = 0x0C7F;
  _mm_setcsr(host);
  FloatEnvironmentGuard::WriteX87ControlWord(hostX87);
  EXPECT_EQ(product(1e-30f, 1e-10f), 0.0f);  // flushed, and raises the underflow flag
  const uint32_t before = _mm_getcsr();

  {
    FloatEnvironmentGuard guard;
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, FloatEnvironmentGuard::kMxcsr);
    EXPECT_EQ(FloatEnvironmentGuard::ReadX87ControlWord(), FloatEnvironmentGuard::kX87ControlWord);
    EXPECT_GT(product(1e-30f, 1e-10f), 0.0f);                               // gradual underflow
    EXPECT_EQ(product(1.0f + 0x1p-23f, 1.0f + 0x1p-23f), 1.0f + 0x1p-22f);  // rounded to nearest
    {
      FloatEnvironmentGuard nested;
      EXPECT_EQ(_mm_getcsr() & ~0x3Fu, FloatEnvironmentGuard::kMxcsr);
    }
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, FloatEnvironmentGuard::kMxcsr);
  }

  EXPECT_EQ(_mm_getcsr(), before);
  EXPECT_EQ(before & ~0x3Fu, host & ~0x3Fu);
  EXPECT_EQ(FloatEnvironmentGuard::ReadX87ControlWord(), hostX87);
  EXPECT_EQ(product(1e-30f, 1e-10f), 0.0f);
}

}  // namespace
}  // namespace tessel::dsp

// The noise generators: exact values from known states, the fast Gaussian, and the statistics of
// every dither kind.
#include "quillon/random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace quillon {
namespace {

using tessel::dsp::dither::DitherType;

legacyRandom seeded(uint32_t fast, uint32_t system) {
  legacyRandom r;
  r.SetStateForTest(fast, system);
  return r;
}

TEST(LegacyRandom, DrawsFromZeroStates) {
  struct row {
    DitherType type;
    bool centred;
    double value;
    uint32_t fast, system;
  };
  const row rows[] = {
      {DitherType::None, true, 0, 0, 0},
      {DitherType::None, false, 0, 0, 0},
      {DitherType::Rectangular, true, -0.9999999995343387, 1, 0},
      {DitherType::Rectangular, false, 4.656612873077393e-10, 1, 0},
      {DitherType::Triangular, true, -0.03137993928976357, 0, 134775814},
      {DitherType::Triangular, false, -0.03137993928976357, 0, 134775814},
      // Edition 0 accepts the first pair; the others reject it and take the second.
      {DitherType::Gaussian, true, 0.0704340666458151, 870078620, 0},
      {DitherType::Gaussian, false, 4.364761764083689e-09, 134775814, 0},
      {DitherType::FastGaussian, true, 0.07001180201768875, 870078620, 0},
      {DitherType::FastGaussian, false, 4.365102057590775e-09, 134775814, 0},
      {static_cast<DitherType>(5), true, 0, 0, 0},
      {static_cast<DitherType>(-1), false, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << tessel::dsp::dither::Name(r.type) << " centred " << r.centred);
    legacyRandom g = seeded(0, 0);
    EXPECT_EQ(g.sample(r.type, r.centred), r.value);
    EXPECT_EQ(g.fastState(), r.fast);
    EXPECT_EQ(g.systemState(), r.system);
  }
}

TEST(LegacyRandom, FillMatchesSample) {
  for (int type = 0; type <= 5; ++type) {
    for (bool centred : {true, false}) {
      legacyRandom a = seeded(0x12345678, 0x9ABCDEF0);
      legacyRandom b = a;
      std::vector<double> block(1000);
      a.fill(static_cast<DitherType>(type), centred, block.data(), block.size());
      for (std::size_t i = 0; i < block.size(); ++i) {
        ASSERT_EQ(block[i], b.sample(static_cast<DitherType>(type), centred)) << type << " " << i;
      }
      EXPECT_EQ(a.fastState(), b.fastState());
      EXPECT_EQ(a.systemState(), b.systemState());
    }
  }
}

TEST(LegacyRandom, SeedsDifferPerInstance) {
  legacyRandom a, b;
  EXPECT_LT(a.fastState(), 1u << 31);  // the upper 31 bits of the entropy
  EXPECT_TRUE(a.fastState() != b.fastState() || a.systemState() != b.systemState());
}

// For s just below 1 the cubic's log2(s) is not negative and the root estimate would be about
// 1e16 times x; the draw is 0 there instead, the limit of the exact formula.
TEST(FastGaussian, NoRadicandNearOne) {
  for (uint32_t bits = 0x3F7FFFFC; bits <= 0x3F7FFFFF; ++bits) {
    for (float x : {1.0f, 0.5f, -0.9f}) {
      EXPECT_EQ(legacyRandom::fastGaussian(x, std::bit_cast<float>(bits)), 0.0) << std::hex << bits;
    }
  }
  const double below = legacyRandom::fastGaussian(0.5f, std::bit_cast<float>(0x3F7FFFFBu));
  EXPECT_EQ(below, 2.8027814551023766e-05);
}

TEST(FastGaussian, ApproximatesTheExactFormula) {
  for (uint32_t bits = 0x1F800000; bits < 0x3F800000; bits += 4099) {
    const float s = std::bit_cast<float>(bits);
    const double exact = std::sqrt(-0.0625 * std::log(static_cast<double>(s)) / s);
    const double fast = legacyRandom::fastGaussian(1.0f, s);
    ASSERT_NEAR(fast, exact, 0.008 * exact + 2e-4) << s;
    EXPECT_EQ(legacyRandom::fastGaussian(-1.0f, s), -fast);
  }
}

TEST(LegacyRandom, PolarAcceptsInsideTheUnitCircle) {
  for (bool centred : {true, false}) {
    for (bool single : {true, false}) {
      legacyRandom g = seeded(99, 0);
      for (int i = 0; i < 10000; ++i) {
        const legacyRandom::polarPair p = g.polar(centred, single);
        ASSERT_GT(p.s, 0);
        ASSERT_LT(p.s, 1);
        if (!centred) {
          ASSERT_GE(p.x, 0);
        }
        if (single) {
          ASSERT_EQ(p.x, static_cast<float>(p.x));
          ASSERT_EQ(p.s, static_cast<float>(p.s));
        }
      }
    }
  }
}

// Mean, variance and sign of 10^6 draws of every kind against its distribution.
TEST(LegacyRandom, Statistics) {
  constexpr double sigma2 = 1.0 / 32;  // the Gaussian kinds' variance
  const double halfNormalMean = std::sqrt(sigma2) * std::sqrt(2 / M_PI);
  struct row {
    DitherType type;
    bool centred;
    double mean, variance, negative;  // negative: expected share of values below 0
    double low, high;                 // every value lies in [low, high]
  };
  const row rows[] = {
      {DitherType::None, true, 0, 0, 0, 0, 0},
      {DitherType::None, false, 0, 0, 0, 0, 0},
      {DitherType::Rectangular, true, 0, 1.0 / 3, 0.5, -1, 1},
      {DitherType::Rectangular, false, 1, 1.0 / 3, 0, 0, 2},
      {DitherType::Triangular, true, 0, 1.0 / 6, 0.5, -1, 1},
      {DitherType::Triangular, false, 0, 1.0 / 6, 0.5, -1, 1},
      {DitherType::Gaussian, true, 0, sigma2, 0.5, -2, 2},
      {DitherType::Gaussian, false, halfNormalMean, sigma2 - halfNormalMean * halfNormalMean, 0, 0,
       2},
      {DitherType::FastGaussian, true, 0, sigma2, 0.5, -2, 2},
      {DitherType::FastGaussian, false, halfNormalMean, sigma2 - halfNormalMean * halfNormalMean, 0,
       0, 2},
  };
  constexpr int n = 1000000;
  std::vector<double> v(n);
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << tessel::dsp::dither::Name(r.type) << " centred " << r.centred);
    legacyRandom g = seeded(0x2468ACE0, 0x13579BDF);
    g.fill(r.type, r.centred, v.data(), v.size());
    double sum = 0, negatives = 0, low = v[0], high = v[0];
    for (double x : v) {
      sum += x;
      negatives += x < 0;
      low = std::min(low, x);
      high = std::max(high, x);
    }
    const double mean = sum / n;
    double squares = 0;
    for (double x : v) squares += (x - mean) * (x - mean);
    const double variance = squares / (n - 1);
    // Five standard errors of the mean, 1.5 % of the variance (the fast Gaussian's approximation
    // stays well inside both), half a percent of the sign share.
    EXPECT_NEAR(mean, r.mean, 5 * std::sqrt(r.variance / n) + 1e-12);
    EXPECT_NEAR(variance, r.variance, 0.015 * r.variance + 1e-12);
    EXPECT_NEAR(negatives / n, r.negative, 0.005);
    EXPECT_GE(low, r.low);
    EXPECT_LE(high, r.high);
  }
}

}  // namespace
}  // namespace quillon

// The biquad section and the low-shelf design with its identity guards.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/design.h"

namespace tessel::dsp {
namespace {

using biquad::Coefficients;

// Tests the low-shelf design through its frequency response and the biquad section through its
// output samples. The design tests compare whole coefficient sets where a fallback is expected and
// otherwise evaluate the transfer function at the two ends of the spectrum. The section test runs
// a hand-written recurrence beside ProcessSample, then checks that Reset clears the state but
// keeps the coefficients.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Evaluates H(z) on the unit circle, with w in radians per sample from 0 to pi at half the sample
// rate. The leading denominator coefficient is taken as 1.
std::complex<double> response(const Coefficients& c, double w) {
  const std::complex<double> z1 = std::polar(1.0, -w);
  return (c.B0 + c.B1 * z1 + c.B2 * z1 * z1) / (1.0 + c.A1 * z1 + c.A2 * z1 * z1);
}

TEST(LowShelf, IdentityForUnusableInput) {
  struct row {
    double f, g, q, fs;
  };
  // Each row spoils one input. 24000 is exactly half of 48000, so that limit is itself excluded;
  // 1e6 dB is finite, but 10^(1e6/20) overflows a double.
  const row rows[] = {
      {1000, -5, 0.7, 0},      {1000, -5, 0.7, -48000},  {1000, -5, 0.7, kNaN},
      {1000, -5, 0.7, kInf},   {0, -5, 0.7, 48000},      {-10, -5, 0.7, 48000},
      {kNaN, -5, 0.7, 48000},  {kInf, -5, 0.7, 48000},   {24000, -5, 0.7, 48000},
      {30000, -5, 0.7, 48000}, {1000, kNaN, 0.7, 48000}, {1000, 1e6, 0.7, 48000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.f << " Hz, " << r.g << " dB, fs " << r.fs);
    EXPECT_EQ(design::LowShelf(r.f, r.g, r.q, r.fs), Coefficients::Identity());
  }
}

TEST(LowShelf, UnusableQBecomesButterworth) {
  const Coefficients want = design::LowShelf(1000, -5, 0.7071067811865476, 48000);
  // Without this, the loop would also pass if every call fell back to identity.
  EXPECT_NE(want, Coefficients::Identity());
  for (double q : {0.0, -1.0, kNaN, kInf}) {
    EXPECT_EQ(design::LowShelf(1000, -5, q, 48000), want) << q;
  }
}

// The gain at 0 Hz is the shelf gain; far above the corner it tends to unity.
TEST(LowShelf, Response) {
  for (double g : {-5.0, 6.0, -20.0}) {
    const Coefficients c = design::LowShelf(100, g, 0.7071067811865476, 48000);
    // For -20 dB the expected magnitude is 10^(-20/20) = 0.1.
    EXPECT_NEAR(std::abs(response(c, 0)), std::pow(10.0, g / 20), 1e-9) << g;
    EXPECT_NEAR(std::abs(response(c, M_PI)), 1.0, 1e-3) << g;
  }
}

// Transposed direct form II gives the same output as the difference equation.
TEST(BiquadSection, MatchesDifferenceEquation) {
  biquad::Section s;
  s.SetCoefficients({0.5, -0.25, 0.125, -0.3, 0.2});
  s.d0 = 0;
  std::vector<double> x(64), y(64);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(0.7 * static_cast<double>(i)) + (i == 3);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double x1 = i >= 1 ? x[i - 1] : 0, x2 = i >= 2 ? x[i - 2] : 0;
    const double y1 = i >= 1 ? y[i - 1] : 0, y2 = i >= 2 ? y[i - 2] : 0;
    // A1 and A2 belong to the denominator, so -0.3 and 0.2 change sign here.
    y[i] = 0.5 * x[i] - 0.25 * x1 + 0.125 * x2 + 0.3 * y1 - 0.2 * y2;
    EXPECT_NEAR(s.ProcessSample(x[i]), y[i], 1e-12) << i;
  }
  EXPECT_NE(s.d0, 0);
  s.Reset();
  EXPECT_EQ(s.d0, 0);
  EXPECT_EQ(s.d1, 0);
  EXPECT_EQ(s.B0, 0.5);
  // With cleared state only B0 contributes: 0.5 * 2 = 1.
  EXPECT_EQ(s.ProcessSample(2), 1.0);
}

}  // namespace
}  // namespace tessel::dsp

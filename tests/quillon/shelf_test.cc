// The shelf editions' error filter and their frequency mapping, to the bit.
#include "quillon/shelf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/design.h"

namespace quillon {
namespace {

using tessel::dsp::biquad::Coefficients;
using tessel::dsp::design::LowShelf;

TEST(LegacyShelf, At14kHz) {
  const Coefficients c = legacyShelf(editionKind::iirWin32, 14000, 44100);
  EXPECT_EQ(c.B0, 0.6886935145604235);
  EXPECT_EQ(c.B1, 0.2793949142127023);
  EXPECT_EQ(c.B2, 0.2912222394560068);
  EXPECT_EQ(c.A1, 0.7694426961752476);
  EXPECT_EQ(c.A2, 0.4699635359789757);
  // The Q of the octave-wide shelf at each rate.
  EXPECT_EQ(c, LowShelf(14000, -5, 1.181520407731985, 44100));
  EXPECT_EQ(legacyShelf(editionKind::iirWin32, 14000, 48000),
            LowShelf(14000, -5, 1.2163774205800044, 48000));
}

TEST(LegacyShelf, GainByEdition) {
  EXPECT_EQ(legacyShelfGain(editionKind::standard), -5.000000175524483);
  EXPECT_EQ(legacyShelfGain(editionKind::iirWin32), -5.0);
  EXPECT_EQ(legacyShelfGain(editionKind::fir), -5.0);
  EXPECT_EQ(legacyShelf(editionKind::standard, 14000, 44100),
            LowShelf(14000, -5.000000175524483, 1.181520407731985, 44100));
  EXPECT_NE(legacyShelf(editionKind::standard, 14000, 44100),
            legacyShelf(editionKind::iirWin32, 14000, 44100));
}

// Frequency 0 (a program without a frequency) designs at 1e-10 Hz: unity gain except at 0 Hz.
TEST(LegacyShelf, FrequencyZero) {
  const Coefficients c = legacyShelf(editionKind::iirWin32, 0, 48000);
  EXPECT_EQ(c, LowShelf(1e-10, -5, std::sqrt(2.0), 48000));
  EXPECT_NEAR(c.B0, 1, 1e-12);
  EXPECT_NEAR(c.B1, -2, 1e-12);
  EXPECT_NEAR(c.B2, 1, 1e-12);
  EXPECT_NEAR(c.A1, -2, 1e-12);
  EXPECT_NEAR(c.A2, 1, 1e-12);
  EXPECT_EQ(legacyShelf(editionKind::iirWin32, -5, 48000), c);
}

TEST(LegacyShelf, Limits) {
  EXPECT_EQ(legacyShelf(editionKind::iirWin32, 30000, 48000),
            legacyShelf(editionKind::iirWin32, 0.499 * 48000, 48000));
  EXPECT_EQ(legacyShelf(editionKind::standard, std::numeric_limits<double>::infinity(), 48000),
            legacyShelf(editionKind::standard, 0.499 * 48000, 48000));
  EXPECT_EQ(legacyShelf(editionKind::iirWin32, std::nan(""), 48000), Coefficients::Identity());
  EXPECT_EQ(legacyShelf(editionKind::iirWin32, 14000, 0), Coefficients::Identity());
  EXPECT_EQ(LowShelf(1000, -5, 0.7, 0), Coefficients::Identity());
}

TEST(LegacyFrequency, Curve) {
  EXPECT_EQ(legacyFrequencyDefault(), 0.8656118114320238);
  struct row {
    double normalized, hz;
  };
  const row rows[] = {
      {0, 200},
      {1, 20000},
      {0.8656118114320238, 14000},
      {0.5, 4786.9169921875},
      {0.25, 1825.8973388671875},
  };
  for (const row& r : rows) EXPECT_EQ(legacyFrequency(r.normalized), r.hz) << r.normalized;
  // The default is recognised as given, whatever the curve would make of it.
  EXPECT_EQ(legacyFrequency(0.5, 0.5), 14000);
  // Values are singles.
  const double hz = legacyFrequency(0.123456789);
  EXPECT_EQ(hz, static_cast<float>(hz));
}

}  // namespace
}  // namespace quillon

// Dither type names and the noise-shaper coefficient sets.
#include "dsp/dither.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel::dsp::dither {
namespace {

// Checks the lookups that turn a dither type or a preset index into a name or a weight list.
// Coefficients returns a vector the caller owns and Taps a read-only span, and both must give the
// same weights for a given index. Presets are addressed by position, so reordering them breaks the
// table below and the literal indices 2, 10 and 11 in the later tests. An enum value without a
// name prints its number, as in "DitherType(5)".
TEST(DitherType, Names) {
  EXPECT_EQ(Name(DitherType::None), "None");
  EXPECT_EQ(Name(DitherType::Rectangular), "Rectangular");
  EXPECT_EQ(Name(DitherType::Triangular), "Triangular");
  EXPECT_EQ(Name(DitherType::Gaussian), "Gaussian");
  EXPECT_EQ(Name(DitherType::FastGaussian), "FastGaussian");
  EXPECT_EQ(Name(static_cast<DitherType>(5)), "DitherType(5)");
  EXPECT_EQ(Name(static_cast<DitherType>(-1)), "DitherType(-1)");
}

// Names, lengths and the first and last weight of every set.
TEST(DitherPresets, Table) {
  struct row {
    const char* name;
    std::size_t taps;
    double first, last;
  };
  const row rows[kPresetCount] = {
      {"None", 0, 0, 0},
      {"Simple Error Feedback (1st Order)", 1, 1.0, 1.0},
      {"Simple Highpass (2nd Order)", 2, 1.0, -0.5},
      {"mod. E-weighting (2nd Order)", 2, 1.537, -0.8367},
      {"mod. E-weighting (3rd Order)", 3, 1.652, 0.1382},
      {"mod. E-weighting (9th Order)", 9, 1.662, -0.03524},
      {"improved E-weighting (5th Order)", 5, 2.033, 0.6149},
      {"improved E-weighting (9th Order)", 9, 2.847, 0.4191},
      {"F-weighting (3rd Order)", 3, 1.623, 0.109},
      {"F-weighting (9th Order", 9, 2.412, 0.0847},
      {"Sony \"Super Bit Mapping\"", 12, 1.47933, 0.003067},
      {"Reduced \"Super Bit Mapping\"", 10, 1.47933, 0.00123066},
      {"Sharp 14 kHz (7th Order)", 7, 1.62019206878484, 0.35350816625238},
      {"Sharp 15 kHz (8th Order)", 8, 1.34860378444905, -0.213194268754789},
      {"Sharp 16 kHz (9th Order)", 9, 1.07618924753262, 0.185132272731155},
      {"Experimental", 9, 1.2194769820734, 0.320990893363264},
  };
  for (int i = 0; i < kPresetCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PresetName(i), rows[i].name);
    const std::vector<double> c = Coefficients(i);
    // ASSERT rather than EXPECT: a wrong length ends the test before the weights are compared.
    ASSERT_EQ(c.size(), rows[i].taps);
    EXPECT_LE(c.size(), static_cast<std::size_t>(kMaxTaps));
    // Preset 0 has no taps, and front() or back() on an empty vector is undefined.
    if (!c.empty()) {
      EXPECT_EQ(c.front(), rows[i].first);
      EXPECT_EQ(c.back(), rows[i].last);
    }
    const std::span<const double> taps = Taps(i);
    // The four-iterator form also fails on differing lengths.
    EXPECT_TRUE(std::equal(taps.begin(), taps.end(), c.begin(), c.end()));
  }
}

TEST(DitherPresets, ReducedSuperBitMappingIsTheFirstTenWeights) {
  const std::vector<double> full = Coefficients(10);
  const std::vector<double> reduced = Coefficients(11);
  EXPECT_EQ(reduced, std::vector<double>(full.begin(), full.begin() + 10));
  // Table pins only the end weights, so two inner ones are pinned here. Index 10 is the first
  // weight the reduced set drops.
  EXPECT_EQ(full[5], -0.557931);
  EXPECT_EQ(full[10], -0.00616555);
}

TEST(DitherPresets, CopiesAreIndependentAndUnknownIndicesEmpty) {
  std::vector<double> c = Coefficients(2);
  c[0] = 7;
  EXPECT_EQ(Coefficients(2)[0], 1.0);
  // Just below the range, just past its end, and far outside it.
  for (int i : {-1, kPresetCount, 1000}) {
    EXPECT_TRUE(Coefficients(i).empty());
    EXPECT_TRUE(Taps(i).empty());
    EXPECT_EQ(PresetName(i), "");
  }
}

}  // namespace
}  // namespace tessel::dsp::dither

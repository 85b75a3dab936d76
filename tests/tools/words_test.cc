// The level grid: every word's level maps back to exactly that word, so PCM output never rounds
// a second time.
#include "words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon::render {
namespace {

// Up to 24 bits each word has its own single-precision level, and Word() finds it again: all
// 2^25 - 2 words of the lengths 1 to 24 are tried.
TEST(RenderToolGrid, EveryWordUpTo24BitsMapsBackExactly) {
  for (int bits = 1; bits <= 24; ++bits) {
    const Grid g(bits);
    int64_t wrong = 0;
    // One word on each side beyond the range, as a render with the limit off gives.
    for (int64_t w = g.minimum - 1; w <= g.maximum + 1; ++w) {
      bool onGrid = false;
      const int64_t back = g.Word(g.Level(w), &onGrid);
      if (back != w || !onGrid) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << bits << " bits";
  }
}

TEST(RenderToolGrid, MatchesTheQuantizersScale) {
  struct row {
    int bits;
    float multiplier;
    int64_t minimum, maximum;
    float lowest, highest;  // the levels of the extreme words
  };
  const row rows[] = {
      {1, 0.5f, -1, 0, -1.0f, 1.0f},
      {16, 32767.5f, -32768, 32767, -1.0f, 1.0f},
      {24, 8388607.5f, -8388608, 8388607, -1.0f, 1.0f},
      {32, 2147483648.0f, INT32_MIN, INT32_MAX, -1.0f, 1.0f},
  };
  for (const row& r : rows) {
    const Grid g(r.bits);
    EXPECT_EQ(g.multiplier, r.multiplier);
    EXPECT_EQ(g.minimum, r.minimum);
    EXPECT_EQ(g.maximum, r.maximum);
    EXPECT_EQ(g.Level(r.minimum), r.lowest) << r.bits;
    EXPECT_EQ(g.Level(r.maximum), r.highest) << r.bits;
  }
  // The level of word 0 at 16 bits is half a step above zero.
  EXPECT_EQ(Grid(16).Level(0), 1.5259021893143654e-05f);
}

TEST(RenderToolGrid, OffGridValuesAreFlagged) {
  const Grid g(16);
  bool onGrid = true;
  EXPECT_EQ(g.Word(0.0f, &onGrid), 0);  // zero lies between the levels of -1 and 0
  EXPECT_FALSE(onGrid);
  EXPECT_EQ(g.Word(std::numeric_limits<float>::quiet_NaN(), &onGrid), 0);
  EXPECT_FALSE(onGrid);
  // Above 24 bits levels are shared; the nearest word is taken and the level is on the grid.
  const Grid g32(32);
  const float y = g32.Level(123456789);
  const int64_t w = g32.Word(y, &onGrid);
  EXPECT_TRUE(onGrid);
  EXPECT_EQ(g32.Level(w), y);
  EXPECT_LE(std::abs(w - 123456789), 8);
}

TEST(RenderToolGrid, RoundEvenMatchesTheLibrary) {
  const double values[] = {0.5,
                           1.5,
                           2.5,
                           -0.5,
                           -1.5,
                           -2.5,
                           0.49999999999999994,
                           1e15,
                           -1e15,
                           4.5e15,
                           2.0e16 + 2,
                           1e300,
                           -0.0,
                           32767.5,
                           -32768.5,
                           8388607.5,
                           1.0000000000000002};
  for (double v : values) EXPECT_EQ(roundEven(v), std::nearbyint(v)) << v;
}

}  // namespace
}  // namespace quillon::render

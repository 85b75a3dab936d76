// The level grid: every word's level maps back to exactly that word, so PCM output never rounds
// a second time.
#include "words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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

// The four-at-a-time path against the one-sample rule: the same words, byte for byte, and the
// same counts, for levels on the grid, beyond the range, off the grid, NaN, at every length.
TEST(RenderToolGrid, FastWordsEqualTheRule) {
  struct wordsCase {
    int bits;
    int64_t step;  // every step-th word of the range (and a margin beyond it)
  };
  const wordsCase cases[] = {{1, 1},  {8, 1},    {12, 1},   {16, 1},
                             {20, 7}, {24, 101}, {25, 997}, {32, 1000003}};
  for (const wordsCase& c : cases) {
    const Grid g(c.bits);
    std::vector<float> y;
    for (int64_t w = g.minimum - 3; w <= g.maximum + 3; w += c.step) y.push_back(g.Level(w));
    y.push_back(g.Level(g.maximum));
    // A few samples that are no level at all, spread over the block.
    for (size_t i : {size_t{5}, y.size() / 2, y.size() - 2}) {
      if (i < y.size()) y[i] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
    }
    for (size_t length : {y.size(), y.size() - 1, size_t{3}, size_t{0}}) {
      for (size_t stride : {size_t{1}, size_t{2}}) {
        for (bool clean : {true, false}) {
          // Clean: only levels inside the range, so the fast path carries every run.
          std::vector<float> in;
          for (size_t i = 0; i < length; ++i) {
            bool onGrid = false;
            const int64_t w = g.Word(y[i], &onGrid);
            if (!clean || (onGrid && w >= g.minimum && w <= g.maximum)) in.push_back(y[i]);
          }
          std::vector<int32_t> fast(in.size() * stride, 7), rule(in.size() * stride, 7);
          WordStats a, b;
          ToWords(g, in.data(), in.size(), fast.data(), stride, &a);
          ToWordsScalar(g, in.data(), in.size(), rule.data(), stride, &b);
          ASSERT_EQ(fast, rule) << c.bits << " bits, length " << in.size();
          EXPECT_EQ(a.peak, b.peak);
          EXPECT_EQ(a.extremes, b.extremes);
          EXPECT_EQ(a.clipped, b.clipped);
          EXPECT_EQ(a.offGrid, b.offGrid);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillon::render

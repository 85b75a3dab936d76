// The level grid of a word length: the module's output levels (w + 0.5) / (2^(b-1) - 0.5) and
// the exact word each level stands for.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace quillon::render {

// Round half to even in the default rounding mode, without a library call: adding and removing
// 1.5 * 2^52 leaves no fraction bits below it. Exact for |v| < 2^51; larger values are whole.
inline double roundEven(double v) {
  constexpr double kMagic = 6755399441055744.0;
  if (!(std::abs(v) < 2251799813685248.0)) return v;
  return (v + kMagic) - kMagic;
}

// The scale the quantizer uses for `bits`, computed the same way: the multiplier in double
// rounded to single precision, its single-precision inverse, and the word range.
struct Grid {
  explicit Grid(int bits)
      : bits(bits),
        multiplier(static_cast<float>(std::ldexp(1.0, bits - 1) - 0.5)),
        inverse(1.0f / multiplier),
        minimum(bits >= 32 ? INT32_MIN : -(int64_t{1} << (bits - 1))),
        maximum(bits >= 32 ? INT32_MAX : (int64_t{1} << (bits - 1)) - 1) {}

  // The level the module outputs for word w.
  float Level(int64_t w) const {
    return static_cast<float>((static_cast<double>(w) + 0.5) * static_cast<double>(inverse));
  }

  // The word whose level is `y`. Up to 24 bits each word has a level of its own, so a level on
  // the grid gives back exactly its word; the rounded estimate is checked against its
  // neighbours because single-precision levels may lie a hair off the exact half-steps. Longer
  // words share levels (a float has 24 bits), and the nearest word is taken. *onGrid tells
  // whether `y` is a level at all (a NaN is not; it maps to word 0 as the quantizer does).
  int64_t Word(float y, bool* onGrid) const {
    const double v = static_cast<double>(y) * static_cast<double>(multiplier) - 0.5;
    if (!(v == v)) {
      *onGrid = false;
      return 0;
    }
    const double r = roundEven(v);
    int64_t w = r < -4.0e18 ? INT64_MIN / 2 : r > 4.0e18 ? INT64_MAX / 2 : static_cast<int64_t>(r);
    if (Level(w) == y) {
      *onGrid = true;
      return w;
    }
    for (int64_t d : {-1, 1}) {
      if (Level(w + d) == y) {
        *onGrid = true;
        return w + d;
      }
    }
    *onGrid = false;
    return w;
  }

  int bits;
  float multiplier;
  float inverse;
  int64_t minimum;  // the word range a file of `bits` holds
  int64_t maximum;
};

// What a block of levels held: the largest magnitude written, the samples on (or, in a float
// file, beyond) the word's extremes, the words beyond the range that a PCM file clips, and the
// values that are no level at all.
struct WordStats {
  float peak = 0;
  int64_t extremes = 0;
  int64_t clipped = 0;
  int64_t offGrid = 0;
};

// The words of n levels, clipped to the word range and left-aligned in 32 bits as libsndfile
// takes them, stored every `stride` entries.
inline void ToWords(const Grid& grid, const float* y, size_t n, int32_t* out, size_t stride,
                    WordStats* stats) {
  // Locals, so that the stores through `out` cannot be taken to change them.
  const Grid g = grid;
  const int64_t scale = int64_t{1} << (32 - g.bits);
  float peak = stats->peak;
  int64_t extremes = 0, clipped = 0, offGrid = 0;
  for (size_t k = 0; k < n; ++k) {
    bool onGrid = true;
    int64_t w = g.Word(y[k], &onGrid);
    offGrid += onGrid ? 0 : 1;
    if (w < g.minimum || w > g.maximum) {
      ++clipped;
      w = w < g.minimum ? g.minimum : g.maximum;
    }
    extremes += (w == g.minimum || w == g.maximum) ? 1 : 0;
    const float level = std::abs(g.Level(w));
    peak = level > peak ? level : peak;
    out[k * stride] = static_cast<int32_t>(w * scale);
  }
  stats->peak = peak;
  stats->extremes += extremes;
  stats->clipped += clipped;
  stats->offGrid += offGrid;
}

// The same counts for levels written as floats (copied every `stride` entries unchanged).
inline void CountLevels(const Grid& grid, const float* y, size_t n, float* out, size_t stride,
                        WordStats* stats) {
  const Grid g = grid;
  float peak = stats->peak;
  int64_t extremes = 0, offGrid = 0;
  for (size_t k = 0; k < n; ++k) {
    bool onGrid = true;
    const int64_t w = g.Word(y[k], &onGrid);
    offGrid += onGrid ? 0 : 1;
    extremes += (w <= g.minimum || w >= g.maximum) ? 1 : 0;
    const float level = std::abs(y[k]);
    peak = level > peak ? level : peak;  // false for NaN: a NaN never becomes the peak
    out[k * stride] = y[k];
  }
  stats->peak = peak;
  stats->extremes += extremes;
  stats->offGrid += offGrid;
}

}  // namespace quillon::render

// The level grid of a word length: the module's output levels (w + 0.5) / (2^(b-1) - 0.5) and
// the exact word each level stands for.
#pragma once

#include <emmintrin.h>

#include <algorithm>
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
// takes them, stored every `stride` entries: the rule, one sample at a time.
inline void ToWordsScalar(const Grid& grid, const float* y, size_t n, int32_t* out, size_t stride,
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

// ToWords' fast path: four levels at a time with SSE2 (every x86-64 has it), for words of up to
// 24 bits. The rounding is the conversion's own (round half to even, the default mode), and each
// word's level is computed back and compared with the sample; false when any sample of the run
// is no level or lies beyond the range, and the caller then takes the rule.
inline bool toWordsFast(const Grid& g, const float* y, size_t n, int32_t* words, WordStats* stats) {
  if (g.bits > 24 || n % 4 != 0) return false;
  const __m128d mul = _mm_set1_pd(static_cast<double>(g.multiplier));
  const __m128d inv = _mm_set1_pd(static_cast<double>(g.inverse));
  const __m128d half = _mm_set1_pd(0.5);
  const __m128i lo = _mm_set1_epi32(static_cast<int32_t>(g.minimum));
  const __m128i hi = _mm_set1_epi32(static_cast<int32_t>(g.maximum));
  const __m128i shift = _mm_cvtsi32_si128(32 - g.bits);
  __m128i bad = _mm_setzero_si128();
  __m128i ends = _mm_setzero_si128();
  __m128i low = hi, high = lo;
  for (size_t k = 0; k < n; k += 4) {
    const __m128 y4 = _mm_loadu_ps(y + k);
    const __m128d v0 = _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(y4), mul), half);
    const __m128d v1 = _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(y4, y4)), mul), half);
    // Out of range or NaN converts to INT32_MIN, which lies below every range here.
    const __m128i w0 = _mm_cvtpd_epi32(v0);
    const __m128i w1 = _mm_cvtpd_epi32(v1);
    const __m128i w = _mm_unpacklo_epi64(w0, w1);
    const __m128 l0 = _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(w0), half), inv));
    const __m128 l1 = _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(w1), half), inv));
    const __m128 level = _mm_movelh_ps(l0, l1);
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi32(w, lo), _mm_cmpgt_epi32(w, hi));
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_castps_si128(_mm_cmpneq_ps(level, y4)), outside));
    ends = _mm_sub_epi32(ends, _mm_or_si128(_mm_cmpeq_epi32(w, lo), _mm_cmpeq_epi32(w, hi)));
    const __m128i below = _mm_cmplt_epi32(w, low);
    low = _mm_or_si128(_mm_and_si128(below, w), _mm_andnot_si128(below, low));
    const __m128i above = _mm_cmpgt_epi32(w, high);
    high = _mm_or_si128(_mm_and_si128(above, w), _mm_andnot_si128(above, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + k), _mm_sll_epi32(w, shift));
  }
  if (_mm_movemask_epi8(bad) != 0) return false;
  alignas(16) int32_t lanes[3][4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), ends);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), low);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), high);
  float peak = stats->peak;
  for (int i = 0; i < 4; ++i) {
    stats->extremes += lanes[0][i];
    // The largest magnitude is the level of the lowest or the highest word.
    peak = std::max({peak, std::abs(g.Level(lanes[1][i])), std::abs(g.Level(lanes[2][i]))});
  }
  stats->peak = n ? peak : stats->peak;
  return true;
}

// The words of n levels, clipped to the word range and left-aligned in 32 bits as libsndfile
// takes them, stored every `stride` entries. Runs of levels on the grid take the fast path; the
// words and counts are the rule's either way.
inline void ToWords(const Grid& grid, const float* y, size_t n, int32_t* out, size_t stride,
                    WordStats* stats) {
  constexpr size_t kRun = 512;
  alignas(16) int32_t words[kRun];
  for (size_t at = 0; at < n; at += kRun) {
    const size_t m = std::min(kRun, n - at);
    const size_t fast = m & ~size_t{3};
    if (!toWordsFast(grid, y + at, fast, words, stats)) {
      ToWordsScalar(grid, y + at, fast, words, 1, stats);
    }
    ToWordsScalar(grid, y + at + fast, m - fast, words + fast, 1, stats);
    for (size_t k = 0; k < m; ++k) out[(at + k) * stride] = words[k];
  }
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

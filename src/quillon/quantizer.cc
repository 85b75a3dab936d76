// The quantizer: settings, the one-sample definition and the interleaved block path.
#include "quillon/quantizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "quillon/shelf.h"

namespace quillon {
namespace {

using tessel::dsp::dither::DitherType;
using tessel::dsp::dither::kMaxTaps;
using tessel::dsp::dither::kPresetCount;

// The largest error, in steps, that is fed back. An unclamped word is off its shaped value by the
// rounding and the dither alone, |noise * amplitude| + 1 <= 8 for every dither type, so this bound
// never touches such a sample. A word held by the limit or by saturation is off by the whole
// overshoot; feeding that back turns one hot sample into a long or endless disturbance (with the
// steep coefficient sets, an oscillation from rail to rail), so such an error is dropped. The
// comparison also drops NaN and infinities.
constexpr double kErrorBound = 16;

// Round half to even and saturate to a signed 32-bit word; NaN gives 0.
int32_t toWord(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);
  if (r < -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (r > 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

// What the block path needs of the settings, read once per block.
struct blockConstants {
  float multiplier;
  double amplitude;
  double low;  // word range after saturation and the limit, as doubles
  double high;
  double inverse;
};

// Rounding, saturation, limit and the error of step 7 for a shaped sample x, done in the double
// domain so the word never leaves the vector registers on the serial error chain:
// - (v + 1.5 * 2^52) - 1.5 * 2^52 is round-half-even of v for |v| < 2^51; beyond that the result
//   stays beyond +-2^51 on the same side and the clamp below gives the saturated word anyway;
// - NaN becomes 0 before the clamp, as the integer rule has it;
// - the error is kept only within kErrorBound (see there); fabs of NaN compares false, so a
//   non-finite x stores 0 as well.
// noise * amplitude + (x - 0.5) rounds twice by definition; a fused multiply-add would round once
// and change bits, which is why the project builds with -ffp-contract=off.
inline float finishSample(const blockConstants& k, double x, double noise, double& error) {
  constexpr double roundBias = 6755399441055744.0;
  const double v = noise * k.amplitude + (x - 0.5);
  double word = (v + roundBias) - roundBias;
  word = (v == v) ? word : 0.0;
  word = std::min(std::max(word, k.low), k.high);
  const double e = static_cast<float>(word - x);
  error = (std::fabs(e) <= kErrorBound) ? e : 0.0;
  return static_cast<float>((word + 0.5) * k.inverse);
}

// One channel of the FIR edition with L taps, its state held in registers over a block. The most
// recent error stays in a register for tap 0, so the chain never waits on a store to the ring.
template <int L>
struct firLane {
  float* ring;
  const double* c;
  int position;
  double last;

  firLane(channelState& s, const double* coefficients)
      : ring(s.ring.data()),
        c(coefficients),
        position(s.position),
        last(s.ring[static_cast<std::size_t>(s.position)]) {}

  void store(channelState& s) const { s.position = position; }

  inline float step(const blockConstants& k, float input, double noise) {
    double x = input * k.multiplier;
    if constexpr (L > 0) {
      // ring[position + L - j] is the error j + 1 samples ago. Each product of two singles is
      // exact in double, so a fused multiply-add would round the same; rounding to single after
      // every tap is part of the definition.
      const float* h = ring + position + L;
      x = static_cast<float>(x - c[0] * last);
#pragma GCC unroll 12
      for (int j = 1; j < L; ++j) x = static_cast<float>(x - c[j] * static_cast<double>(h[-j]));
      position = (position + 1 == L) ? 0 : position + 1;
    }
    double e;
    const float out = finishSample(k, x, noise, e);
    last = e;
    ring[position] = static_cast<float>(e);
    ring[position + L] = static_cast<float>(e);
    return out;
  }
};

// One channel of the shelf editions: the transposed direct-form-II biquad on the previous error.
struct shelfLane {
  double B0, B1, B2, A1, A2, d0, d1, last;

  explicit shelfLane(const channelState& s)
      : B0(s.shelf.B0),
        B1(s.shelf.B1),
        B2(s.shelf.B2),
        A1(s.shelf.A1),
        A2(s.shelf.A2),
        d0(s.shelf.d0),
        d1(s.shelf.d1),
        last(s.lastError) {}

  void store(channelState& s) const {
    s.shelf.d0 = d0;
    s.shelf.d1 = d1;
    s.lastError = static_cast<float>(last);
  }

  inline float step(const blockConstants& k, float input, double noise) {
    double x = input * k.multiplier;
    const double y = B0 * last + d0;
    x = static_cast<float>(x - y);
    d0 = B1 * last - A1 * y + d1;
    d1 = B2 * last - A2 * y;
    return finishSample(k, x, noise, last);
  }
};

template <class Lane>
void runOne(const blockConstants& k, Lane& a, const float* in, float* out, const double* noise,
            std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = a.step(k, in[i], noise[i]);
}

// The two chains are independent once the noise is drawn; running them in one loop lets the core
// overlap their latencies.
template <class Lane>
void runTwo(const blockConstants& k, Lane& a, Lane& b, const float* in0, float* out0,
            const double* noise0, const float* in1, float* out1, const double* noise1,
            std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float x0 = in0[i];
    const float x1 = in1[i];
    const float y0 = a.step(k, x0, noise0[i]);
    const float y1 = b.step(k, x1, noise1[i]);
    out0[i] = y0;
    out1[i] = y1;
  }
}

template <int L>
void firSingle(const blockConstants& k, channelState& s, const double* c, const float* in,
               float* out, const double* noise, std::size_t n) {
  firLane<L> a(s, c);
  runOne(k, a, in, out, noise, n);
  a.store(s);
}

template <int L>
void firPair(const blockConstants& k, channelState& s0, channelState& s1, const double* c,
             const float* in0, float* out0, const double* noise0, const float* in1, float* out1,
             const double* noise1, std::size_t n) {
  firLane<L> a(s0, c);
  firLane<L> b(s1, c);
  runTwo(k, a, b, in0, out0, noise0, in1, out1, noise1, n);
  a.store(s0);
  b.store(s1);
}

using firSingleFn = void (*)(const blockConstants&, channelState&, const double*, const float*,
                             float*, const double*, std::size_t);
using firPairFn = void (*)(const blockConstants&, channelState&, channelState&, const double*,
                           const float*, float*, const double*, const float*, float*, const double*,
                           std::size_t);

template <int... L>
constexpr std::array<firSingleFn, sizeof...(L)> firSingleTable(std::integer_sequence<int, L...>) {
  return {&firSingle<L>...};
}
template <int... L>
constexpr std::array<firPairFn, sizeof...(L)> firPairTable(std::integer_sequence<int, L...>) {
  return {&firPair<L>...};
}
constexpr auto firSingles = firSingleTable(std::make_integer_sequence<int, kMaxTaps + 1>{});
constexpr auto firPairs = firPairTable(std::make_integer_sequence<int, kMaxTaps + 1>{});

blockConstants constantsOf(const quantizerSettings& s, float multiplier, float inverse,
                           int32_t minimum, int32_t maximum) {
  blockConstants k{};
  k.multiplier = multiplier;
  k.amplitude = s.amplitude;
  k.low = s.limit ? minimum : -2147483648.0;
  k.high = s.limit ? maximum : 2147483647.0;
  k.inverse = inverse;
  return k;
}

}  // namespace

bool overlaps(const float* a, std::size_t na, const float* b, std::size_t nb) {
  if (na == 0 || nb == 0) return false;
  const auto pa = reinterpret_cast<std::uintptr_t>(a);
  const auto pb = reinterpret_cast<std::uintptr_t>(b);
  return pa < pb + nb * sizeof(float) && pb < pa + na * sizeof(float);
}

quantizer::quantizer(editionKind edition) : edition_(edition) {
  if (edition_ == editionKind::fir) {
    for (int k = 0; k < kPresetCount; ++k) {
      const std::span<const double> taps = tessel::dsp::dither::Taps(k);
      tapCounts_[k] = static_cast<int>(taps.size());
      for (std::size_t j = 0; j < taps.size(); ++j) {
        coefficients_[k][j] = static_cast<float>(taps[j]);
      }
    }
  }
  for (auto& row : noise_) std::fill(std::begin(row), std::end(row), 0.0);
}

void quantizer::reset() {
  channels_ = {};
  ready_ = false;
}

std::span<const double> quantizer::coefficients(int shape) const {
  if (shape < 0 || shape >= kPresetCount) return {};
  return {coefficients_[shape].data(), static_cast<std::size_t>(tapCounts_[shape])};
}

int quantizer::taps() const {
  if (edition_ != editionKind::fir) return 0;
  return static_cast<int>(coefficients(settings_.shape).size());
}

void quantizer::prepare(double sampleRate, const quantizerSettings& s) {
  if (ready_ && s == settings_) return;
  if (!ready_ || s.bits != settings_.bits) {
    multiplier_ = static_cast<float>(std::ldexp(1.0, s.bits - 1) - 0.5);
    inverse_ = 1.0f / multiplier_;
    minimum_ = toWord(-static_cast<double>(multiplier_) - 0.5);
    maximum_ = toWord(static_cast<double>(multiplier_) - 0.5);
  }
  if (s.distribution != settings_.distribution || s.shape != settings_.shape) {
    for (channelState& c : channels_) {
      c.ring.fill(0);
      c.position = 0;
      c.shelf.Reset();
    }
  }
  if (edition_ != editionKind::fir &&
      (!ready_ || s.frequency != settings_.frequency || std::isnan(s.frequency))) {
    const tessel::dsp::biquad::Coefficients shelf = legacyShelf(edition_, s.frequency, sampleRate);
    for (channelState& c : channels_) c.shelf.SetCoefficients(shelf);
  }
  settings_ = s;
  ready_ = true;
}

float quantizer::sample(channelState& state, float input, double noise) {
  float x = input * multiplier_;
  const int L = taps();
  if (edition_ == editionKind::fir) {
    const double* c = coefficients(settings_.shape).data();
    for (int k = 0; k < L; ++k) {
      const float e = state.ring[static_cast<std::size_t>((state.position + L - k) % L)];
      x = static_cast<float>(static_cast<double>(x) - c[k] * static_cast<double>(e));
    }
    if (L > 0) state.position = (state.position + 1) % L;
  } else {
    const double y = state.shelf.ProcessSample(state.lastError);
    x = static_cast<float>(static_cast<double>(x) - y);
  }
  const double v = noise * settings_.amplitude + (static_cast<double>(x) - 0.5);
  int32_t word = toWord(v);
  if (settings_.limit) {
    if (word < minimum_) word = minimum_;
    if (word > maximum_) word = maximum_;
  }
  float error = static_cast<float>(static_cast<double>(word) - static_cast<double>(x));
  if (!(error >= -kErrorBound && error <= kErrorBound)) error = 0;
  if (edition_ == editionKind::fir) {
    state.ring[static_cast<std::size_t>(state.position)] = error;
    state.ring[static_cast<std::size_t>(state.position + L)] = error;
  } else {
    state.lastError = error;
  }
  return static_cast<float>((static_cast<double>(word) + 0.5) * static_cast<double>(inverse_));
}

void quantizer::runSingle(int channel, const float* in, float* out, const double* noise,
                          std::size_t n) {
  if (n == 0) return;
  const blockConstants k = constantsOf(settings_, multiplier_, inverse_, minimum_, maximum_);
  channelState& s = channels_[static_cast<std::size_t>(channel)];
  if (edition_ == editionKind::fir) {
    const int L = taps();
    firSingles[static_cast<std::size_t>(L)](k, s, coefficients(settings_.shape).data(), in, out,
                                            noise, n);
    return;
  }
  shelfLane a(s);
  runOne(k, a, in, out, noise, n);
  a.store(s);
}

void quantizer::runPair(const float* in0, float* out0, const double* noise0, const float* in1,
                        float* out1, const double* noise1, std::size_t n) {
  if (n == 0) return;
  const blockConstants k = constantsOf(settings_, multiplier_, inverse_, minimum_, maximum_);
  if (edition_ == editionKind::fir) {
    const int L = taps();
    firPairs[static_cast<std::size_t>(L)](k, channels_[0], channels_[1],
                                          coefficients(settings_.shape).data(), in0, out0, noise0,
                                          in1, out1, noise1, n);
    return;
  }
  shelfLane a(channels_[0]);
  shelfLane b(channels_[1]);
  runTwo(k, a, b, in0, out0, noise0, in1, out1, noise1, n);
  a.store(channels_[0]);
  b.store(channels_[1]);
}

void quantizer::process(legacyRandom& random, const channelIO& channel0,
                        const channelIO& channel1) {
  const DitherType type = settings_.distribution;
  const bool centred = edition_ == editionKind::standard;
  const channelIO io[kChannels] = {channel0, channel1};
  std::size_t n[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    n[c] = (io[c].input != nullptr && io[c].output != nullptr) ? io[c].count : 0;
  }

  if (n[0] > kNoiseBlock || n[1] > kNoiseBlock) {
    // Channel 0's noise has to be drawn completely before channel 1's.
    for (int c = 0; c < kChannels; ++c) {
      for (std::size_t offset = 0; offset < n[c]; offset += kNoiseBlock) {
        const std::size_t m = std::min(kNoiseBlock, n[c] - offset);
        random.fill(type, centred, noise_[0], m);
        runSingle(c, io[c].input + offset, io[c].output + offset, noise_[0], m);
      }
    }
    return;
  }

  random.fill(type, centred, noise_[0], n[0]);
  random.fill(type, centred, noise_[1], n[1]);
  // Interleaving is only the same as channel 0 first when the channels share no written memory.
  const bool shared = overlaps(io[0].output, n[0], io[1].input, n[1]) ||
                      overlaps(io[0].output, n[0], io[1].output, n[1]) ||
                      overlaps(io[0].input, n[0], io[1].output, n[1]);
  const std::size_t both = shared ? 0 : std::min(n[0], n[1]);
  runPair(io[0].input, io[0].output, noise_[0], io[1].input, io[1].output, noise_[1], both);
  for (int c = 0; c < kChannels; ++c) {
    runSingle(c, io[c].input + both, io[c].output + both, noise_[c] + both, n[c] - both);
  }
}

}  // namespace quillon

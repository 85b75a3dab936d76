// The requantiser: dither, error feedback through a coefficient set or a shelf, rounding, limit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dsp/biquad.h"
#include "dsp/dither.h"
#include "quillon/editions.h"
#include "quillon/random.h"

namespace quillon {

// One snapshot of the controls, compared as a whole.
struct quantizerSettings {
  int bits = 0;   // word length, 1..32
  int shape = 0;  // noise-shaper set 0..15 (FIR edition; 0 in the others)
  bool limit = false;
  tessel::dsp::dither::DitherType distribution = tessel::dsp::dither::DitherType::None;
  double amplitude = 0;  // in quantisation steps, a single-precision value
  double frequency = 0;  // shelf corner in Hz (shelf editions; 0 when the program has none)

  bool operator==(const quantizerSettings&) const = default;
};

// The error memory of one channel.
struct channelState {
  // The FIR edition's ring of past errors, doubled: entry j of a ring of L taps is kept at j and
  // at j + L, so the taps read one run of memory without a modulo.
  std::array<float, 2 * tessel::dsp::dither::kMaxTaps> ring{};
  int position = 0;     // ring entry of the most recent error
  float lastError = 0;  // the previous error (shelf editions)
  tessel::dsp::biquad::Section shelf;

  float errorHistory(int j) const { return ring[static_cast<std::size_t>(j)]; }
};

// One channel's part of a block: `count` samples from `input` to `output` (which may be the same
// buffer). A count of 0 leaves the channel alone.
struct channelIO {
  const float* input = nullptr;
  float* output = nullptr;
  std::size_t count = 0;
};

// Whether the float ranges [a, a + na) and [b, b + nb) share memory; empty ranges share none.
bool overlaps(const float* a, std::size_t na, const float* b, std::size_t nb);

// Owned by the processor and used on the audio thread only. Nothing here allocates, locks or makes
// a system call; callers keep the floating-point environment defined around processing
// (tessel::dsp::FloatEnvironmentGuard).
class quantizer {
 public:
  static constexpr int kChannels = 2;
  // process() draws up to this many samples of each channel's noise ahead; longer blocks run one
  // channel after the other in pieces of this size.
  static constexpr std::size_t kNoiseBlock = 2048;

  explicit quantizer(editionKind edition);

  // Re-initialisation: clears both channel states completely (errors, ring, shelf coefficients
  // and state words) and makes the next prepare recompute everything.
  void reset();

  // Once per block with the block's controls; returns at once when nothing changed. A change of
  // distribution or shape clears the error memories (not lastError); a change of frequency
  // redesigns both shelves and keeps their state.
  void prepare(double sampleRate, const quantizerSettings& settings);

  // One sample through `state` with a noise value already drawn (the definition the block path
  // reproduces bit for bit).
  float sample(channelState& state, float input, double noise);
  float sample(int channel, float input, double noise) {
    return sample(channels_[channel], input, noise);
  }

  // A block: draws channel 0's count noise values, then channel 1's, from `random` with the
  // settings' distribution (centred in edition 0), and runs each channel's samples through its
  // state, exactly as sample() would in that order.
  void process(legacyRandom& random, const channelIO& channel0, const channelIO& channel1);

  channelState& channel(int c) { return channels_[static_cast<std::size_t>(c)]; }
  const channelState& channel(int c) const { return channels_[static_cast<std::size_t>(c)]; }
  editionKind edition() const { return edition_; }
  bool ready() const { return ready_; }
  const quantizerSettings& settings() const { return settings_; }
  float multiplier() const { return multiplier_; }
  float inverse() const { return inverse_; }
  int32_t minimum() const { return minimum_; }
  int32_t maximum() const { return maximum_; }
  // The FIR edition's set `shape` as the quantizer uses it (each value rounded to single
  // precision); empty in the other editions and for unknown shapes.
  std::span<const double> coefficients(int shape) const;

 private:
  void runSingle(int channel, const float* in, float* out, const double* noise, std::size_t n);
  void runPair(const float* in0, float* out0, const double* noise0, const float* in1, float* out1,
               const double* noise1, std::size_t n);
  int taps() const;

  editionKind edition_;
  std::array<channelState, kChannels> channels_{};
  quantizerSettings settings_{};
  bool ready_ = false;
  float multiplier_ = 0;
  float inverse_ = 0;
  int32_t minimum_ = 0;
  int32_t maximum_ = 0;
  std::array<std::array<double, tessel::dsp::dither::kMaxTaps>, tessel::dsp::dither::kPresetCount>
      coefficients_{};
  std::array<int, tessel::dsp::dither::kPresetCount> tapCounts_{};
  alignas(64) double noise_[kChannels][kNoiseBlock];
};

}  // namespace quillon

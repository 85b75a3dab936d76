// The quantizer's per-sample rule written out independently, for checking rendered output.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "quillon/shelf.h"

namespace testhost {

// The levels' multiplier of a word length, 2^(bits - 1) - 0.5 in single precision; one level
// of the grid is 1 / multiplier.
inline float levelMultiplier(int bits) {
  return static_cast<float>(std::ldexp(1.0, bits - 1) - 0.5);
}

// The requantiser for dither type none (noise 0) at the parameters' defaults otherwise: limit
// on, no shaper in the FIR edition (2), the 14000 Hz shelf on the previous error in the other
// two. The shelf's coefficients come from the plug-in's own design (tested on its own); every
// step of the sample rule is repeated here.
class referenceQuantizer {
 public:
  referenceQuantizer(int edition, double sampleRate) : edition_(edition) {
    if (edition != 2)
      shelf_ = quillon::legacyShelf(static_cast<quillon::editionKind>(edition), 14000, sampleRate);
    setBits(16);
  }

  // A bit-depth change keeps the error memories.
  void setBits(int bits) {
    multiplier_ = levelMultiplier(bits);
    inverse_ = 1.0f / multiplier_;
    minimum_ = saturate(std::nearbyint(-static_cast<double>(multiplier_) - 0.5));
    maximum_ = saturate(std::nearbyint(static_cast<double>(multiplier_) - 0.5));
  }

  float sample(int channel, float input) {
    state& s = channels_[channel];
    float x = input * multiplier_;
    if (edition_ != 2) {
      const double e = s.lastError;
      const double y = shelf_.B0 * e + s.d0;
      x = static_cast<float>(static_cast<double>(x) - y);
      s.d0 = shelf_.B1 * e - shelf_.A1 * y + s.d1;
      s.d1 = shelf_.B2 * e - shelf_.A2 * y;
    }
    const double v = static_cast<double>(x) - 0.5;
    int32_t word = saturate(std::nearbyint(v));
    if (word < minimum_) word = minimum_;
    if (word > maximum_) word = maximum_;
    const float error = static_cast<float>(static_cast<double>(word) - static_cast<double>(x));
    // The error of a word held by the limit is fed back only within 16 steps.
    s.lastError = (error >= -16 && error <= 16) ? error : 0;
    return static_cast<float>((static_cast<double>(word) + 0.5) * static_cast<double>(inverse_));
  }

 private:
  struct state {
    float lastError = 0;
    double d0 = 0;
    double d1 = 0;
  };

  static int32_t saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v < -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (v > 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
  }

  int edition_;
  tessel::dsp::biquad::Coefficients shelf_{};
  state channels_[2];
  float multiplier_ = 0;
  float inverse_ = 0;
  int32_t minimum_ = 0;
  int32_t maximum_ = 0;
};

// Whether a sample is one of the levels (word + 0.5) / multiplier of a word length.
inline bool onGrid(float out, int bits) {
  const double multiplier = static_cast<double>(levelMultiplier(bits));
  const float inverse = 1.0f / static_cast<float>(multiplier);
  const double word = std::nearbyint(static_cast<double>(out) * multiplier - 0.5);
  return static_cast<float>((word + 0.5) * static_cast<double>(inverse)) == out;
}

}  // namespace testhost

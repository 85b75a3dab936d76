// The dither-noise generators: two 32-bit linear congruential generators and the draws on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dither.h"

namespace quillon {

// One per processor, shared by both channels, used only on the audio thread once constructed.
// The recurrences and single-precision shortcuts are defined to the bit; only the seeds differ
// from instance to instance.
class legacyRandom {
 public:
  struct polarPair {
    double x;
    double s;
  };

  // Seeds both generators from the system's non-deterministic source (may block at early boot,
  // never afterwards; construct off the audio thread).
  legacyRandom();

  // One noise value of `type`. `centred` (edition 0) centres uniform values on zero.
  double sample(tessel::dsp::dither::DitherType type, bool centred);
  // `count` consecutive draws of `type`, the same values and order as `count` calls of sample.
  void fill(tessel::dsp::dither::DitherType type, bool centred, double* out, std::size_t count);

  // Building blocks of the draws.
  double fastUniform(bool centred);
  double triangular();
  polarPair polar(bool centred, bool single);
  // The single-precision approximation of sqrt(-0.0625 ln(s) / s) * x; 0 where the
  // approximation of ln(s) leaves no positive radicand (s just below 1).
  static double fastGaussian(float x, float s);

  uint32_t fastState() const { return fast_; }
  uint32_t systemState() const { return system_; }
  // Tests pin the generators here; nothing in the plug-in reseeds.
  void SetStateForTest(uint32_t fast, uint32_t system) {
    fast_ = fast;
    system_ = system;
  }

 private:
  double gaussian(bool centred);
  double fastGaussianDraw(bool centred);

  uint32_t fast_ = 0;
  uint32_t system_ = 0;
};

}  // namespace quillon

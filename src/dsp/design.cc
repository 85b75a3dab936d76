// The low-shelf design with its identity-filter guards.
#include "dsp/design.h"

#include <cmath>

namespace tessel::dsp::design {

// Turns a corner frequency, gain and q into the coefficients of one biquad section, dividing by a0
// to fit the a0 = 1 form that Section runs.
biquad::Coefficients LowShelf(double frequency, double gainDb, double q, double sampleRate) {
  constexpr double twoPi = 6.283185307179586;
  const biquad::Coefficients identity = biquad::Coefficients::Identity();
  // With a sampleRate of 0 this is infinite or NaN, but nothing reads w0 until the checks below
  // have passed.
  const double w0 = frequency * twoPi / sampleRate;
  if (!std::isfinite(sampleRate) || !(sampleRate > 0)) return identity;
  if (!std::isfinite(frequency) || !(frequency > 0) || !(frequency < sampleRate / 2)) {
    return identity;
  }
  if (!std::isfinite(q) || !(q > 0)) q = 0.7071067811865476;

  // The gain at 0 Hz works out as A squared, hence 40 and not 20: 20 dB gives A = 3.162 and a gain
  // of 10.
  const double A = std::pow(10.0, gainDb / 40);
  const double alpha = std::sin(w0) / (2 * q);
  const double c = std::cos(w0);
  const double twoSqrtAAlpha = 2 * std::sqrt(A) * alpha;
  const double b0 = A * ((A + 1) - (A - 1) * c + twoSqrtAAlpha);
  const double b1 = 2 * A * ((A - 1) - (A + 1) * c);
  const double b2 = A * ((A + 1) - (A - 1) * c - twoSqrtAAlpha);
  const double a0 = (A + 1) + (A - 1) * c + twoSqrtAAlpha;
  const double a1 = -2 * ((A - 1) + (A + 1) * c);
  const double a2 = (A + 1) + (A - 1) * c - twoSqrtAAlpha;

  // gainDb is not checked on entry; a value so extreme that A overflows is caught here or in the
  // loop below.
  if (a0 == 0 || !std::isfinite(a0)) return identity;
  const biquad::Coefficients r{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
  const double values[] = {r.B0, r.B1, r.B2, r.A1, r.A2};
  for (double v : values) {
    if (!std::isfinite(v)) return identity;
  }
  return r;
}

}  // namespace tessel::dsp::design

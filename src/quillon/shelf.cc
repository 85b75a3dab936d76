// legacyShelf and legacyFrequency.
#include "quillon/shelf.h"

#include <algorithm>
#include <cmath>

#include "dsp/design.h"

namespace quillon {

double legacyShelfGain(editionKind edition) {
  if (edition != editionKind::standard) return -5.0;
  // The standard edition keeps 10^(-1/8) as a single and takes it back to decibels.
  const float linear = static_cast<float>(std::pow(10.0, -0.125));
  // The factor is 1 / ln 10, so this is 40 * log10(linear).
  return 40 * (std::log(static_cast<double>(linear)) * 0.4342944819032518);
}

tessel::dsp::biquad::Coefficients legacyShelf(editionKind edition, double frequency,
                                              double sampleRate) {
  constexpr double twoPi = 6.283185307179586;
  constexpr double halfLn2 = 0.34657359027997264;
  // The floor keeps w above 0, where w / sin(w) would be 0 / 0; the ceiling keeps w below pi. NaN
  // passes through both.
  double f = std::max(frequency, 1e-10);
  f = std::min(f, 0.499 * sampleRate);
  const double w = f * twoPi / sampleRate;
  // At low frequencies the sinh argument tends to halfLn2, so q tends to 0.5 / 0.35355 = 1.414.
  const double q = 0.5 / std::sinh(halfLn2 * std::cos(w / 2) * w / std::sin(w));
  return tessel::dsp::design::LowShelf(f, legacyShelfGain(edition), q, sampleRate);
}

namespace {
constexpr double kMinFrequency = 200;
constexpr double kMaxFrequency = 20000;
constexpr double kDefaultFrequency = 14000;
constexpr double kCurveFactor = 10;
}  // namespace

// Inverts the curve of legacyFrequency: u = 13800 / 19800 = 0.697 gives about 0.8656.
double legacyFrequencyDefault() {
  const double u = (kDefaultFrequency - kMinFrequency) / (kMaxFrequency - kMinFrequency);
  return std::log1p(u * kCurveFactor) / std::log1p(kCurveFactor);
}

double legacyFrequency(double normalized, double defaultNormalized) {
  // An exact comparison, because the rounded steps below need not return to 14000 precisely.
  if (normalized == defaultNormalized) return kDefaultFrequency;
  const double scale = std::log1p(kCurveFactor);  // ln 11
  const float n = static_cast<float>(normalized);
  // The literal is 1 / kCurveFactor in single precision, so the two must change together. n = 0.5
  // gives u = 0.2317 and about 4787 Hz; n is not clamped to 0..1.
  const float u =
      static_cast<float>(0.10000000149011612 * std::expm1(static_cast<double>(n) * scale));
  return static_cast<float>((kMaxFrequency - kMinFrequency) * static_cast<double>(u) +
                            kMinFrequency);
}

}  // namespace quillon

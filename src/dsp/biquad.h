// Biquad coefficients and the transposed direct-form-II section that runs them.
#pragma once

namespace tessel::dsp::biquad {

// (B0 + B1 z^-1 + B2 z^-2) / (1 + A1 z^-1 + A2 z^-2), normalised so that a0 = 1.
struct Coefficients {
  double B0 = 0;
  double B1 = 0;
  double B2 = 0;
  double A1 = 0;
  double A2 = 0;

  static constexpr Coefficients Identity() { return {1, 0, 0, 0, 0}; }
  bool operator==(const Coefficients&) const = default;
};

// The coefficients plus the two state words of the transposed direct form II.
struct Section : Coefficients {
  double d0 = 0;
  double d1 = 0;

  void SetCoefficients(const Coefficients& c) { static_cast<Coefficients&>(*this) = c; }
  void Reset() {
    d0 = 0;
    d1 = 0;
  }
  double ProcessSample(double x) {
    const double y = B0 * x + d0;
    d0 = B1 * x - A1 * y + d1;
    d1 = B2 * x - A2 * y;
    return y;
  }
};

}  // namespace tessel::dsp::biquad

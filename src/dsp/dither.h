// Dither type names and the sixteen noise-shaper coefficient sets of the error-feedback quantizer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::dsp::dither {

// The distribution of the noise added before rounding.
enum class DitherType : int32_t {
  None = 0,
  Rectangular = 1,
  Triangular = 2,
  Gaussian = 3,
  FastGaussian = 4,
};

// "None", "Rectangular", "Triangular", "Gaussian", "FastGaussian", or "DitherType(%d)".
std::string Name(DitherType type);

inline constexpr int kPresetCount = 16;
// The longest set; the quantizer's error ring has this many entries.
inline constexpr int kMaxTaps = 12;

// The weights of preset `index`: entry j weighs the error from j + 1 samples ago.
// Empty for index 0 and for indices outside 0..kPresetCount - 1. The view stays valid forever.
std::span<const double> Taps(int index);

// A copy of preset `index`'s weights (see Taps).
std::vector<double> Coefficients(int index);

// The display name of preset `index`; empty outside 0..kPresetCount - 1.
std::string_view PresetName(int index);

}  // namespace tessel::dsp::dither

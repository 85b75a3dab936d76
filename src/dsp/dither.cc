// The noise-shaper coefficient table and the dither type names.
#include "dsp/dither.h"

#include <array>

#include "base/format.h"

namespace tessel::dsp::dither {
namespace {

// Holds the fixed noise-shaper weight sets and gives dither types their text. One constant table
// backs the lookups by index: Taps gives a view into a row, Coefficients copies that view, and
// PresetName reads the name from the same row. An index outside the table yields an empty result,
// not an error. Name does not use the table and works on the dither type alone.
struct preset {
  std::string_view name;
  std::array<double, kMaxTaps> taps;
  // Number of leading entries of taps in use; the rest are zero padding that Taps leaves out of
  // its view.
  int count;
};

// A row's position is the preset index callers pass, so moving or inserting a row changes what an
// index selects. Each count must equal the number of weights written, because nothing checks it:
// {1.0, -0.5} with count 2 exposes two weights and hides ten zeros.
constexpr std::array<preset, kPresetCount> presetCoeffs = {{
    {"None", {}, 0},
    {"Simple Error Feedback (1st Order)", {1.0}, 1},
    {"Simple Highpass (2nd Order)", {1.0, -0.5}, 2},
    {"mod. E-weighting (2nd Order)", {1.537, -0.8367}, 2},
    {"mod. E-weighting (3rd Order)", {1.652, -1.049, 0.1382}, 3},
    {"mod. E-weighting (9th Order)",
     {1.662, -1.263, 0.4827, -0.2913, 0.1268, -0.1124, 0.03252, -0.01265, -0.03524},
     9},
    {"improved E-weighting (5th Order)", {2.033, -2.165, 1.959, -1.59, 0.6149}, 5},
    {"improved E-weighting (9th Order)",
     {2.847, -4.685, 6.214, -7.184, 6.639, -5.032, 3.263, -1.632, 0.4191},
     9},
    {"F-weighting (3rd Order)", {1.623, -0.982, 0.109}, 3},
    // The missing parenthesis is part of the name as users know it.
    {"F-weighting (9th Order",
     {2.412, -3.37, 3.937, -4.174, 3.353, -2.205, 1.281, -0.569, 0.0847},
     9},
    {"Sony \"Super Bit Mapping\"",
     {1.47933, -1.59032, 1.64436, -1.36613, 0.926704, -0.557931, 0.26786, -0.106726, 0.028516,
      0.00123066, -0.00616555, 0.003067},
     12},
    {"Reduced \"Super Bit Mapping\"",
     {1.47933, -1.59032, 1.64436, -1.36613, 0.926704, -0.557931, 0.26786, -0.106726, 0.028516,
      0.00123066},
     10},
    {"Sharp 14 kHz (7th Order)",
     {1.62019206878484, -2.26551157411517, 2.50884415683988, -2.25007947643775, 1.62160867255441,
      -0.899114621685913, 0.35350816625238},
     7},
    {"Sharp 15 kHz (8th Order)",
     {1.34860378444905, -1.80123976889643, 2.04804746376671, -1.93234174830592, 1.59264693241396,
      -1.04979311664936, 0.599422666305319, -0.213194268754789},
     8},
    {"Sharp 16 kHz (9th Order)",
     {1.07618924753262, -1.41232919229157, 1.61374140100329, -1.5996973679788, 1.42711666927426,
      -1.09986023030973, 0.750589080482029, -0.418709259968069, 0.185132272731155},
     9},
    {"Experimental",
     {1.2194769820734, -1.77912468394129, 2.18256539389233, -2.33622087251503, 2.2010985277411,
      -1.81964871362306, 1.29830681491534, -0.767889385169331, 0.320990893363264},
     9},
}};

}  // namespace

std::string Name(DitherType type) {
  switch (type) {
    case DitherType::None:
      return "None";
    case DitherType::Rectangular:
      return "Rectangular";
    case DitherType::Triangular:
      return "Triangular";
    case DitherType::Gaussian:
      return "Gaussian";
    case DitherType::FastGaussian:
      return "FastGaussian";
  }
  // Reached only by a value that matches no enumerator, for example 9 cast to the type, which
  // gives "DitherType(9)".
  return Sprintf("DitherType(%d)", static_cast<int32_t>(type));
}

std::span<const double> Taps(int index) {
  if (index < 0 || index >= kPresetCount) return {};
  const preset& p = presetCoeffs[index];
  // Row 0 gives an empty view with a non-null pointer, while a bad index gives a null one, so test
  // the size and not the pointer.
  return {p.taps.data(), static_cast<std::size_t>(p.count)};
}

std::vector<double> Coefficients(int index) {
  std::span<const double> taps = Taps(index);
  return {taps.begin(), taps.end()};
}

std::string_view PresetName(int index) {
  if (index < 0 || index >= kPresetCount) return {};
  return presetCoeffs[index].name;
}

}  // namespace tessel::dsp::dither

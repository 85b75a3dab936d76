// The shelf editions' error filter design and their single-precision frequency mapping.
#pragma once

#include "dsp/biquad.h"
#include "quillon/editions.h"

namespace quillon {

// "legacy" in a name (legacyShelf, legacyFrequency, legacyRandom, formatLegacyNumber) marks code
// that reproduces an older implementation of this effect bit for bit: its single-precision steps,
// clamps and shortcuts are the older code's, kept because the output is pinned to the bit, not
// because they are the best design. Change such code only together with its pinned tests.

// The low shelf that filters the previous error in editions 0 and 1: the frequency is held to
// 1e-10 .. 0.499 * rate, Q follows from the bandwidth of one octave, and the gain is -5 dB
// (edition 0: -5 dB as it comes back from single precision, -5.000000175524483 dB).
tessel::dsp::biquad::Coefficients legacyShelf(editionKind edition, double frequency,
                                              double sampleRate);

// The gain in dB that legacyShelf uses in `edition`.
double legacyShelfGain(editionKind edition);

// The normalised value of 14000 Hz on the "Frequency" parameter's curve (200..20000, factor 10).
double legacyFrequencyDefault();

// Hertz for a normalised "Frequency" value: the parameter's logarithmic curve evaluated in single
// precision, and exactly 14000 at the default. Pass the parameter's own Normalize(14000) as
// `defaultNormalized` where it is at hand.
double legacyFrequency(double normalized, double defaultNormalized = legacyFrequencyDefault());

}  // namespace quillon

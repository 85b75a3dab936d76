// Filter design: the Audio EQ Cookbook low shelf.
#pragma once

#include "dsp/biquad.h"

namespace tessel::dsp::design {

// A low shelf at `frequency` Hz with `gainDb` at 0 Hz, tending to unity gain above the corner.
// Gives the identity filter when the rate is not a finite positive number, the frequency is not
// inside (0, rate / 2), or the normalised coefficients are not finite. A q that is not a finite
// positive number is taken as 1/sqrt(2).
biquad::Coefficients LowShelf(double frequency, double gainDb, double q, double sampleRate);

}  // namespace tessel::dsp::design

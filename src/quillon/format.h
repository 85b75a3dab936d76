// Display texts of the processor's bit depth, shelf frequency and amplitude parameters.
#pragma once

#include <string>

namespace quillon {

// Rounds halves to even without consulting the floating-point environment, which a host may
// have changed on the calling thread.
double roundHalfEven(double x);

// Four significant digits, trailing zeros removed, large and small numbers as "1.4E0004" or
// "1.5E-0005"; the value is first cut to single precision and to four decimals.
std::string formatLegacyNumber(double v);

// The bit depth as a whole number; "0" for the minimum when the program carries no bit depth.
std::string formatDepth(double v, bool depthPresent);

// The shelf frequency by formatLegacyNumber; "0" for the minimum when the program carries no
// frequency.
std::string formatFrequency(double v, bool frequencyPresent);

}  // namespace quillon

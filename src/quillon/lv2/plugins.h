// Quillon's three LV2 plug-ins, one per edition: their permanent URIs, their UIs' URIs and their
// control ports.
#pragma once

#include <span>

#include "lv2/lv2.h"

namespace quillon {

// The plug-ins' URIs: "urn:orrinproject:quillon", "urn:orrinproject:quillon-iir-win32" and
// "urn:orrinproject:quillon-fir" for editions 0, 1 and 2. Hosts store them in their sessions:
// never change them.
inline constexpr const char* kLV2URIs[] = {
    "urn:orrinproject:quillon",
    "urn:orrinproject:quillon-iir-win32",
    "urn:orrinproject:quillon-fir",
};

// The X11 UIs of editions 0, 1 and 2, one per plug-in: their own permanent URIs.
inline constexpr const char* kLV2UIURIs[] = {
    "urn:orrinproject:quillon-ui",
    "urn:orrinproject:quillon-iir-win32-ui",
    "urn:orrinproject:quillon-fir-ui",
};

// Editions 0, 1 and 2 in that order: stereo in and out, then bit_depth, limit, dither_type,
// dither_amplitude and frequency (editions 0 and 1) or noise_shaper (edition 2). No programs: the
// five controls are the whole state.
std::span<const tessel::lv2::PluginEntry> LV2Plugins();

}  // namespace quillon

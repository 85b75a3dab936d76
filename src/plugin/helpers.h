// Text conversion between the framework's UTF-8 texts and the host's fixed UTF-16 fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vst3/abi.h"

namespace tessel::plugin {

// Units of a host String128 field, its terminating zero included.
inline constexpr size_t kString128Units = 128;

// Writes text into a 128-unit field: at most 127 units, never ending on the first half of a
// surrogate pair, then one zero unit. Invalid UTF-8 bytes become U+FFFD. Units after the zero are
// not touched; a null field is left alone.
void putUTF16(std::string_view text, vst3::char16* field);
// The same for a field of `width` units: at most width - 1 of text, then a zero.
void putUTF16(std::string_view text, vst3::char16* field, size_t width);

// The text of a host field: the units before the first zero, at most 128, with unpaired
// surrogates as U+FFFD. A null field gives the empty text.
std::string takeUTF16(const vst3::char16* field);

}  // namespace tessel::plugin

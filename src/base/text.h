// Copying texts into the host's fixed UTF-8 fields without splitting a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessel {

// Copies s into dst[0..width): at most width-1 bytes, cut on a character boundary, zero-filled.
void copyStringToChar8(std::string_view s, char* dst, size_t width);

}  // namespace tessel

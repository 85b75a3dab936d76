// Fixed-field UTF-8 copying.
#include "base/text.h"

#include <cstring>

namespace tessel {

// Copies a text into a fixed, zero-filled field, moving a cut back over continuation bytes so that
// no character is split.
void copyStringToChar8(std::string_view s, char* dst, size_t width) {
  if (dst == nullptr || width == 0) return;
  size_t n = s.size();
  if (n > width - 1) {
    n = width - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dst, s.data(), n);
  std::memset(dst + n, 0, width - n);
}

}  // namespace tessel

// Latin-1 conversion of clipboard texts.
#include "native/clipboard_text.h"

#include <cstdint>

namespace tessel::native {

namespace {
// Decodes one well-formed UTF-8 character at s[i]; returns its length, 0 if malformed.
size_t decodeUTF8(std::string_view s, size_t i, uint32_t* cp) {
  // Does no bounds check: i must be inside s, and later bytes may be read only after the length
  // test below.
  const auto b = [&](size_t k) { return uint8_t(s[i + k]); };
  const uint8_t c = b(0);
  size_t len;
  uint32_t v, min;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, v = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, v = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, v = c & 0x07, min = 0x10000;
  } else {
    // A continuation byte, or one from 0xF8 up, cannot start a character.
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; k++) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(k) & 0x3F);
  }
  // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80. Surrogates are refused
  // too.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}
}  // namespace

std::string latin1Bytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = 0;
    size_t n = decodeUTF8(utf8, i, &cp);
    if (n == 0) {
      out.push_back('?');
      // Skipping a single byte lets decoding pick up again at the next valid start.
      i++;
      continue;
    }
    // C3 A9 decodes to 0xE9 and leaves as one byte; a character from 256 up gives one '?' whatever
    // its length.
    out.push_back(cp < 256 ? char(cp) : '?');
    i += n;
  }
  return out;
}

std::string latin1String(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() * 2);
  for (char ch : latin1) {
    uint8_t c = uint8_t(ch);
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      // Two bytes suffice up to 0xFF: 0xE9 becomes C3 A9.
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace tessel::native

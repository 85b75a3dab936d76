// UTF-8 to UTF-16 and back for the host's fixed text fields.
#include "plugin/helpers.h"

#include <cstdint>
#include <vector>

namespace tessel::plugin {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i], advancing i. A byte that does not start a well-formed
// sequence (overlong forms, surrogates and values above U+10FFFF included) is one U+FFFD, and
// decoding resumes at the next byte.
char32_t decodeUTF8(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t len = 0;
  char32_t cp = 0;
  uint8_t lo = 0x80;  // bounds of the second byte, which rule out overlong and surrogate forms
  uint8_t hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (size_t k = 1; k < len; ++k) {
    const uint8_t b = byte(i + k);
    const uint8_t min = k == 1 ? lo : 0x80;
    const uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

void encodeUTF8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isHighSurrogate(char32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

void putUTF16(std::string_view text, vst3::char16* field) {
  if (!field) return;
  constexpr size_t kMaxUnits = kString128Units - 1;
  // One unit beyond the field's room is enough to know the text must be cut.
  vst3::char16 units[kMaxUnits + 1];
  size_t n = 0;
  for (size_t i = 0; i < text.size() && n <= kMaxUnits;) {
    const char32_t cp = decodeUTF8(text, i);
    if (cp < 0x10000) {
      units[n++] = static_cast<vst3::char16>(cp);
    } else {
      const char32_t v = cp - 0x10000;
      units[n++] = static_cast<vst3::char16>(0xD800 + (v >> 10));
      if (n <= kMaxUnits) units[n++] = static_cast<vst3::char16>(0xDC00 + (v & 0x3FF));
    }
  }
  if (n > kMaxUnits) {
    n = kMaxUnits;
    // Half a surrogate pair is no character.
    if (isHighSurrogate(units[n - 1])) --n;
  }
  for (size_t k = 0; k < n; ++k) field[k] = units[k];
  field[n] = 0;
}

std::string takeUTF16(const vst3::char16* field) {
  std::string out;
  if (!field) return out;
  size_t n = 0;
  while (n < kString128Units && field[n] != 0) ++n;
  for (size_t i = 0; i < n; ++i) {
    const char32_t u = field[i];
    if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(field[i + 1])) {
      const char32_t lowUnit = field[++i];
      encodeUTF8(0x10000 + ((u - 0xD800) << 10) + (lowUnit - 0xDC00), out);
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      encodeUTF8(kReplacement, out);
    } else {
      encodeUTF8(u, out);
    }
  }
  return out;
}

}  // namespace tessel::plugin

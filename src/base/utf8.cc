// UTF-8 decoding by the bounds of each sequence's second byte, and the forms built on it.
#include "base/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tessel {

namespace utf8 {

namespace {

// Decodes, repairs and converts UTF-8. sequence is the one place that judges whether bytes are
// well formed; Decode, MakeValid and ToLatin1 build on it and differ in how they treat a length of
// 0. Append and EncodeUTF16 are the encoding side and replace values that are not characters. The
// boundary functions look only at continuation bytes, and copyStringToChar8 uses Start to find its
// cut.
bool continuation(char c) {
  return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

bool isSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// The length of the well-formed sequence at text[i] and its code point, or 0 when the byte starts
// none. The second byte's bounds rule out overlong forms, surrogates and values above U+10FFFF.
size_t sequence(std::string_view text, size_t i, char32_t& c) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  size_t len = 0;
  // These bounds apply to the second byte only; the lead byte narrows them below, and later bytes
  // use the full 0x80 to 0xBF.
  uint8_t lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
    // E0 A0 80 is U+0800, the first value that needs three bytes; ED 9F BF is U+D7FF, the last
    // before the surrogates.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
    // F0 90 80 80 is U+10000, the first value that needs four bytes; F4 8F BF BF is U+10FFFF, the
    // last code point.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (len > text.size() - i) return 0;
  for (size_t k = 1; k < len; ++k) {
    const uint8_t b = byte(i + k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  return len;
}

}  // namespace

char32_t Decode(std::string_view text, size_t& i) {
  char32_t c = 0;
  const size_t len = sequence(text, i, c);
  if (len == 0) {
    ++i;
    return kReplacement;
  }
  i += len;
  return c;
}

void Append(std::string& out, char32_t c) {
  if (isSurrogate(c) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string MakeValid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool bad = false;  // inside a run of bad bytes
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t len = sequence(text, i, c);
    if (len == 0) {
      // Only the first byte of a bad run writes a replacement, so two stray bytes in a row give
      // one U+FFFD here but two through Decode.
      if (!bad) Append(out, kReplacement);
      bad = true;
      ++i;
      continue;
    }
    bad = false;
    out.append(text, i, len);
    i += len;
  }
  return out;
}

size_t Start(std::string_view text, size_t i) {
  if (i >= text.size()) return text.size();
  while (i > 0 && continuation(text[i])) --i;
  return i;
}

size_t Before(std::string_view text, size_t i) {
  // Clamping first lets an index past the end count as the end, giving the start of the last
  // character.
  i = std::min(i, text.size());
  if (i == 0) return 0;
  --i;
  while (i > 0 && continuation(text[i])) --i;
  return i;
}

size_t After(std::string_view text, size_t i) {
  if (i >= text.size()) return text.size();
  ++i;
  while (i < text.size() && continuation(text[i])) ++i;
  return i;
}

size_t Offset(std::string_view text, size_t n) {
  size_t i = 0;
  for (; n > 0 && i < text.size(); --n) i = After(text, i);
  return i;
}

size_t Count(std::string_view text) {
  size_t n = 0;
  for (const char c : text) n += continuation(c) ? 0 : 1;
  return n;
}

std::string FromLatin1(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() * 2);
  // The cast keeps byte 0xE9 as U+00E9; a negative char would widen to a huge value and be
  // replaced.
  for (const char c : latin1) Append(out, static_cast<uint8_t>(c));
  return out;
}

std::string ToLatin1(std::string_view text, char missing) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t len = sequence(text, i, c);
    // The length is tested first because a failed sequence may leave a partial value in c.
    out.push_back(len != 0 && c < 0x100 ? static_cast<char>(c) : missing);
    i += len != 0 ? len : 1;
  }
  return out;
}

size_t EncodeUTF16(char32_t c, char16_t units[2]) {
  if (isSurrogate(c) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x10000) {
    units[0] = static_cast<char16_t>(c);
    return 1;
  }
  // U+1F600 leaves 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give
  // 0xDE00.
  const char32_t v = c - 0x10000;
  units[0] = static_cast<char16_t>(0xD800 + (v >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  return 2;
}

std::u16string ToUTF16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char16_t units[2];
    out.append(units, EncodeUTF16(Decode(text, i), units));
  }
  return out;
}

std::string FromUTF16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Reverses the split in EncodeUTF16; the increment consumes the low surrogate so that the
      // loop does not visit it again.
      Append(out, 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else {
      Append(out, u);  // an unpaired surrogate appends U+FFFD
    }
  }
  return out;
}

}  // namespace utf8

void copyStringToChar8(std::string_view s, char* dst, size_t width) {
  if (dst == nullptr || width == 0) return;
  // A text shorter than the field fits with its zero. Otherwise byte width-1 is the first that
  // must go: "aé" is three bytes, so at width 3 the cut moves from 2 back to 1 and only "a" is
  // copied.
  const size_t n = s.size() < width ? s.size() : utf8::Start(s, width - 1);
  std::memcpy(dst, s.data(), n);
  std::memset(dst + n, 0, width - n);
}

}  // namespace tessel

// Fixed fields, UTF-16 and class ids as text.
#include "text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/utf8.h"

namespace vst3host {

std::string FieldText(const char* field, size_t width) {
  // A field filled to its last byte has no terminator; strnlen then stops at `width`.
  return std::string(field, strnlen(field, width));
}

std::string Utf8(const vst3::char16* text, size_t width) {
  size_t n = 0;
  while (n < width && text[n] != 0) ++n;
  return tessel::utf8::FromUTF16(std::u16string_view(text, n));
}

std::string HexId(const void* bytes) {
  // Unsigned, so that 0x9F prints as 9F; a negative char would be sign-extended to FFFFFF9F.
  const auto* b = static_cast<const unsigned char*>(bytes);
  std::string s;
  // Two digits and the terminator snprintf writes.
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", b[i]);
    s += digits;
  }
  return s;
}

}  // namespace vst3host

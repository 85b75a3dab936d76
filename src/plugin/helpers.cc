// The host's fixed UTF-16 text fields, filled and read through the base text codec.
#include "plugin/helpers.h"

#include "base/utf8.h"

namespace tessel::plugin {

void putUTF16(std::string_view text, vst3::char16* field) {
  putUTF16(text, field, kString128Units);
}

void putUTF16(std::string_view text, vst3::char16* field, size_t width) {
  if (!field || width == 0) return;
  const size_t maxUnits = width - 1;
  size_t n = 0;
  // A character that does not fit whole is left out: half a surrogate pair is no character.
  for (size_t i = 0; i < text.size();) {
    char16_t units[2];
    const size_t len = utf8::EncodeUTF16(utf8::Decode(text, i), units);
    if (n + len > maxUnits) break;
    for (size_t k = 0; k < len; ++k) field[n++] = units[k];
  }
  field[n] = 0;
}

std::string takeUTF16(const vst3::char16* field) {
  if (!field) return {};
  size_t n = 0;
  while (n < kString128Units && field[n] != 0) ++n;
  return utf8::FromUTF16(std::u16string_view(field, n));
}

}  // namespace tessel::plugin

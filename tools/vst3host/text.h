// The texts of the module's records: fixed 8-bit fields, UTF-16 strings and class ids.
#pragma once

#include <cstddef>
#include <string>

#include "vst3/abi.h"

namespace vst3host {

namespace vst3 = tessel::vst3;

// A fixed text field up to its first zero byte (never past its end).
std::string FieldText(const char* field, size_t width);

// UTF-16 text up to its first zero (at most `width` units) as UTF-8, by the tree's one text
// codec (base/utf8); an unpaired surrogate becomes U+FFFD.
std::string Utf8(const vst3::char16* text, size_t width);

// 32 upper-case hex digits of 16 bytes in memory order, as hosts print class ids.
std::string HexId(const void* bytes);

}  // namespace vst3host

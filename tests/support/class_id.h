// The rule Quillon's class identifiers were made by, computed with libcrypto for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace testsupport {

// The MD5 digest of id's bytes with byte 6 = (byte 6 & 0x0F) | 0x40 (version 4) and byte 8 =
// (byte 8 & 0x3F) | 0x80 (the variant). Throws std::runtime_error when no digest can be had.
std::array<uint8_t, 16> generateDeterministicUID(std::string_view id);

}  // namespace testsupport

// Quillon's three editions, by the numbers their plug-in classes register with.
#pragma once

#include <optional>

namespace quillon {

enum class editionKind : int {
  // "Quillon": the low shelf on the previous error, its gain taken back from single precision;
  // uniform noise centred on zero.
  standard = 0,
  // "Quillon (IIR Win32)": the same shelf at exactly -5 dB; uniform noise from 0 to 2.
  iirWin32 = 1,
  // "Quillon (FIR)": one of sixteen fixed error-feedback sets instead of the shelf; uniform
  // noise from 0 to 2.
  fir = 2,
};

// The edition numbered `value`, or nothing outside 0..2.
constexpr std::optional<editionKind> editionOf(int value) {
  if (value < 0 || value > 2) return std::nullopt;
  return static_cast<editionKind>(value);
}

}  // namespace quillon

// The editor model's tables, frequency positions and bit-depth parser.
#include "quillon/editor_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quillon/format.h"

namespace quillon {

// The painter truncates the control's value to an index here, so 2.0 shows "Triangular"; moving an
// entry changes which text a value shows. The shape list below is read the same way.
const std::array<std::string_view, 5> ditherTypeTexts = {"none", "Rectangle", "Triangular", "Gauss",
                                                         "Fast Gauss"};

const std::array<std::string_view, 16> noiseShaperTexts = {
    "None",
    "Simple Error Feedback (1st Order)",
    "Simple Highpass (2nd Order)",
    "mod. E-weighting (2nd Order)",
    "mod. E-weighting (3rd Order)",
    "mod. E-weighting (9th Order)",
    "improved E-weighting (5th Order)",
    "improved E-weighting (9th Order)",
    "F-weighting (3rd Order)",
    "F-weighting (9th Order)",
    "Sony \"Super Bit Mapping\"",
    "Reduced \"Super Bit Mapping\"",
    "Sharp 14 kHz (7th Order)",
    "Sharp 15kHz (8th Order)",
    "Sharp 16kHz (9th Order)",
    "Experimental",
};

using namespace tessel::panel;

const std::array<Key, 23> ditherHostKeys = {
    KeyNone,       // 0
    KeyBackspace,  // 1 back
    KeyTab,        // 2 tab
    KeyNone,       // 3 clear
    KeyEnter,      // 4 return
    KeyNone,       // 5 pause
    KeyEscape,     // 6 escape
    KeySpace,      // 7 space
    KeyNone,       // 8 next
    KeyEnd,        // 9 end
    KeyHome,       // 10 home
    KeyLeft,       // 11
    KeyUp,         // 12
    KeyRight,      // 13
    KeyDown,       // 14
    KeyPageUp,     // 15
    KeyPageDown,   // 16
    KeyNone,       // 17 select
    KeyNone,       // 18 print
    KeyNone,       // 19 enter
    KeyNone,       // 20 snapshot
    KeyNone,       // 21 insert
    KeyDelete,     // 22 delete
};

ditherKey hostKey(tessel::plugin::EditorKey key) {
  ditherKey k;
  k.rune = key.Character;
  // Zero is below 32 too, so a key without a character is also looked up by its code. The rune
  // keeps the raw character in every case.
  if (key.Character < 32) {
    // Checked before the cast, since a negative code would turn into a huge index. Codes outside
    // 0..22 leave KeyNone.
    if (key.Code >= 0 && key.Code < int(ditherHostKeys.size())) {
      k.key = ditherHostKeys[static_cast<size_t>(key.Code)];
    }
  } else if (key.Character == ' ') {
    k.key = KeySpace;
  }
  if (key.Modifiers & tessel::plugin::EditorModifierShift) k.mods |= ModShift;
  if (key.Modifiers &
      (tessel::plugin::EditorModifierAlternate | tessel::plugin::EditorModifierControl)) {
    k.mods |= ModControl;
  }
  return k;
}

double dialAngle(double amplitude) {
  // Amplitude 1 is a quarter of the range but half the sweep: 135 + 270 * 0.5 = 270, straight up.
  // A negative amplitude gives NaN.
  return kDialStartAngle + kDialSweep * std::sqrt(amplitude / 4);
}

namespace {
// The logarithm at the top of the range, where log1p's argument is 100; dividing by it puts 20000
// Hz at exactly 1000.
const double kLn101 = std::log(101.0);
}  // namespace

double frequencyPosition(double frequency) {
  // 10100 Hz is halfway in Hz: log1p(50) / ln 101 is about 0.8519, so position 852. Nothing is
  // clamped, and frequencies under 200 Hz come out negative.
  return roundHalfEven(1000 * std::log1p(100 * (frequency - 200) / 19800) / kLn101);
}

double frequencyAtPosition(double position) {
  // Inverse of frequencyPosition, but that one rounds to whole positions, so a round trip drifts:
  // 852 gives about 10102.6 Hz, not 10100.
  const float scaled = static_cast<float>(0.01 * std::expm1(0.001 * position * kLn101));
  return static_cast<float>(19800 * static_cast<double>(scaled) + 200);
}

namespace {

// Digits of `digits` in `base` (10 or 16) as an unsigned value not above `limit`; false on an
// empty number, a bad digit or overflow.
bool readDigits(std::string_view digits, uint32_t base, uint64_t limit, uint64_t& out) {
  if (digits.empty()) return false;
  uint64_t v = 0;
  for (char c : digits) {
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    v = v * base + d;
    // Testing after each digit keeps v within 32 bits for the limits used here, so the next
    // multiply cannot overflow 64 bits, however long the text. It also stops before later digits
    // are checked, so false does not tell overflow from a bad digit.
    if (v > limit) return false;
  }
  out = v;
  return true;
}

inline constexpr tessel::Sentinel errInvalidDepthText{"quillon: invalid bit depth text"};

}  // namespace

namespace {

// A field text taken apart: its sign, its base and its digits (not yet checked).
struct numberText {
  bool negative = false;
  uint32_t base = 10;
  // Points into the caller's text and must not outlive it.
  std::string_view digits;
};

// Never fails: "-0x1F" gives negative, base 16 and "1F", while a lone "-$" gives empty digits for
// readDigits to refuse. A leading zero alone stays decimal, so "010" is ten.
numberText splitNumber(std::string_view text) {
  numberText n;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    n.negative = text[0] == '-';
    text.remove_prefix(1);
  }
  size_t prefix = 0;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    prefix = 2;
  } else if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X")) {
    prefix = 1;
  }
  if (prefix > 0) n.base = 16;
  n.digits = text.substr(prefix);
  return n;
}

}  // namespace

tessel::Result<int32_t> spinEditValue(std::string_view text) {
  const numberText n = splitNumber(text);
  uint64_t v = 0;
  if (n.base == 16) {
    if (!readDigits(n.digits, 16, UINT32_MAX, v)) return {0, tessel::Error(errInvalidDepthText)};
    // Negated in unsigned arithmetic, so "-0x80000000" wraps instead of overflowing.
    uint32_t bits = static_cast<uint32_t>(v);
    if (n.negative) bits = 0u - bits;
    // The upper half of the range wraps to negatives: "0xFFFFFFFF" is -1 and "-0xFFFFFFFF" is 1.
    return {static_cast<int32_t>(bits), {}};
  }
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
  const uint64_t limit = n.negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (!readDigits(n.digits, 10, limit, v)) return {0, tessel::Error(errInvalidDepthText)};
  // Negated in 64 bits, because 2147483648 does not fit in an int32_t before its sign is applied.
  const int64_t signedValue = n.negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return {static_cast<int32_t>(signedValue), {}};
}

std::optional<int32_t> spinEditNumber(std::string_view text) {
  const tessel::Result<int32_t> value = spinEditValue(text);
  if (value.ok()) return value.value;
  const numberText n = splitNumber(text);
  // Only overflow is left for digits that all read in their base.
  uint64_t ignored = 0;
  // all_of is true for an empty range, hence the separate empty test. One digit is at most 15, so
  // the limit cannot reject it and only bad digits fail.
  if (n.digits.empty() || !std::all_of(n.digits.begin(), n.digits.end(), [&](char c) {
        return readDigits(std::string_view(&c, 1), n.base, UINT32_MAX, ignored);
      })) {
    return std::nullopt;
  }
  // The typed sign picks the end, in hexadecimal too: "0x100000000" gives 2147483647, although
  // "0xFFFFFFFF" reads as -1.
  return n.negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

}  // namespace quillon

// Keysym choice, case conversion and keysym characters, following the core protocol's rules.
#include "native/detail/keymap.h"

namespace tessel::native {

namespace {
constexpr uint32_t kCapsLock = 0xFFE5;
constexpr uint32_t kShiftLock = 0xFFE6;
constexpr uint32_t kNumLock = 0xFF7F;
constexpr uint32_t kModeSwitch = 0xFF7E;
}  // namespace

// The test against minKeycode comes before the subtraction, which would wrap round as unsigned.
// The column test keeps a large column from reading into the next keycode's row. With minKeycode 8
// and perCode 4, code 10 and column 1 read index (10 - 8) * 4 + 1 = 9.
uint32_t x11Keymap::at(uint32_t code, uint32_t column) const {
  if (code < minKeycode || column >= perCode) return 0;
  size_t i = size_t(code - minKeycode) * perCode + column;
  return i < syms.size() ? syms[i] : 0;
}

// Looks keysyms up through at(), so minKeycode, perCode and syms must already hold the new table;
// loadKeymap fills them first. Everything found earlier is cleared, so a reload forgets modifiers
// that have moved.
void x11Keymap::setModifiers(const uint8_t* codes, uint32_t perModifier) {
  numLock = modeSwitch = 0;
  lockIsCaps = lockIsShift = false;
  for (uint32_t row = 0; row < 8; row++) {
    for (uint32_t k = 0; k < perModifier; k++) {
      uint8_t code = codes[row * perModifier + k];
      if (code == 0) continue;
      for (uint32_t col = 0; col < perCode; col++) {
        uint32_t sym = at(code, col);
        // Row 1 is Lock, rows 0 and 2 are Shift and Control, and rows 3 to 7 are Mod1 to Mod5. A
        // row number is also the bit number in the state word, so Num_Lock in row 4 gives 1 << 4 =
        // 16.
        if (row == 1) {
          if (sym == kCapsLock) lockIsCaps = true;
          if (sym == kShiftLock) lockIsShift = true;
        } else if (row >= 3) {
          if (sym == kNumLock) numLock = 1u << row;
          if (sym == kModeSwitch) modeSwitch = 1u << row;
        }
      }
    }
  }
}

uint32_t x11Keymap::lookup(uint32_t code, uint32_t state) const {
  uint32_t col = 0;
  // The second pair of columns counts only when the keycode has a keysym there; otherwise the
  // first pair is used even with Mode_switch held.
  if (modeSwitch != 0 && (state & modeSwitch) != 0 && (at(code, 2) != 0 || at(code, 3) != 0)) {
    col = 2;
  }
  uint32_t lower = at(code, col), upper = at(code, col + 1);
  // An empty second column is filled from the first: a lone 'a' becomes the pair 'a', 'A', and a
  // keysym without case stands in both places.
  if (upper == 0) {
    auto [l, u] = convertCase(lower);
    if (l != u) {
      lower = l;
      upper = u;
    } else {
      upper = lower;
    }
  }
  const bool shift = (state & x11ShiftMask) != 0, lock = (state & x11LockMask) != 0;
  // Num Lock turns Shift round for keypad keys. A key with 0xFF95 (KP_Home) and 0xFFB7 (KP_7)
  // gives KP_7 with Num Lock alone and KP_Home with Shift added. Caps Lock has no say here, but
  // Shift Lock acts as Shift.
  if (numLock != 0 && (state & numLock) != 0 && isKeypad(upper)) {
    return (shift || (lock && lockIsShift)) ? lower : upper;
  }
  if (!shift && !lock) return lower;
  // Caps Lock changes letters only: convertCase returns '1' unchanged, so a key with '1' and '!'
  // still gives '1'.
  if (!shift && lock && lockIsCaps) return convertCase(lower).second;
  if (shift) return (lock && lockIsCaps) ? convertCase(upper).second : upper;
  if (lock && lockIsShift) return upper;
  return lower;
}

std::pair<uint32_t, uint32_t> convertCase(uint32_t sym) {
  // 0xD7 and 0xF7 are the multiplication and division signs. They lie inside the Latin-1 letter
  // ranges but have no case.
  if ((sym >= 'A' && sym <= 'Z') || (sym >= 0xC0 && sym <= 0xDE && sym != 0xD7)) {
    return {sym + 32, sym};
  }
  if ((sym >= 'a' && sym <= 'z') || (sym >= 0xE0 && sym <= 0xFE && sym != 0xF7)) {
    return {sym, sym - 32};
  }
  // Keysyms from 0x1000000 up carry a Unicode code point in the rest of the value. Only ASCII
  // letters are paired here; other characters come back as (sym, sym).
  if (sym >= 0x1000000) {
    uint32_t ch = sym - 0x1000000;
    if (ch >= 'A' && ch <= 'Z') return {sym + 32, sym};
    if (ch >= 'a' && ch <= 'z') return {sym, sym - 32};
  }
  return {sym, sym};
}

bool isKeypad(uint32_t sym) {
  return sym >= 0xFF80 && sym <= 0xFFBD;
}

int32_t keysymRune(uint32_t sym) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return int32_t(sym);
  if (sym >= 0x1000100 && sym <= 0x110FFFF) return int32_t(sym - 0x1000000);
  if (sym == 0x20AC) return 0x20AC;
  if (sym == 0xFF80) return ' ';
  // Indexes the string by distance from 0xFFAA: 0xFFAD is entry 3, '-'.
  if (sym >= 0xFFAA && sym <= 0xFFAF) return "*+,-./"[sym - 0xFFAA];
  if (sym >= 0xFFB0 && sym <= 0xFFB9) return int32_t('0' + (sym - 0xFFB0));
  return 0;
}

Key keysymKey(uint32_t sym) {
  switch (sym) {
    case 0x20:
      return KeySpace;
    case 0xFE20:
      return KeyBackTab;
    case 0xFF08:
      return KeyBackspace;
    case 0xFF09:
      return KeyTab;
    case 0xFF0D:
    case 0xFF8D:
      return KeyEnter;
    case 0xFF1B:
      return KeyEscape;
    case 0xFF50:
    case 0xFF95:
      return KeyHome;
    case 0xFF51:
    case 0xFF96:
      return KeyLeft;
    case 0xFF52:
    case 0xFF97:
      return KeyUp;
    case 0xFF53:
    case 0xFF98:
      return KeyRight;
    case 0xFF54:
    case 0xFF99:
      return KeyDown;
    case 0xFF55:
    case 0xFF9A:
      return KeyPageUp;
    case 0xFF56:
    case 0xFF9B:
      return KeyPageDown;
    case 0xFF57:
    case 0xFF9C:
      return KeyEnd;
    case 0xFF63:
    case 0xFF9E:
      return KeyInsert;
    case 0xFFFF:
    case 0xFF9F:
      return KeyDelete;
    default:
      break;
  }
  // Relies on the function keys being consecutive in Key: 0xFFC9 is 11 past 0xFFBE and gives KeyF1
  // + 11.
  if (sym >= 0xFFBE && sym <= 0xFFC9) return Key(KeyF1 + (sym - 0xFFBE));
  return KeyNone;
}

// Alt and Super are taken from fixed bits, not from the modifier map. Bits without a test here,
// such as 16, are dropped; callers that need them keep the raw state.
Modifiers x11Mods(uint32_t state) {
  Modifiers m = 0;
  if (state & 1) m |= ModShift;
  if (state & 4) m |= ModControl;
  if (state & 8) m |= ModAlt;
  if (state & 64) m |= ModSuper;
  if (state & 2) m |= ModCapsLock;
  return m;
}

// Button n sets bit n, so bit 0 stays clear: state 0x500 has buttons 1 and 3 down and gives 2 + 8
// = 10.
ButtonMask x11Buttons(uint32_t state) {
  ButtonMask b = 0;
  if (state & 0x100) b |= 1 << 1;
  if (state & 0x200) b |= 1 << 2;
  if (state & 0x400) b |= 1 << 3;
  return b;
}

}  // namespace tessel::native

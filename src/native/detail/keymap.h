// The core-protocol keyboard mapping: keysym choice for a keycode and state, case pairs, and the
// characters and named keys of keysyms. No server is needed here.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "native/native.h"

namespace tessel::native {

// X state-word bits this file reads.
inline constexpr uint32_t x11ShiftMask = 1;
inline constexpr uint32_t x11LockMask = 2;
inline constexpr uint32_t x11ControlMask = 4;

struct x11Keymap {
  uint32_t minKeycode = 0;
  uint32_t perCode = 0;        // keysyms per keycode
  std::vector<uint32_t> syms;  // (keycode - minKeycode) * perCode + column
  uint32_t numLock = 0;        // modifier bit carrying Num_Lock, 0 if none
  uint32_t modeSwitch = 0;     // modifier bit carrying Mode_switch, 0 if none
  bool lockIsCaps = false;
  bool lockIsShift = false;

  // The keysym at a keycode's column; 0 outside the table.
  uint32_t at(uint32_t code, uint32_t column) const;
  // Reads the modifier map: eight rows of perModifier keycodes (0 for an empty slot).
  void setModifiers(const uint8_t* codes, uint32_t perModifier);
  // The keysym the core protocol chooses for the keycode in this state.
  uint32_t lookup(uint32_t code, uint32_t state) const;
};

// The (lower, upper) case pair of a keysym; (sym, sym) when it has none.
std::pair<uint32_t, uint32_t> convertCase(uint32_t sym);
bool isKeypad(uint32_t sym);
// The Unicode character of a keysym, 0 if none.
int32_t keysymRune(uint32_t sym);
// The named key of a keysym, KeyNone if none.
Key keysymKey(uint32_t sym);
// The Modifiers bits of an X state word.
Modifiers x11Mods(uint32_t state);
// The ButtonMask bits of an X state word.
ButtonMask x11Buttons(uint32_t state);

}  // namespace tessel::native

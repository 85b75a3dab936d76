// Keysym choice over a keymap built in the test, and the keysym tables.
#include "native/detail/keymap.h"

#include <gtest/gtest.h>

namespace tessel::native {
namespace {

constexpr uint32_t kShift = 1, kLock = 2, kControl = 4, kMod2 = 0x10, kMod5 = 0x80;
constexpr uint32_t kOmega = 0x7D9;  // Greek_OMEGA

// Keycodes 8.. with four columns each; a modifier map of two keycodes per row.
x11Keymap makeKeymap(uint8_t lockKeycode) {
  x11Keymap k;
  k.minKeycode = 8;
  k.perCode = 4;
  k.syms.assign(size_t(100 - 8) * 4, 0);
  auto set = [&](uint32_t code, std::initializer_list<uint32_t> cols) {
    uint32_t i = 0;
    for (uint32_t s : cols) k.syms[(code - 8) * 4 + i++] = s;
  };
  set(38, {'a', 'A'});
  set(54, {'c'});
  set(24, {'q', 'Q', '@', kOmega});
  set(26, {'e', 'E'});
  set(79, {0xFF95, 0xFFB7});  // KP_Home, KP_7
  set(66, {0xFFE5});          // Caps_Lock
  set(67, {0xFFE6});          // Shift_Lock
  set(77, {0xFF7F});          // Num_Lock
  set(92, {0xFF7E});          // Mode_switch
  set(50, {0xFFE1});          // Shift_L
  set(41, {0x1000101});       // a Unicode keysym without a case pair
  set(42, {0xD7});            // multiply sign: no case
  uint8_t mods[16] = {};
  mods[0] = 50;           // Shift
  mods[2] = lockKeycode;  // Lock
  mods[4 * 2] = 77;       // Mod2
  mods[7 * 2 + 1] = 92;   // Mod5
  k.setModifiers(mods, 2);
  return k;
}

TEST(Keymap, ModifierRowsNameTheirKeys) {
  x11Keymap caps = makeKeymap(66);
  EXPECT_TRUE(caps.lockIsCaps);
  EXPECT_FALSE(caps.lockIsShift);
  EXPECT_EQ(caps.numLock, kMod2);
  EXPECT_EQ(caps.modeSwitch, kMod5);
  x11Keymap shiftLock = makeKeymap(67);
  EXPECT_FALSE(shiftLock.lockIsCaps);
  EXPECT_TRUE(shiftLock.lockIsShift);
  x11Keymap none = makeKeymap(0);
  EXPECT_FALSE(none.lockIsCaps || none.lockIsShift);
  // Num_Lock or Mode_switch in Shift, Lock or Control rows carries nothing.
  x11Keymap k = makeKeymap(77);
  EXPECT_FALSE(k.lockIsCaps);
  EXPECT_EQ(k.numLock, kMod2);
}

TEST(Keymap, LookupFollowsTheCoreRules) {
  struct Case {
    uint8_t lockKey;
    uint32_t code, state, want;
  } cases[] = {
      {66, 38, 0, 'a'},
      {66, 38, kShift, 'A'},
      {66, 38, kLock, 'A'},           // Caps Lock alone
      {66, 38, kShift | kLock, 'A'},  // Caps Lock with Shift: the upper case of upper
      {66, 38, kControl, 'a'},
      {67, 38, kLock, 'A'},  // Shift Lock
      {67, 38, kShift | kLock, 'A'},
      {0, 38, kLock, 'a'},  // Lock carrying neither
      {66, 54, 0, 'c'},     // one column: the case pair stands in for upper
      {66, 54, kShift, 'C'},
      {66, 54, kLock, 'C'},
      {66, 79, 0, 0xFF95},  // keypad without Num Lock
      {66, 79, kMod2, 0xFFB7},
      {66, 79, kMod2 | kShift, 0xFF95},
      {66, 79, kMod2 | kLock, 0xFFB7},  // Caps Lock does not undo Num Lock
      {67, 79, kMod2 | kLock, 0xFF95},  // Shift Lock does
      {66, 24, kMod5, '@'},             // Mode_switch picks the second group
      {66, 24, kMod5 | kShift, kOmega},
      {66, 26, kMod5, 'e'},  // no second group: the first stays
      {66, 41, kShift, 0x1000101},
      {66, 42, kShift, 0xD7},
      {66, 7, 0, 0},    // below the table
      {66, 200, 0, 0},  // above it
  };
  for (const Case& c : cases) {
    x11Keymap k = makeKeymap(c.lockKey);
    EXPECT_EQ(k.lookup(c.code, c.state), c.want)
        << "code " << c.code << " state " << c.state << " lock key " << int(c.lockKey);
  }
}

TEST(Keymap, ConvertCase) {
  struct Case {
    uint32_t sym, lower, upper;
  } cases[] = {
      {'A', 'a', 'A'},
      {'z', 'z', 'Z'},
      {0xC0, 0xE0, 0xC0},
      {0xDE, 0xFE, 0xDE},
      {0xD7, 0xD7, 0xD7},
      {0xF7, 0xF7, 0xF7},
      {0xE9, 0xE9, 0xC9},
      {'1', '1', '1'},
      {0x1000041, 0x1000061, 0x1000041},
      {0x1000062, 0x1000062, 0x1000042},
      {0x10000C9, 0x10000C9, 0x10000C9},
      {0xFF51, 0xFF51, 0xFF51},
  };
  for (const Case& c : cases) {
    auto [l, u] = convertCase(c.sym);
    EXPECT_EQ(l, c.lower) << std::hex << c.sym;
    EXPECT_EQ(u, c.upper) << std::hex << c.sym;
  }
}

TEST(Keymap, KeysymRunes) {
  struct Case {
    uint32_t sym;
    int32_t rune;
  } cases[] = {
      {0x1F, 0},
      {' ', ' '},
      {'~', '~'},
      {0x7F, 0},
      {0x9F, 0},
      {0xA0, 0xA0},
      {0xFF, 0xFF},
      {0x100, 0},
      {0x10000FF, 0},
      {0x1000100, 0x100},
      {0x110FFFF, 0x10FFFF},
      {0x1110000, 0},
      {0x20AC, 0x20AC},
      {0xFF80, ' '},
      {0xFFAA, '*'},
      {0xFFAB, '+'},
      {0xFFAC, ','},
      {0xFFAD, '-'},
      {0xFFAE, '.'},
      {0xFFAF, '/'},
      {0xFFB0, '0'},
      {0xFFB9, '9'},
      {0xFF8D, 0},
      {0xFF0D, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(keysymRune(c.sym), c.rune) << std::hex << c.sym;
}

TEST(Keymap, KeysymKeys) {
  struct Case {
    uint32_t sym;
    Key key;
  } cases[] = {
      {0x20, KeySpace},      {0xFE20, KeyBackTab}, {0xFF08, KeyBackspace}, {0xFF09, KeyTab},
      {0xFF0D, KeyEnter},    {0xFF8D, KeyEnter},   {0xFF1B, KeyEscape},    {0xFF50, KeyHome},
      {0xFF95, KeyHome},     {0xFF51, KeyLeft},    {0xFF96, KeyLeft},      {0xFF52, KeyUp},
      {0xFF97, KeyUp},       {0xFF53, KeyRight},   {0xFF98, KeyRight},     {0xFF54, KeyDown},
      {0xFF99, KeyDown},     {0xFF55, KeyPageUp},  {0xFF9A, KeyPageUp},    {0xFF56, KeyPageDown},
      {0xFF9B, KeyPageDown}, {0xFF57, KeyEnd},     {0xFF9C, KeyEnd},       {0xFF63, KeyInsert},
      {0xFF9E, KeyInsert},   {0xFFFF, KeyDelete},  {0xFF9F, KeyDelete},    {0xFFBE, KeyF1},
      {0xFFC9, KeyF12},      {0xFFCA, KeyNone},    {'a', KeyNone},         {0xFFB7, KeyNone},
  };
  for (const Case& c : cases) EXPECT_EQ(keysymKey(c.sym), c.key) << std::hex << c.sym;
}

TEST(Keymap, StateWordBits) {
  EXPECT_EQ(x11Mods(1 | 2 | 4 | 8 | 16 | 32 | 64 | 128),
            ModShift | ModControl | ModAlt | ModSuper | ModCapsLock);
  EXPECT_EQ(x11Mods(0x10 | 0x20 | 0x80 | 0x100), 0);
  EXPECT_EQ(x11Buttons(0x100 | 0x400), (1 << 1) | (1 << 3));
  EXPECT_EQ(x11Buttons(0x200 | 0x800 | 0x1000), 1 << 2);
}

}  // namespace
}  // namespace tessel::native

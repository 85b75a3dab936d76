// The editor's window-independent model: the panel state the painter draws, the hooks into the
// view, the input it takes (in the panel kit's decoded vocabulary), the layout, the list texts,
// the host key table, the frequency positions and the bit-depth text parser.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "panel/input.h"
#include "plugin/editor.h"
#include "quillon/editions.h"

namespace quillon {

// Logical panel sizes: the shelf editions, and the FIR edition with its noise-shaper list.
inline constexpr tessel::plugin::EditorSize kShelfPanelSize{241, 56};
inline constexpr tessel::plugin::EditorSize kFIRPanelSize{251, 85};
// The logical panel size of an edition.
inline constexpr tessel::plugin::EditorSize panelSizeOf(editionKind edition) {
  return edition == editionKind::fir ? kFIRPanelSize : kShelfPanelSize;
}

// Everything the panel painter draws from; the view repaints when it differs from the last
// painted state.
struct ditherPanelState {
  std::array<double, 5> values{};  // shown values by control id
  std::string depth;               // the bit-depth field's text, UTF-8
  int focus = -1;                  // focused control id, -1 for none
  size_t caret = 0;                // byte offsets into depth; the selection runs between them
  size_t anchor = 0;
  int spin = 0;  // +1 upper spin button held, -1 lower one, 0 none
  bool operator==(const ditherPanelState&) const = default;
};

// What the model asks of its view. Any hook may be empty.
struct ditherHooks {
  std::function<void()> draw;        // repaint if the panel state changed
  std::function<void()> focus;       // take the keyboard focus
  std::function<bool()> capture;     // grab the pointer; whether it worked
  std::function<void()> release;     // release the grab
  std::function<void(int id)> menu;  // open the list menu of a control
  bool spinEditText = false;         // keep typed texts such as "+5" or "0x1f" in the field
};

// A pointer event in window pixels.
struct ditherPointer {
  tessel::plugin::EditorSize window;  // the window's size in pixels
  tessel::panel::Button button = tessel::panel::ButtonNone;
  tessel::panel::Modifiers mods = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// A key, from the window or from the host, as the model takes it.
struct ditherKey {
  tessel::panel::Key key = tessel::panel::KeyNone;  // the named key, if any
  char32_t rune = 0;    // the key's character, also while Control is held; 0 for none
  bool keypad = false;  // on the numeric keypad: only its digits and Enter act
  tessel::panel::Modifiers mods = 0;
};

// The named key of each host virtual key code 0..22, KeyNone where the model has none.
extern const std::array<tessel::panel::Key, 23> ditherHostKeys;

// A host key in the model's terms: a character below 32 is a control key named by its virtual
// key code (ditherHostKeys), the space character is the space key, any other character is the
// key's character; Shift is Shift, and Alternate as well as Control act as Control.
ditherKey hostKey(tessel::plugin::EditorKey key);

// A rectangle of the logical layout: it holds its top-left edge, not its bottom-right one.
struct panelRect {
  int left, top, right, bottom;
  constexpr bool contains(int x, int y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
};

inline constexpr panelRect depthBounds{100, 4, 149, 26};
inline constexpr panelRect spinBounds{131, 6, 146, 23};
inline constexpr panelRect limitBounds{187, 6, 229, 23};
inline constexpr panelRect pdfBounds{74, 32, 173, 53};
inline constexpr panelRect dialBounds{210, 29, 234, 53};
inline constexpr panelRect shapingBounds{104, 59, 249, 80};  // FIR edition only

// The dial's pointer sweeps 270 degrees clockwise on screen from 135 (lower left, amplitude 0)
// through the top to 405 (lower right, amplitude 4), evenly in the square root of amplitude / 4;
// angles are 0 along +x, clockwise. The 90 degrees left at the bottom are the gap.
inline constexpr double kDialStartAngle = 135;
inline constexpr double kDialSweep = 270;
// The angle the painter draws the pointer at for an amplitude 0..4.
double dialAngle(double amplitude);

// List texts in index order, as the panel and the menus show them.
extern const std::array<std::string_view, 5> ditherTypeTexts;
extern const std::array<std::string_view, 16> noiseShaperTexts;

// The position 0..1000 of a shelf frequency in Hz: 200 Hz is 0, 20000 Hz is 1000, logarithmic
// between, rounded half to even.
double frequencyPosition(double frequency);
// The shelf frequency in Hz of a position, through single precision as the frequency keys and
// the panel have always computed it.
double frequencyAtPosition(double position);

// The bit-depth field's number: an optional sign, then a decimal signed 32-bit number, or after
// "$", "x", "X", "0x" or "0X" a hexadecimal unsigned 32-bit one taken as signed (and negated for
// "-"). An empty number, a bad digit or overflow is an error.
tessel::Result<int32_t> spinEditValue(std::string_view text);
// The number a text of the field reads as: spinEditValue's, or for a number with more digits
// than 32 bits hold the end of the signed 32-bit range on its side. None for text that is not a
// number (an empty text, a lone sign or prefix, a bad digit).
std::optional<int32_t> spinEditNumber(std::string_view text);

}  // namespace quillon

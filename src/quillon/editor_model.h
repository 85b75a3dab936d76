// The editor's window-independent model: the panel state the painter draws, the hooks into the
// view, the layout, the list texts, the host key table, the frequency positions and the bit-depth
// text parser.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "plugin/editor.h"

namespace quillon {

// Logical panel sizes: the shelf editions, and the FIR edition with its noise-shaper list (which
// the model recognises by the height 85).
inline constexpr tessel::plugin::EditorSize kShelfPanelSize{241, 56};
inline constexpr tessel::plugin::EditorSize kFIRPanelSize{251, 85};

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

// Edit modes: set the plain value; drag relatively (the gesture stays open); step relatively
// (one complete gesture); set absolutely while dragging (the gesture stays open).
inline constexpr int kEditSet = 0;
inline constexpr int kEditDrag = 1;
inline constexpr int kEditStep = 3;
inline constexpr int kEditTrack = 4;
constexpr bool isTrackingMode(int mode) {
  return mode == kEditDrag || mode == kEditTrack;
}

// A pointer event in window pixels.
struct ditherPointer {
  tessel::plugin::EditorSize window;  // the window's size in pixels
  int button = 0;                     // 1 left, 2 middle, 3 right
  bool shift = false;
  bool control = false;
  int32_t x = 0;
  int32_t y = 0;
};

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

// List texts in index order, as the panel and the menus show them.
extern const std::array<std::string_view, 5> ditherTypeTexts;
extern const std::array<std::string_view, 16> noiseShaperTexts;

// X11 keysyms the model acts on.
namespace keysym {
inline constexpr uint32_t Space = 32;
inline constexpr uint32_t Plus = 43;
inline constexpr uint32_t Minus = 45;
inline constexpr uint32_t Digit0 = 48;
inline constexpr uint32_t Digit9 = 57;
inline constexpr uint32_t UpperA = 65;
inline constexpr uint32_t LowerA = 97;
inline constexpr uint32_t ISOLeftTab = 65056;
inline constexpr uint32_t BackSpace = 65288;
inline constexpr uint32_t Tab = 65289;
inline constexpr uint32_t Return = 65293;
inline constexpr uint32_t Escape = 65307;
inline constexpr uint32_t Home = 65360;
inline constexpr uint32_t Left = 65361;
inline constexpr uint32_t Up = 65362;
inline constexpr uint32_t Right = 65363;
inline constexpr uint32_t Down = 65364;
inline constexpr uint32_t PageUp = 65365;
inline constexpr uint32_t PageDown = 65366;
inline constexpr uint32_t End = 65367;
inline constexpr uint32_t KeypadEnter = 65421;
inline constexpr uint32_t Keypad0 = 65456;
inline constexpr uint32_t Keypad9 = 65465;
inline constexpr uint32_t Delete = 65535;
}  // namespace keysym

// The keysym of each host virtual key code 0..22, 0 where the model has none.
extern const std::array<uint32_t, 23> ditherKeySymbols;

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

}  // namespace quillon

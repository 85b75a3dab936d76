// Popup menus: the prepared item bitmap, its PNG decoder, and the menu's drawing and input rules
// (the popup window itself is opened by Window::OpenMenu).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "panel/input.h"

namespace tessel::panel {

// A prepared item bitmap. RGB holds the item texts, 3 bytes a pixel, (Width - 21) pixels wide and
// 17 rows an item; pure white is background and never copied.
struct Menu {
  int32_t Width = 0;  // the popup's width: the bitmap's width plus 21
  std::vector<uint8_t> RGB;
};

// Decodes a PNG of item texts (any colour type; colours premultiplied by alpha, 8 bits a
// channel). Throws std::runtime_error when the data does not decode.
Menu DecodeMenu(std::span<const uint8_t> png);

inline constexpr int menuRowHeight = 17;
inline constexpr int menuMaxItems = 21;
inline constexpr int menuMinWidth = 22;
// Wide enough for any item list of the family's panels at their caption size; the limit only
// refuses nonsense.
inline constexpr int menuMaxWidth = 1024;
inline constexpr int menuTextLeft = 19;  // the mark's margin; 2 more pixels on the right

inline constexpr uint8_t menuFrameGrey[3] = {166, 166, 166};
inline constexpr uint8_t menuHighlight[3] = {213, 230, 246};

// One input event of an open menu, in popup pixels.
struct menuInput {
  enum Kind { Press, Release, Motion, KeyPress, Other } kind = Other;
  int x = 0, y = 0;
  Button button = ButtonNone;
  Key key = KeyNone;
  int32_t rune = 0;  // the key's character, also while Control is held
  bool keypad = false;
};

// What the event asks of the menu's window.
struct menuOutcome {
  bool redraw = false;
  bool close = false;
  int chosen = -1;  // the chosen item, -1 for none (only with close)
};

// The rules of an open menu: geometry, drawing and input. No window-system calls.
class menuModel {
 public:
  // Whether a menu of count items, popup width and an item bitmap of rgbSize bytes may open.
  static bool Valid(size_t count, int width, size_t rgbSize);
  // One accelerator byte per item: the lower-cased byte after the first "&", 0 for none.
  static std::vector<uint8_t> Accelerators(std::span<const std::string> items);

  // The arguments must be Valid.
  menuModel(int width, int count, int selected, int separator, std::vector<uint8_t> text,
            std::vector<uint8_t> keys);

  int width() const { return width_; }
  int height() const;
  int count() const { return count_; }
  int item() const { return item_; }
  int selected() const { return selected_; }
  bool pressed() const { return pressed_; }

  // The button that opened the menu is still down: its release chooses the item the pointer was
  // dragged onto (the highlighted one), and anywhere else leaves the menu open for a click.
  void holdButton(Button b) { held_ = b; }
  Button held() const { return held_; }

  int rowTop(int i) const;
  // The item under a popup point: -1 outside the rows, -2 on the separator gap.
  int itemAt(int x, int y) const;
  // Draws the whole menu into frame (width x height RGBA, resized to fit).
  void draw(std::vector<uint8_t>& frame) const;
  menuOutcome handle(const menuInput& in);

 private:
  bool hasSeparator() const { return separator_ > 0; }

  int width_;
  int count_;
  int separator_;
  std::vector<uint8_t> text_;
  std::vector<uint8_t> keys_;
  int item_ = -1;
  int selected_;
  bool pressed_ = false;
  Button held_ = ButtonNone;
};

}  // namespace tessel::panel

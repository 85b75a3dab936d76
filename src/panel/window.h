// The panel window: an X11 child window with a first-in first-out queue of panel events,
// whole-frame drawing, one popup menu slot, pointer capture, focus and clipboard requests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "native/native.h"
#include "panel/geometry.h"
#include "panel/input.h"
#include "panel/menu.h"

namespace tessel::panel {

inline constexpr Sentinel ErrNoWindow{"panel: the native layer opened no window"};

// The panel event kinds (distinct from the native layer's).
enum EventKind : int32_t {
  Idle = -1,         // Next pumped one native event that queued nothing
  Repaint = 0,       // the window must be drawn again
  Press = 1,         // button press
  Release = 2,       // button release
  Motion = 3,        // pointer motion
  FocusLost = 4,     // focus-out (also when the window is unmapped)
  Closed = 5,        // the window was destroyed
  MenuChosen = 6,    // a popup menu item was chosen; Button holds its index
  Enter = 7,         // pointer entered
  Leave = 8,         // pointer left
  KeyPress = 9,      // key press
  FocusGained = 10,  // focus-in
  PasteText = 11,    // clipboard text arrived after RequestPaste
  KeyRelease = 12,   // key release, only in physical-key mode
  Wheel = 13,        // one wheel step
};

// A panel event in the native layer's decoded terms.
struct Event {
  EventKind Kind = Repaint;
  int32_t X = 0, Y = 0;               // pointer position in panel pixels, truncated toward zero
  panel::Button Button = ButtonNone;  // the button of Press and Release
  Modifiers Mods = 0;                 // modifier keys held
  double WheelX = 0, WheelY = 0;      // the steps of Wheel: WheelY +1 up, WheelX +1 right
  panel::Key Key = KeyNone;           // the named key of a key event
  int32_t KeyRune = 0;                // its character, also while Control is held; 0 for none
  bool Keypad = false;                // the key lies on the numeric keypad
  uint32_t Keycode = 0;               // X11 hardware keycode, only in physical-key mode
  int32_t Item = -1;                  // the chosen item, for MenuChosen
  std::string Text;                   // pasted text, for PasteText
  bool HasText = false;               // the clipboard delivered text, for PasteText
};

// The classic panel's face colour, also the window's background: whatever of the window the
// panel's frames do not cover (a host may make it larger than the panel) shows the face.
inline constexpr native::Color8 faceColor{245, 245, 245};

// Every call comes from the host's user-interface thread; the native layer calls back only from
// inside Next's pump. Once closed (by Close or by the server), nothing reaches the native window.
class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // [UI thread] The next event: pumps at most one native event when the queue is empty, gives
  // Idle when that queued nothing, and false when nothing was pending or the window is closed.
  std::pair<Event, bool> Next();
  // [UI thread] Presents a whole width x height RGBA frame; a shorter buffer is ignored.
  void Draw(std::span<const uint8_t> pixels);
  // [UI thread] False (keeping the old size) when the native window refuses the size.
  bool Resize(native::Size size);
  // [UI thread] Closes any popup menu, then the native window once; drops queued events.
  void Close();
  // [UI thread] Selects pointer and keyboard input; called once the editor is ready.
  void WatchInput();
  // [UI thread] Asks for keyboard focus.
  void Focus();
  // [UI thread] Grabs the pointer; true when the grab succeeded.
  bool Capture();
  // [UI thread]
  void EndCapture();
  // [UI thread] Offers text as the clipboard selection; true when the native layer took it.
  bool CopyToClipboard(std::string_view text);
  // [UI thread] The answer arrives later as a PasteText event.
  void RequestPaste();
  // [UI thread] Whether the native window still exists.
  bool Alive();
  // [UI thread] The native window's id (the X window), 0 once closed.
  uintptr_t NativeWindow();
  // [UI thread] Key events carry the hardware keycode and key releases are queued from now on.
  // True when the window is open. Off unless asked for.
  bool WatchPhysicalKeys();

  // [UI thread] Opens a popup menu: 1 to 21 items, width 22 to 1024 pixels and an item bitmap of
  // exactly items x 17 x 3 x (width - 21) bytes; anything else opens nothing. An item's
  // accelerator is the letter after its first "&". separator is the index of the first item
  // below a separator line, 0 for none. The menu's top left corner is at `at` (panel pixels),
  // or at the pointer without one. Opened while the Press that Next gave last is held, the
  // menu takes that button's release over an item as the choice (press, drag, release). A
  // choice arrives as a MenuChosen event.
  void OpenMenu(std::string_view name, int width, int selected, std::span<const uint8_t> rgb,
                std::span<const std::string> items, int separator = 0,
                std::optional<Point> at = std::nullopt);
  // [UI thread] Closes the open menu, if any.
  void CloseMenu();
  bool MenuOpen() const { return menu_ != nullptr; }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Opens a panel window over the native window that open makes from the options it is given
  // (OpenX11 uses the X11 backend; tests may pass another). A failed open gives its error; an
  // open that gives no window, ErrNoWindow.
  static Result<std::unique_ptr<Window>> openWith(
      const std::function<
          tessel::Result<std::shared_ptr<tessel::native::Window>>(tessel::native::Options)>& open,
      native::Size size, std::string_view name);
  tessel::native::Window* nativeForTesting() const { return native_.get(); }
  // The open menu's popup window, or null.
  tessel::native::Window* menuPopupForTesting() const;

 private:
  struct openMenu;
  Window();
  bool handle(const tessel::native::Event& ev);
  bool menuHandle(uint64_t serial, const tessel::native::Event& ev);
  void drawMenu();
  bool open() const { return native_ && !nativeClosed_; }

  std::shared_ptr<tessel::native::Window> native_;
  std::deque<Event> queue_;
  std::unique_ptr<openMenu> menu_;
  int32_t width_ = 0, height_ = 0;
  bool physicalKeys_ = false;
  // The button of the Press that Next gave last, while no other event followed it.
  Button pressed_ = ButtonNone;
  bool nativeClosed_ = false;
  uint64_t menuSerial_ = 0;
  // Menus closed from inside their own popup's handler live until the pump has returned.
  std::vector<std::unique_ptr<openMenu>> retired_;
};

// Opens the panel window as a child of the X11 window parent, titled name; the native layer's
// error when it cannot.
Result<std::unique_ptr<Window>> OpenX11(uintptr_t parent, native::Size size, std::string_view name);

}  // namespace tessel::panel

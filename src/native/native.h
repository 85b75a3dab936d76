// The native window layer: one child window inside the host's X11 window, its input events,
// frame presentation, popups and the clipboard. No xcb type appears in this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/platform.h"
#include "native/visual.h"

namespace tessel::native {

// ---- errors ----

inline constexpr Sentinel ErrUnsupported{"native: unsupported"};
inline constexpr Sentinel ErrParentGone{"native: parent window is gone"};
inline constexpr Sentinel ErrClosed{"native: window closed"};
// The X server closed the connection or stopped answering it; the window cannot come back.
inline constexpr Sentinel ErrConnectionLost{"native: X11 connection lost"};

inline constexpr Sentinel ErrInvalidParentOrSize{"native: invalid parent or size"};
inline constexpr Sentinel ErrInvalidSize{"native: invalid size"};
inline constexpr Sentinel ErrInvalidPopupSize{"native: invalid popup size"};
inline constexpr Sentinel ErrNotInputOutput{"native: X11 parent is not an InputOutput window"};
inline constexpr Sentinel ErrScreenNotFound{"native: X11 parent's screen not found"};
inline constexpr Sentinel ErrNotTrueColor{"native: X11 visual is not TrueColor"};
inline constexpr Sentinel ErrNoPixmapFormat{"native: X11 depth has no pixmap format"};
inline constexpr Sentinel ErrVisualNotFound{"native: X11 parent visual not found"};
inline constexpr Sentinel ErrFrameRow{"native: X11 frame row exceeds request size"};
inline constexpr Sentinel ErrPopupGrab{"native: popup could not grab input"};
inline constexpr Sentinel ErrClipboardText{"native: clipboard text empty or too long"};
inline constexpr Sentinel ErrClipboardOwner{"native: clipboard ownership refused"};

// The longest text the clipboard gives or takes, in bytes.
inline constexpr size_t MaxClipboardBytes = 65536;

// ---- geometry ----

struct Size {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const Point&) const = default;
};

// Min inclusive, Max exclusive.
struct Rect {
  Point Min;
  Point Max;
  bool operator==(const Rect&) const = default;
};

inline Rect Bounds(const Image& img) {
  return {{0, 0}, {img.Width, img.Height}};
}

// An opaque colour, 8 bits a channel.
struct Color8 {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const Color8&) const = default;
};

// ---- input ----

// 0 asks for no keyboard, hover or focus input; any non-zero value asks for all of it.
using InputMask = uint8_t;

enum EventKind : uint8_t {
  EventNone = 0,  // never delivered
  EventPaint = 1,
  EventButtonDown = 2,
  EventButtonUp = 3,
  EventMove = 4,
  EventEnter = 5,
  EventLeave = 6,
  EventWheel = 7,
  EventKeyDown = 8,
  EventKeyUp = 9,
  EventFocusIn = 10,
  EventFocusOut = 11,
  EventText = 12,  // not produced by the X11 backend
  EventDestroyed = 13,
  EventPaste = 14,
};

enum Button : uint8_t {
  ButtonNone = 0,
  ButtonLeft = 1,
  ButtonMiddle = 2,
  ButtonRight = 3,
  ButtonBack = 4,
  ButtonForward = 5,
};

// Bit (1 << n) for held button n, n = 1..3.
using ButtonMask = uint8_t;

using Modifiers = uint8_t;
inline constexpr Modifiers ModShift = 1;
inline constexpr Modifiers ModControl = 2;
inline constexpr Modifiers ModAlt = 4;
inline constexpr Modifiers ModSuper = 8;
inline constexpr Modifiers ModCapsLock = 16;

enum Key : uint8_t {
  KeyNone = 0,
  KeyLeft,
  KeyRight,
  KeyUp,
  KeyDown,
  KeyHome,
  KeyEnd,
  KeyPageUp,
  KeyPageDown,
  KeyTab,
  KeyBackTab,
  KeyEnter,
  KeyEscape,
  KeyBackspace,
  KeyDelete,
  KeyInsert,
  KeySpace,
  KeyF1,
  KeyF2,
  KeyF3,
  KeyF4,
  KeyF5,
  KeyF6,
  KeyF7,
  KeyF8,
  KeyF9,
  KeyF10,
  KeyF11,
  KeyF12,
};

enum Cursor : uint8_t {
  CursorArrow = 0,
  CursorHand,
  CursorText,
  CursorResizeHorizontal,
  CursorResizeVertical,
  CursorCrosshair,
};

struct Event {
  EventKind Kind = EventNone;
  double X = 0, Y = 0;  // pointer position in window pixels (pointer events only)
  native::Button Button = ButtonNone;
  ButtonMask Buttons = 0;
  Modifiers Mods = 0;
  int Clicks = 0;  // 1 on button and wheel events
  double WheelX = 0, WheelY = 0;
  bool Precise = false;
  native::Key Key = KeyNone;
  int32_t Rune = 0;  // 0 when the keysym has no character or Control is held
  // The key's character also while Control is held (what shortcuts such as Ctrl+C match); 0
  // when the keysym has none.
  int32_t KeyRune = 0;
  bool Keypad = false;  // the key lies on the numeric keypad (its keysym is a keypad keysym)
  bool Repeat = false;
  uint32_t RawButton = 0;  // X button number
  uint32_t RawKey = 0;     // X keysym chosen
  uint32_t RawState = 0;   // X key-and-button state word
  std::string Text;        // pasted text
  bool Ok = false;         // a paste event carries text
  uint32_t x11Keycode = 0;

  // The X keycode of a key event: the physical key.
  uint32_t X11Keycode() const { return x11Keycode; }
};

class Window;

// Runs on the thread that calls Pump. The result is not used by this layer.
using Handler = std::function<bool(Window&, Event)>;

struct Options {
  native::Size Size;
  std::string Title;
  InputMask Input = 0;
  native::Handler Handler;
  // Presentation only: no input, no events, frames shown as the window's background.
  bool X11Passive = false;
  // What the server shows where no frame lies: before the first frame, and beside the frame
  // when the host makes the window larger than it.
  Color8 Background;
};

struct PopupOptions {
  Point At;                // in the owner window's coordinates
  bool AtPointer = false;  // place at the pointer instead
  native::Size Size;
  std::string Title;
  native::Handler Handler;
};

class backend;

// The handle callers hold. Every operation checks Close first; once closed, nothing reaches
// the window system and no event is delivered. Handles are shared: a popup's handle is held by
// its caller and by its owner, which closes its popups when it closes itself.
class Window : public std::enable_shared_from_this<Window> {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // [UI thread] Idempotent. Closes this window's open popups first.
  void Close();
  bool Closed() const { return closed_; }
  // [UI thread] False once closed, destroyed, or the X connection is gone.
  bool Alive();
  // [UI thread] Delivers up to limit events to the handlers; returns how many events and
  // protocol errors were taken. A popup's events arrive through its owner's Pump.
  int Pump(int limit);
  // [UI thread]
  void SetInput(InputMask mask);
  // [UI thread] Asks for keyboard focus (through the XEmbed embedder once it is known).
  void Focus();
  // [UI thread] Grabs the pointer; true on success.
  bool Capture();
  // [UI thread]
  void ReleaseCapture();

  // [UI thread] Shows the whole frame; a failure leaves the old picture.
  void Present(const Image& img);
  // [UI thread] Shows the frame, sending only the rows of r when the window already holds a
  // complete picture of this size.
  Error PresentRect(const Image& img, Rect r);
  // [UI thread] "native: invalid size" for a non-positive width or height.
  Error Resize(Size size);
  // [UI thread] An override-redirect window on the root that grabs pointer and keyboard.
  Result<std::shared_ptr<Window>> OpenPopup(const PopupOptions& options);
  // [UI thread] Takes the CLIPBOARD selection and serves text (at most 65536 bytes).
  Error SetClipboardText(std::string_view text);
  // [UI thread] The answer arrives as one EventPaste during a later Pump.
  void RequestClipboardText();

  // [UI thread] The window's size; zero once closed.
  Size GetSize();
  // [UI thread] The X window id; 0 once closed.
  uintptr_t Native();
  // [UI thread] The held modifiers and the raw X state word, asked from the server.
  Modifiers GetModifiers(uint32_t* raw = nullptr);
  // [UI thread] Not supported by the X11 backend; kept for callers that probe.
  void SetCursor(Cursor c);

  void SetHandler(native::Handler h) { handler_ = std::move(h); }
  // The popup's owner; null for a window made by Open (or once the owner is gone).
  std::shared_ptr<Window> Owner() const { return owner_.lock(); }

  // Internal: used by the backends.
  Window(native::Handler handler, std::weak_ptr<Window> owner);
  void setBackend(std::unique_ptr<backend> b);
  backend* backendImpl() { return backend_.get(); }
  // Delivers one event when the window is open and has a handler.
  void dispatch(const Event& ev);

 private:
  std::unique_ptr<backend> backend_;
  native::Handler handler_;
  std::weak_ptr<Window> owner_;
  bool closed_ = false;
};

// Opens a child window of parent. Errors: "native: invalid parent or size" (before anything
// else), ErrUnsupported for another platform, the connection's error, ErrParentGone and the
// visual errors of a parent that cannot host the window. A failed Open leaves no connection.
Result<std::shared_ptr<Window>> Open(std::string_view platform, uintptr_t parent, Options options);

}  // namespace tessel::native

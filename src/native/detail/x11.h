// The X11 backend on libxcb: the display shared by a window and its popups, and the window.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "native/detail/backend.h"
#include "native/detail/keymap.h"
#include "native/detail/xcb_util.h"
#include "native/visual.h"

namespace tessel::native {

class x11Window;

struct x11Atoms {
  xcb_atom_t embed = 0;      // _XEMBED
  xcb_atom_t embedInfo = 0;  // _XEMBED_INFO
  xcb_atom_t clipboard = 0;  // CLIPBOARD
  xcb_atom_t utf8 = 0;       // UTF8_STRING
  xcb_atom_t targets = 0;    // TARGETS
  xcb_atom_t paste = 0;      // TESSEL_NATIVE_PASTE
  xcb_atom_t wmName = XCB_ATOM_WM_NAME;
};

// The X cursor-font glyph of each Cursor, in Cursor order. Kept for setCursor, which this
// backend does not implement.
inline constexpr uint16_t x11CursorGlyphs[] = {68, 60, 152, 108, 116, 34};

// The event masks of a popup and of the child window with and without input.
inline constexpr uint32_t popupEventMask = 0x804F;
inline constexpr uint32_t inputEventMask = 0x22A07F;
inline constexpr uint32_t noInputEventMask = 0x22A00C;

// One connection, shared by the window that Open made and the popups it opens.
struct x11Display {
  xcb_connection_t* conn = nullptr;
  const xcb_screen_t* screen = nullptr;  // points into the setup data, which lives with conn
  pixfmt::Visual visual;
  xcb_visualid_t visualID = 0;
  uint8_t depth = 0;
  xcb_colormap_t colormap = 0;
  size_t maxRows = 0;  // image bytes one PutImage request may carry
  x11Keymap keymap;
  x11Atoms atoms;
  std::map<xcb_window_t, x11Window*> windows;
  std::map<Cursor, xcb_cursor_t> cursors;  // not used: cursors are not set by this program
  xcb_font_t font = 0;
  std::map<uint32_t, uint32_t> colors;
  bool lost = false;  // the connection failed; nothing more is sent

  // Passive mode drains the connection on a thread of its own.
  std::thread drain;

  // Test seam: called for every PutImage request with its first row and row count.
  std::function<void(int32_t, int32_t)> onPutImage;

  // True once the connection has failed; remembers it.
  bool broken();
  // The reply helper's failure as an error: lost connection or the X error's code.
  Error requestError(const xStatus& st) const;
  // Closes the connection (joining the drain thread first). Idempotent.
  void disconnect();
  ~x11Display() { disconnect(); }
};

class x11Window final : public backend {
 public:
  x11Window(std::shared_ptr<x11Display> d, Window* w) : d_(std::move(d)), w_(w) {}
  ~x11Window() override;

  // Builds the child window of parent for Open; on failure the caller drops the connection.
  Error openChild(xcb_window_t parent, const Options& opts);

  Error alert(std::string_view title, std::string_view message) override;
  bool alive() override;
  Color8 allocColor(Color8 c) override;
  double backingScale() override { return 1.0; }
  void cancelMenu() override {}
  bool capture() override;
  void close() override;
  void focus() override;
  Modifiers modifiers(uint32_t* raw) override;
  uintptr_t native() override { return dead_ ? 0 : id_; }
  Result<std::shared_ptr<Window>> openPopup(Window& owner, const PopupOptions& opts) override;
  Error present(const Image& img, Rect r) override;
  int pump(int limit) override;
  void releaseCapture() override;
  void requestClipboardText() override;
  Error resize(Size size) override;
  Error setClipboardText(std::string_view text) override;
  void setCursor(Cursor) override {}
  void setInput(InputMask mask) override;
  Size size() override { return {width_, height_}; }

  x11Display& display() { return *d_; }
  xcb_window_t id() const { return id_; }

 private:
  uint32_t eventMask() const;
  Error makeGC();
  Error childError(const xStatus& st);
  Error changeProperty(xcb_atom_t prop, xcb_atom_t type, uint8_t format, uint32_t count,
                       const void* data);
  Error put(xcb_drawable_t drawable, int32_t y0, int32_t y1);
  Error showBackground();
  void roundTrip();
  void closePopup();
  void deliver(const Event& ev);

  // Event handling.
  void handle(xcb_generic_event_t* ev);
  void onExpose();
  void onClientMessage(const xcb_client_message_event_t* ev);
  void supplyClipboard(const xcb_selection_request_event_t* ev);
  void receiveClipboard(const xcb_selection_notify_event_t* ev);
  void failPaste();

  std::shared_ptr<x11Display> d_;
  Window* w_;  // the handle that owns this backend
  xcb_window_t id_ = 0;
  xcb_gcontext_t gc_ = 0;
  int32_t width_ = 0, height_ = 0;
  InputMask input_ = 0;
  bool dead_ = false;
  bool passive_ = false;
  bool popup_ = false;
  x11Window* ownerBackend_ = nullptr;  // a popup's owner
  std::vector<std::shared_ptr<Window>> popups_;
  std::vector<uint8_t> frame_;
  bool frameOK_ = false;
  xcb_window_t embedder_ = 0;
  std::string copied_;
  xcb_window_t pasteRequestor_ = 0;
  xcb_atom_t pasteTarget_ = 0;
};

// Reads the keysym table and the modifier rows; on failure keeps what it could not read.
Error loadKeymap(x11Display& d);

// Opens the connection and the child window for Open.
Result<std::unique_ptr<backend>> openX11(Window* w, uintptr_t parent, const Options& opts);

// The visual of the parent in the setup data: its pixel format, or the error of Open.
Result<pixfmt::Visual> findVisual(const xcb_setup_t* setup, const xcb_screen_t* screen,
                                  xcb_visualid_t id, uint8_t depth);

}  // namespace tessel::native

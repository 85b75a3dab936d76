// Test fixtures on a private X server: Xvfb started on a free display, a test client that plays
// the host (parent window, XEmbed embedder, XTEST input, GetImage readback) and a second client
// for the clipboard. Layered like the host fixtures: each layer adds one thing.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testx11 {

// The keysyms the editor tests type.
namespace keysym {
inline constexpr uint32_t Tab = 0xFF09;
inline constexpr uint32_t Return = 0xFF0D;
inline constexpr uint32_t Home = 0xFF50;
inline constexpr uint32_t End = 0xFF57;
inline constexpr uint32_t ControlL = 0xFFE3;
}  // namespace keysym

// True when running in CI (CI=true): a test that cannot reach its real parts fails there
// instead of skipping.
bool InCI();

// Whether Xvfb is on the PATH.
bool XvfbInstalled();

// Polls step (which returns true when done) every interval until it succeeds or the timeout
// passes.
bool WaitUntil(const std::function<bool()>& step,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000),
               std::chrono::milliseconds interval = std::chrono::milliseconds(1));

// Xvfb on a display number it picks itself (-displayfd), stopped by the destructor.
class XvfbServer {
 public:
  // screen: WxHxD of screen 0, e.g. "640x480x24"; depth 8 gives a PseudoColor root.
  static std::unique_ptr<XvfbServer> Start(const std::string& screen, std::string* error);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N"
  const std::string& Display() const { return display_; }
  // Terminates the server and waits for it; idempotent.
  void Stop();
  // Kills the server at once (SIGKILL), as a crash would, and waits for it.
  void Kill();
  bool Running() const { return pid_ > 0; }

 private:
  XvfbServer() = default;
  void reap(int sig);
  pid_t pid_ = -1;
  std::string display_;
};

// One property of a window as GetProperty returned it.
struct Property {
  xcb_atom_t type = 0;
  uint8_t format = 0;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> Values32() const;
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

// A client connection of the test: the host's side of every exchange.
class XClient {
 public:
  static std::unique_ptr<XClient> Connect(const std::string& display, std::string* error);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  xcb_connection_t* conn() const { return conn_; }
  const xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  bool Broken() const;

  // A round trip: the server has handled every request sent before.
  void Sync();
  xcb_atom_t Atom(const std::string& name);

  // An InputOutput window of its parent's depth and visual, not mapped.
  xcb_window_t CreateWindow(xcb_window_t parent, int x, int y, int width, int height,
                            uint32_t eventMask = 0, uint32_t background = 0);
  // The first visual of this depth and class (XCB_VISUAL_CLASS_*) on the screen; 0 if none.
  xcb_visualid_t FindVisual(uint8_t depth, uint8_t visualClass);
  // An InputOutput window on a visual of its own, with a colormap made for it; not mapped.
  xcb_window_t CreateWindowOnVisual(xcb_window_t parent, int x, int y, int width, int height,
                                    uint8_t depth, xcb_visualid_t visual);
  void Map(xcb_window_t w);
  void Unmap(xcb_window_t w);
  void Destroy(xcb_window_t w);
  void SetFocus(xcb_window_t w);  // XCB_INPUT_FOCUS_POINTER_ROOT etc. also accepted

  // Geometry relative to the window's parent; nullopt if the window is gone.
  struct Geometry {
    int x, y, width, height, depth;
    xcb_window_t parent;
  };
  std::optional<Geometry> GetGeometry(xcb_window_t w);
  // The window's position on the root.
  std::optional<std::pair<int, int>> RootPosition(xcb_window_t w);
  bool ViewableMapped(xcb_window_t w);
  std::optional<Property> GetProperty(xcb_window_t w, xcb_atom_t prop, bool remove = false);
  // Children of w, in stacking order.
  std::vector<xcb_window_t> Children(xcb_window_t w);
  xcb_window_t SelectionOwner(xcb_atom_t selection);

  // ZPixmap bytes of a rectangle of w, exactly as the server holds them.
  std::vector<uint8_t> GetImage(xcb_window_t w, int x, int y, int width, int height,
                                uint8_t* depth = nullptr);

  // Grabs the pointer on the root (and keeps it while hold is true); false when another client
  // holds a grab.
  bool GrabPointer(bool hold = false);
  void UngrabPointer();

  // ---- XTEST input ----
  void MovePointer(int rootX, int rootY);
  void PressButton(int button);
  void ReleaseButton(int button);
  void ClickButton(int button);
  void PressKey(xcb_keycode_t code);
  void ReleaseKey(xcb_keycode_t code);
  void TapKey(xcb_keycode_t code);
  // The first keycode that carries keysym in any column; 0 if none.
  xcb_keycode_t Keycode(uint32_t keysym);
  // Replaces the keysyms of one keycode (the server sends MappingNotify to every client).
  void SetKeysyms(xcb_keycode_t code, const std::vector<uint32_t>& syms);
  // The keycode currently held by a modifier row (0 Shift .. 7 Mod5), 0 if none.
  std::vector<xcb_keycode_t> ModifierKeycodes(int row);

  // ---- events sent to this client ----
  // Moves every waiting event into the queue.
  void Poll();
  // Removes and returns the first queued event that matches (after polling); null if none.
  std::unique_ptr<xcb_generic_event_t, void (*)(void*)> Take(
      const std::function<bool(const xcb_generic_event_t*)>& match);
  // Drops every queued event.
  void Drain();

  // ---- XEmbed, as the embedder ----
  void SendXEmbed(xcb_window_t to, uint32_t message, uint32_t detail = 0, uint32_t data1 = 0,
                  uint32_t data2 = 0);
  // The first _XEMBED message with this code that arrived on window w; removed from the queue.
  bool TakeXEmbed(xcb_window_t w, uint32_t message);

 private:
  XClient() = default;
  xcb_connection_t* conn_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  std::deque<xcb_generic_event_t*> queue_;
  std::map<std::string, xcb_atom_t> atoms_;
};

// A second client that owns the CLIPBOARD or asks its owner for it.
class ClipboardClient {
 public:
  explicit ClipboardClient(XClient& x);
  xcb_window_t window() const { return window_; }

  // Owns CLIPBOARD offering exactly these targets (target name to bytes, sent as that type).
  bool Own(std::map<std::string, std::string> offers);
  // Answers every waiting SelectionRequest; returns how many it answered.
  int Serve();
  // The targets asked for so far, in order.
  const std::vector<std::string>& Asked() const { return asked_; }

  // Asks the owner for a target into a property of our window.
  void Request(const std::string& target);
  // The answer of the last Request once its SelectionNotify arrived: the property, or an empty
  // optional inside when the owner refused (property None).
  std::optional<std::optional<Property>> TakeAnswer();

 private:
  XClient& x_;
  xcb_window_t window_ = 0;
  std::map<xcb_atom_t, std::string> offers_;
  std::vector<std::string> asked_;
  std::string requested_;
};

// ---- gtest fixtures ----

// A running Xvfb with DISPLAY pointing at it and the test's own client connected.
// Derived fixtures may set screen_ before calling SetUp. Without Xvfb installed the test skips,
// or fails in CI (CI=true); an Xvfb that does not start fails the test everywhere.
class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string screen_ = "640x480x24";
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<XClient> x_;
};

// Adds the host's window: a mapped top-level window at (parentX_, parentY_) of parentSize_.
class ParentWindowTest : public XvfbTest {
 protected:
  void SetUp() override;

  int parentX_ = 0, parentY_ = 0;
  int parentWidth_ = 400, parentHeight_ = 300;
  xcb_window_t parent_ = 0;
};

// Adds a second client connection for the clipboard.
class ClipboardTest : public ParentWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<XClient> other_;
  std::unique_ptr<ClipboardClient> clip_;
};

}  // namespace testx11

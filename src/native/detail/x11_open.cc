// The X11 backend's connection and child window: opening, the visual, atoms and keymap, focus,
// pointer capture, input selection and closing.
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "native/detail/x11.h"

namespace tessel::native {

namespace {

// What xcb_connection_has_error's code means.
const char* connectionErrorText(int code) {
  switch (code) {
    case XCB_CONN_ERROR:
      return "connection failed";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
      return "extension not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "request too long";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "cannot parse the display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "no such screen";
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
      return "file descriptor passing failed";
    default:
      return "unknown error";
  }
}

// The core protocol's name of an X error code.
const char* xErrorName(uint8_t code) {
  // Indexed by error code, so the order must not change: 3 is BadWindow and 17, the last core
  // error, is BadImplementation. Higher codes belong to extensions.
  static const char* const names[] = {
      "",          "BadRequest", "BadValue",         "BadWindow",   "BadPixmap",
      "BadAtom",   "BadCursor",  "BadFont",          "BadMatch",    "BadDrawable",
      "BadAccess", "BadAlloc",   "BadColormap",      "BadGContext", "BadIDChoice",
      "BadName",   "BadLength",  "BadImplementation"};
  return code < std::size(names) ? names[code] : "extension error";
}

}  // namespace

// Runs when the connection is opened and again on each keyboard or modifier change. The old table
// stays whole until the first reply has arrived; if only the second request fails, the new keysyms
// are kept with the old modifier bits.
Error loadKeymap(x11Display& d) {
  const xcb_setup_t* setup = xcb_get_setup(d.conn);
  const uint8_t minCode = setup->min_keycode, maxCode = setup->max_keycode;
  xStatus st;
  // The count includes both ends: keycodes 8 to 255 make 248, which still fits the eight-bit
  // field.
  auto km = xReply(d.conn, xcb_get_keyboard_mapping_reply,
                   xcb_get_keyboard_mapping(d.conn, minCode, uint8_t(maxCode - minCode + 1)), &st);
  if (!km) return d.requestError(st);
  // The keysym table must be in place before setModifiers, which looks up each modifier keycode in
  // it.
  d.keymap.minKeycode = minCode;
  d.keymap.perCode = km->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km.get());
  d.keymap.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(km.get()));

  auto mm = xReply(d.conn, xcb_get_modifier_mapping_reply, xcb_get_modifier_mapping(d.conn), &st);
  if (!mm) return d.requestError(st);
  // setModifiers reads eight full rows without checking the length, so a shorter reply is not
  // passed on.
  if (xcb_get_modifier_mapping_keycodes_length(mm.get()) >= 8 * mm->keycodes_per_modifier) {
    d.keymap.setModifiers(xcb_get_modifier_mapping_keycodes(mm.get()), mm->keycodes_per_modifier);
  }
  return {};
}

namespace {

// Six InternAtom requests in flight at once, then their replies in order.
void internAtoms(x11Display& d) {
  // Runs parallel to slots: entry i of one belongs to entry i of the other, so both must change
  // together, along with the count of six.
  static const char* const names[] = {"_XEMBED",     "_XEMBED_INFO", "CLIPBOARD",
                                      "UTF8_STRING", "TARGETS",      "TESSEL_NATIVE_PASTE"};
  xcb_atom_t* const slots[] = {&d.atoms.embed, &d.atoms.embedInfo, &d.atoms.clipboard,
                               &d.atoms.utf8,  &d.atoms.targets,   &d.atoms.paste};
  xcb_intern_atom_cookie_t cookies[6];
  for (int i = 0; i < 6; i++) {
    // The 0 creates an atom that does not exist yet, so a 0 stored below means that the request
    // failed. The clipboard and XEMBED code test for that value.
    cookies[i] = xcb_intern_atom(d.conn, 0, uint16_t(std::strlen(names[i])), names[i]);
  }
  for (int i = 0; i < 6; i++) {
    xStatus st;
    auto r = xReply(d.conn, xcb_intern_atom_reply, cookies[i], &st);
    *slots[i] = r ? r->atom : 0;
  }
  d.atoms.wmName = XCB_ATOM_WM_NAME;
}

}  // namespace

// ---- x11Display ----

bool x11Display::broken() {
  // Once set, lost stays set. A null conn counts as lost too, so methods that ask broken() first
  // never touch the connection after disconnect().
  if (!lost && (conn == nullptr || xcb_connection_has_error(conn) != 0)) lost = true;
  return lost;
}

// A lost connection comes before any error code. Code 0 on a working connection gives the empty
// Error, which means success.
Error x11Display::requestError(const xStatus& st) const {
  if (st.lost || lost) return ErrConnectionLost;
  if (st.code == 0) return {};
  return Errorf("native: X11 request failed: %s (error %d)", xErrorName(st.code), int(st.code));
}

// The drain thread must be joined before xcb_disconnect, which frees the connection it is waiting
// on. screen points into that same memory and is cleared as well. A second call sees the null conn
// and returns.
void x11Display::disconnect() {
  if (conn == nullptr) return;
  if (drain.joinable()) {
    // Ends the drain thread's blocking read; xcb then reports the connection as failed.
    shutdown(xcb_get_file_descriptor(conn), SHUT_RDWR);
    drain.join();
  }
  xcb_disconnect(conn);
  conn = nullptr;
  screen = nullptr;
  lost = true;
}

// ---- opening ----

Result<pixfmt::Visual> findVisual(const xcb_setup_t* setup, const xcb_screen_t* screen,
                                  xcb_visualid_t id, uint8_t depth) {
  // The setup data lists visuals under each depth, so a visual is found only under the depth asked
  // for; the same id with another depth gives ErrVisualNotFound.
  for (auto di = xcb_screen_allowed_depths_iterator(screen); di.rem; xcb_depth_next(&di)) {
    if (di.data->depth != depth) continue;
    for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi)) {
      const xcb_visualtype_t* v = vi.data;
      if (v->visual_id != id) continue;
      // Pixels are computed from the red, green and blue masks, which works for TrueColor visuals;
      // others are refused.
      if (v->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return {{}, ErrNotTrueColor};
      pixfmt::Visual vis;
      vis.Depth = depth;
      vis.MSBFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
      vis.Red = v->red_mask;
      vis.Green = v->green_mask;
      vis.Bl = v->blue_mask;
      bool found = false;
      // Depth alone does not give the memory layout: depth 24 is commonly stored in 32 bits per
      // pixel. The server's format list has the real size and the row padding.
      const xcb_format_t* f = xcb_setup_pixmap_formats(setup);
      for (int i = 0, n = xcb_setup_pixmap_formats_length(setup); i < n; i++) {
        if (f[i].depth != depth) continue;
        vis.BitsPerPixel = f[i].bits_per_pixel;
        vis.ScanlinePad = f[i].scanline_pad;
        found = true;
      }
      if (!found) return {{}, ErrNoPixmapFormat};
      return {vis, {}};
    }
  }
  return {{}, ErrVisualNotFound};
}

Result<std::unique_ptr<backend>> openX11(Window* w, uintptr_t parent, const Options& opts) {
  // libxcb has no logging of its own to switch off: failures come back only as values.
  int screenNum = 0;
  // A null name makes xcb read DISPLAY. xcb_connect does not return null on failure; it returns a
  // connection in an error state, which still has to be released with xcb_disconnect.
  xcb_connection_t* conn = xcb_connect(nullptr, &screenNum);
  if (int code = xcb_connection_has_error(conn); code != 0) {
    xcb_disconnect(conn);
    const char* name = std::getenv("DISPLAY");
    return {nullptr, Errorf("native: cannot open X display %q: %s", name ? name : "",
                            connectionErrorText(code))};
  }
  auto d = std::make_shared<x11Display>();
  d->conn = conn;
  if (opts.X11Passive) {
    // Reads and frees events so that they do not pile up while nobody pumps. The loop ends when
    // xcb_wait_for_event returns null, which disconnect() brings about by shutting the socket
    // down. The thread captures the raw conn and not d, since a shared_ptr held here would keep
    // the display from ever being destroyed.
    d->drain = std::thread([conn] {
      while (xcb_generic_event_t* ev = xcb_wait_for_event(conn)) std::free(ev);
    });
  }
  auto b = std::make_unique<x11Window>(d, w);
  if (Error err = b->openChild(xcb_window_t(parent), opts)) {
    // The window goes first, since its destructor takes it out of d->windows. Closing the
    // connection then makes the server destroy whatever openChild had already created, so its
    // early returns need no cleanup of their own.
    b.reset();
    d->disconnect();
    return {nullptr, err};
  }
  return {std::move(b), {}};
}

Error x11Window::openChild(xcb_window_t parent, const Options& opts) {
  xcb_connection_t* c = d_->conn;
  passive_ = opts.X11Passive;
  input_ = opts.Input;
  const xcb_setup_t* setup = xcb_get_setup(c);
  // Both requests are sent before either reply is awaited, which costs one round trip instead of
  // two.
  auto attrCookie = xcb_get_window_attributes(c, parent);
  auto geomCookie = xcb_get_geometry(c, parent);
  xStatus st;
  auto attr = xReply(c, xcb_get_window_attributes_reply, attrCookie, &st);
  if (!attr) return st.lost ? Error(ErrConnectionLost) : Error(ErrParentGone);
  auto geom = xReply(c, xcb_get_geometry_reply, geomCookie, &st);
  if (!geom) return st.lost ? Error(ErrConnectionLost) : Error(ErrParentGone);
  // An InputOnly window cannot have an InputOutput child, so this is caught here with an error of
  // its own.
  if (attr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) return ErrNotInputOutput;

  // The geometry reply names only the root window; the screen is the one with that root.
  for (auto si = xcb_setup_roots_iterator(setup); si.rem; xcb_screen_next(&si)) {
    if (si.data->root == geom->root) {
      d_->screen = si.data;
      break;
    }
  }
  if (d_->screen == nullptr) return ErrScreenNotFound;
  auto vis = findVisual(setup, d_->screen, attr->visual, geom->depth);
  if (vis.err) return vis.err;
  d_->visual = vis.value;
  d_->visualID = attr->visual;
  d_->depth = geom->depth;
  d_->colormap = attr->colormap;
  // The server gives its limit in four-byte units, and a PutImage request begins with a 24-byte
  // header: 65535 units leave 65535 * 4 - 24 = 262116 bytes for pixels.
  d_->maxRows = size_t(setup->maximum_request_length) * 4 - 24;

  // Passive mode handles no key events, so it needs no keymap.
  if (!passive_) {
    if (Error err = loadKeymap(*d_)) return err;
  }
  // Must run before the properties are set below, since embedInfo is the name of one of them.
  internAtoms(*d_);

  id_ = xcb_generate_id(c);
  const Color8 bg = opts.Background;
  // X takes the values in rising order of their mask bits: background, border, events. An entry in
  // the wrong place would be read as a different attribute.
  const uint32_t values[] = {d_->visual.Pixel(bg.R, bg.G, bg.B), 0, eventMask()};
  // Depth and visual are copied from the parent, so the format found above holds for this window
  // too. The request is checked so that a parent that vanished in the meantime is reported here
  // and not as a later stray error.
  st = xCheck(
      c, xcb_create_window_checked(
             c, XCB_COPY_FROM_PARENT, id_, parent, 0, 0, uint16_t(opts.Size.Width),
             uint16_t(opts.Size.Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
             XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values));
  if (st.failed()) {
    // With id_ back at 0, the destructor does not look for a window that was never made.
    id_ = 0;
    return st.lost ? Error(ErrConnectionLost) : Error(ErrParentGone);
  }
  // From here on handle can route events to this window. The map holds a plain pointer, so the
  // entry must go before the object does.
  d_->windows[id_] = this;

  if (!opts.Title.empty()) {
    if (Error err = changeProperty(d_->atoms.wmName, XCB_ATOM_STRING, 8,
                                   uint32_t(opts.Title.size()), opts.Title.data())) {
      return err;
    }
  }
  const uint32_t info[] = {0, 1};  // version 0, XEMBED_MAPPED
  if (Error err = changeProperty(d_->atoms.embedInfo, d_->atoms.embedInfo, 32, 2, info)) {
    return err;
  }
  if (Error err = makeGC()) {
    if (passive_) return err;
    xcb_destroy_window(c, id_);
    d_->windows.erase(id_);
    dead_ = true;
    return err;
  }
  width_ = opts.Size.Width;
  height_ = opts.Size.Height;
  // Mapped only after the title and XEMBED properties have been sent, so an embedder that reacts
  // to the map finds them set.
  if (!passive_) xcb_map_window(c, id_);
  xcb_flush(c);
  if (d_->broken()) return ErrConnectionLost;
  return {};
}

x11Window::~x11Window() {
  if (id_ != 0) {
    // close() or a DestroyNotify may have removed the entry already; an entry that points to
    // another object is left alone.
    auto it = d_->windows.find(id_);
    if (it != d_->windows.end() && it->second == this) d_->windows.erase(it);
  }
}

Error x11Window::childError(const xStatus& st) {
  // The server no longer knows the window. It is marked dead, so later calls return early instead
  // of sending requests for it.
  if (st.windowGone()) {
    dead_ = true;
    return ErrParentGone;
  }
  return d_->requestError(st);
}

// Passive mode waits for the server's verdict. Otherwise the request is only queued: a lost
// connection is reported here, but an X error turns up later in pump, which skips it.
Error x11Window::changeProperty(xcb_atom_t prop, xcb_atom_t type, uint8_t format, uint32_t count,
                                const void* data) {
  xcb_connection_t* c = d_->conn;
  if (passive_) {
    return childError(xCheck(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, id_, prop,
                                                            type, format, count, data)));
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, prop, type, format, count, data);
  return d_->broken() ? Error(ErrConnectionLost) : Error();
}

// The order of the tests matters: a popup has its own mask whatever its input_ says.
uint32_t x11Window::eventMask() const {
  if (passive_) return 0;
  if (popup_) return popupEventMask;
  return input_ != 0 ? inputEventMask : noInputEventMask;
}

// GetInputFocus is used only because it has a reply. When that arrives, the server has handled all
// earlier requests, and the events it sent before are in xcb's queue. The result is dropped; pump
// finds a lost connection by calling broken() afterwards.
void x11Window::roundTrip() {
  xStatus st;
  (void)xReply(d_->conn, xcb_get_input_focus_reply, xcb_get_input_focus(d_->conn), &st);
}

// ---- simple operations ----

Error x11Window::alert(std::string_view, std::string_view) {
  return ErrUnsupported;
}

Color8 x11Window::allocColor(Color8 c) {
  return c;
}

// Asks the server, so it costs a round trip but also notices a destroyed window whose
// DestroyNotify has not been pumped yet. Only a lost connection sets dead_ here.
bool x11Window::alive() {
  if (dead_ || d_->broken()) return false;
  xStatus st;
  auto r = xReply(d_->conn, xcb_get_window_attributes_reply,
                  xcb_get_window_attributes(d_->conn, id_), &st);
  if (st.lost) dead_ = true;
  return r != nullptr;
}

void x11Window::setInput(InputMask mask) {
  if (passive_) return;
  // Stored even when the window is dead, and before eventMask() is called, which reads it. The
  // focus handling reads it as well.
  input_ = mask;
  if (dead_ || d_->broken()) return;
  const uint32_t values[] = {eventMask()};
  xcb_change_window_attributes(d_->conn, id_, XCB_CW_EVENT_MASK, values);
  xcb_flush(d_->conn);
}

void x11Window::focus() {
  if (passive_ || dead_ || d_->broken()) return;
  xcb_connection_t* c = d_->conn;
  // Without an embedder the window takes the focus itself. Inside one, the embedder manages the
  // focus, so it is asked through XEMBED and may answer with the FOCUS_IN message that
  // onClientMessage handles.
  if (embedder_ == 0) {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id_, XCB_CURRENT_TIME);
  } else {
    xcb_client_message_event_t msg;
    std::memset(&msg, 0, sizeof msg);
    msg.response_type = XCB_CLIENT_MESSAGE;
    msg.format = 32;
    msg.window = embedder_;
    msg.type = d_->atoms.embed;
    msg.data.data32[0] = XCB_CURRENT_TIME;
    msg.data.data32[1] = 3;  // XEMBED_REQUEST_FOCUS
    xcb_send_event(c, 0, embedder_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&msg));
  }
  xcb_flush(c);
}

bool x11Window::capture() {
  if (passive_ || dead_ || d_->broken()) return false;
  xStatus st;
  auto r = xReply(d_->conn, xcb_grab_pointer_reply,
                  xcb_grab_pointer(d_->conn, 0, id_, 0x2008, XCB_GRAB_MODE_ASYNC,
                                   XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                  &st);
  // A refused grab still gets a reply, for example when another client holds the pointer, so the
  // status decides.
  return r && r->status == XCB_GRAB_STATUS_SUCCESS;
}

void x11Window::releaseCapture() {
  if (dead_ || d_->broken()) return;
  xcb_ungrab_pointer(d_->conn, XCB_CURRENT_TIME);
  xcb_flush(d_->conn);
}

// Returns 0 both for no modifiers and for failure. *raw is written only on success, so a caller
// should set it beforehand.
Modifiers x11Window::modifiers(uint32_t* raw) {
  if (dead_ || d_->broken()) return 0;
  xStatus st;
  auto r = xReply(d_->conn, xcb_query_pointer_reply, xcb_query_pointer(d_->conn, id_), &st);
  if (!r) return 0;
  if (raw) *raw = r->mask;
  return x11Mods(r->mask);
}

void x11Window::close() {
  // A popup returns here and so never reaches the disconnect below, which would cut off its owner.
  if (popup_) {
    closePopup();
    return;
  }
  // Works on a copy, so popups_ may change while a popup closes without upsetting the loop, and
  // the copied pointers keep the handles alive meanwhile. Popups go first because they need the
  // connection closed below.
  std::vector<std::shared_ptr<Window>> open = popups_;
  for (auto& p : open) {
    if (p && !p->Closed()) p->Close();
  }
  popups_.clear();
  if (!dead_ && !d_->broken()) {
    xcb_connection_t* c = d_->conn;
    if (passive_) {
      (void)xCheck(c, xcb_destroy_window_checked(c, id_));
    } else {
      xcb_destroy_window(c, id_);
      // Waits until the server has handled the destroy request, so the window is gone from the
      // parent when close() returns.
      roundTrip();
    }
  }
  dead_ = true;
  d_->windows.erase(id_);
  // Comes last, since the steps above still use the connection. Later calls find dead_ set or
  // broken() true and return early.
  d_->disconnect();
}

}  // namespace tessel::native

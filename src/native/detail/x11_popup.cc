// The X11 backend's popups: override-redirect windows on the root that grab pointer and
// keyboard; their events arrive through the owner's pump.
#include <algorithm>

#include "native/detail/x11.h"

namespace tessel::native {

// Opens and closes popup windows that are children of the root and hold the pointer and keyboard
// grabs. openPopup finds a place on the screen, creates the window, enters it in the display's
// windows map and adds it to popups_ once both grabs have succeeded. closePopup takes it out of
// both again; the map holds a raw pointer, so this must happen before the backend is freed.
Result<std::shared_ptr<Window>> x11Window::openPopup(Window& owner, const PopupOptions& opts) {
  if (passive_) return {nullptr, ErrUnsupported};
  // Tested before dead_, so a lost connection is still reported as ErrConnectionLost on later
  // calls, when dead_ is already set.
  if (d_->broken()) {
    dead_ = true;
    return {nullptr, ErrConnectionLost};
  }
  if (dead_) return {nullptr, ErrParentGone};
  xcb_connection_t* c = d_->conn;
  xStatus st;
  int32_t px = 0, py = 0;
  if (opts.AtPointer) {
    auto r = xReply(c, xcb_query_pointer_reply, xcb_query_pointer(c, id_), &st);
    if (!r) return {nullptr, d_->requestError(st)};
    px = r->root_x;
    py = r->root_y;
  } else {
    auto r = xReply(
        c, xcb_translate_coordinates_reply,
        xcb_translate_coordinates(c, id_, d_->screen->root, int16_t(opts.At.X), int16_t(opts.At.Y)),
        &st);
    if (!r) return {nullptr, d_->requestError(st)};
    px = r->dst_x;
    py = r->dst_y;
  }
  // Shifts the popup left or up until it fits: at x 1800 on a 1920 wide screen, a 300 wide popup
  // goes to 1620. One wider than the screen gives a negative x, which becomes 0.
  int32_t x = std::min(px, int32_t(d_->screen->width_in_pixels) - opts.Size.Width);
  int32_t y = std::min(py, int32_t(d_->screen->height_in_pixels) - opts.Size.Height);
  if (x <= 0) x = 0;
  if (y <= 0) y = 0;

  auto pw = std::make_shared<Window>(opts.Handler, owner.weak_from_this());
  auto pb = std::make_unique<x11Window>(d_, pw.get());
  x11Window* p = pb.get();
  p->popup_ = true;
  p->ownerBackend_ = this;
  p->width_ = opts.Size.Width;
  p->height_ = opts.Size.Height;
  p->input_ = 1;
  p->id_ = xcb_generate_id(c);
  // xcb takes these in ascending order of the mask bits.
  const uint32_t values[] = {1, 1, popupEventMask, d_->colormap};
  st = xCheck(
      c, xcb_create_window_checked(
             c, d_->depth, p->id_, d_->screen->root, int16_t(x), int16_t(y), uint16_t(p->width_),
             uint16_t(p->height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, d_->visualID,
             XCB_CW_OVERRIDE_REDIRECT | XCB_CW_SAVE_UNDER | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
             values));
  if (st.failed()) {
    p->id_ = 0;
    p->dead_ = true;
    return {nullptr, d_->requestError(st)};
  }
  pw->setBackend(std::move(pb));
  d_->windows[p->id_] = p;
  if (!opts.Title.empty()) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, p->id_, d_->atoms.wmName, XCB_ATOM_STRING, 8,
                        uint32_t(opts.Title.size()), opts.Title.data());
  }
  if (Error err = p->makeGC()) {
    pw->Close();
    return {nullptr, err};
  }
  const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c, p->id_, XCB_CONFIG_WINDOW_STACK_MODE, above);
  xcb_map_window(c, p->id_);
  // The server refuses a grab on a window that is not viewable, so the map request goes first.
  // Both grabs are sent before either reply is awaited, which saves a round trip.
  auto ptrCookie = xcb_grab_pointer(c, 0, p->id_, 0x4C, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                    XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
  auto kbdCookie =
      xcb_grab_keyboard(c, 0, p->id_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  xStatus pst, kst;
  auto ptr = xReply(c, xcb_grab_pointer_reply, ptrCookie, &pst);
  auto kbd = xReply(c, xcb_grab_keyboard_reply, kbdCookie, &kst);
  if (!ptr || !kbd || ptr->status != XCB_GRAB_STATUS_SUCCESS ||
      kbd->status != XCB_GRAB_STATUS_SUCCESS) {
    pw->Close();
    return {nullptr, (pst.lost || kst.lost) ? Error(ErrConnectionLost) : Error(ErrPopupGrab)};
  }
  popups_.push_back(pw);
  return {pw, {}};
}

void x11Window::closePopup() {
  x11Display& d = *d_;
  if (!dead_ && !d.broken()) {
    xcb_ungrab_keyboard(d.conn, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(d.conn, XCB_CURRENT_TIME);
    xcb_destroy_window(d.conn, id_);
  }
  d.windows.erase(id_);
  dead_ = true;
  if (ownerBackend_) {
    // The entry is found through backendImpl(), so the Window must still hold this backend here.
    auto& list = ownerBackend_->popups_;
    list.erase(std::remove_if(
                   list.begin(), list.end(),
                   [this](const std::shared_ptr<Window>& p) { return p->backendImpl() == this; }),
               list.end());
    ownerBackend_ = nullptr;
  }
  if (!d.broken()) roundTrip();
}

}  // namespace tessel::native

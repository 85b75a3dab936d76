// The X11 backend's frames: conversion into the stored frame, PutImage in as few requests as
// the request limit allows, the passive background, resizing and the graphics context.
#include <algorithm>

#include "native/detail/x11.h"

namespace tessel::native {

// Turns images into server pixels and keeps the window's size and graphics context. present
// converts into frame_, then put sends rows straight to an active window, while a passive one gets
// them through showBackground as a background pixmap. frameOK_ links the steps: only while it is
// set may present convert just some rows and rely on the rest of frame_. put draws with gc_, so
// makeGC has to succeed before the first frame.
Error x11Window::makeGC() {
  xcb_connection_t* c = d_->conn;
  gc_ = xcb_generate_id(c);
  const uint32_t values[] = {0};
  xStatus st = xCheck(c, xcb_create_gc_checked(c, gc_, id_, XCB_GC_GRAPHICS_EXPOSURES, values));
  if (!st.failed()) return {};
  gc_ = 0;
  return passive_ ? childError(st) : d_->requestError(st);
}

Error x11Window::present(const Image& img, Rect r) {
  if (d_->broken()) {
    dead_ = true;
    return ErrConnectionLost;
  }
  if (dead_) return ErrParentGone;
  const size_t rowBytes = d_->visual.Stride(width_);
  if (passive_ && rowBytes > d_->maxRows) return ErrFrameRow;
  if (frame_.size() != rowBytes * size_t(height_)) {
    frame_.assign(rowBytes * size_t(height_), 0);
    frameOK_ = false;
  }
  int32_t y0 = 0, y1 = height_;
  // Only the rows of r count, not its columns: rows 40 to 60 convert 20 rows at full width.
  const bool whole = img.Width != width_ || img.Height != height_ || r == Bounds(img) || !frameOK_;
  if (!whole) {
    y0 = r.Min.Y;
    y1 = r.Max.Y;
  }
  if (Error err = d_->visual.Convert(frame_, img, width_, height_, y0, y1)) return err;
  // The pixmap is new each time and needs every row, even after a partial conversion. If the
  // server refuses it, frameOK_ drops and the next call converts the whole image.
  if (passive_) {
    Error err = showBackground();
    frameOK_ = !err;
    return err;
  }
  frameOK_ = true;
  return put(id_, y0, y1);
}

Error x11Window::put(xcb_drawable_t drawable, int32_t y0, int32_t y1) {
  xcb_connection_t* c = d_->conn;
  const size_t rowBytes = d_->visual.Stride(width_);
  if (rowBytes == 0) return {};
  // maxRows is used as a byte count: with 65536 and rows of 4000 bytes, 16 rows fit, so 100 rows
  // take six requests of 16 and one of 4.
  const int32_t rowsPer = int32_t(std::max<size_t>(1, d_->maxRows / rowBytes));
  std::vector<xcb_void_cookie_t> cookies;
  for (int32_t r = y0; r < y1; r += rowsPer) {
    const int32_t h = std::min(rowsPer, y1 - r);
    const uint8_t* data = frame_.data() + size_t(r) * rowBytes;
    const uint32_t len = uint32_t(size_t(h) * rowBytes);
    if (d_->onPutImage) d_->onPutImage(r, h);
    if (passive_) {
      cookies.push_back(xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc_,
                                              uint16_t(width_), uint16_t(h), 0, int16_t(r), 0,
                                              d_->depth, len, data));
    } else {
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc_, uint16_t(width_), uint16_t(h), 0,
                    int16_t(r), 0, d_->depth, len, data);
    }
  }
  if (!passive_) {
    xcb_flush(c);
    return d_->broken() ? Error(ErrConnectionLost) : Error();
  }
  Error first;
  // Every cookie is checked even after a failure, so that no error stays behind in xcb; the first
  // one is returned.
  for (auto cookie : cookies) {
    xStatus st = xCheck(c, cookie);
    if (st.failed() && !first) first = childError(st);
  }
  return first;
}

Error x11Window::showBackground() {
  xcb_connection_t* c = d_->conn;
  xcb_pixmap_t pm = xcb_generate_id(c);
  xStatus st = xCheck(
      c, xcb_create_pixmap_checked(c, d_->depth, pm, id_, uint16_t(width_), uint16_t(height_)));
  if (st.failed()) return childError(st);
  Error err = put(pm, 0, height_);
  if (!err) {
    const uint32_t bg[] = {pm};
    st = xCheck(c, xcb_change_window_attributes_checked(c, id_, XCB_CW_BACK_PIXMAP, bg));
    if (!st.failed()) {
      const uint32_t wh[] = {uint32_t(width_), uint32_t(height_)};
      st = xCheck(c, xcb_configure_window_checked(
                         c, id_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, wh));
    }
    if (!st.failed()) st = xCheck(c, xcb_map_window_checked(c, id_));
    // A new background pixmap does not repaint by itself. Zero width and height extend the clear
    // to the window's edges.
    if (!st.failed()) st = xCheck(c, xcb_clear_area_checked(c, 0, id_, 0, 0, 0, 0));
    if (st.failed()) err = childError(st);
  }
  // The pixmap id can go at once, because the server keeps the background for the window. It is
  // freed on failure too, and an earlier error takes precedence.
  xStatus freed = xCheck(c, xcb_free_pixmap_checked(c, pm));
  if (!err && freed.failed()) err = childError(freed);
  return err;
}

Error x11Window::resize(Size size) {
  if (d_->broken()) {
    dead_ = true;
    return ErrConnectionLost;
  }
  if (dead_) return ErrParentGone;
  xcb_connection_t* c = d_->conn;
  // A passive resize sends no configure request, so this query is what notices a window that is
  // gone, even when the size is unchanged.
  if (passive_) {
    xStatus st;
    auto r = xReply(c, xcb_get_window_attributes_reply, xcb_get_window_attributes(c, id_), &st);
    if (!r) return childError(st);
  }
  if (size.Width == width_ && size.Height == height_) return {};
  width_ = size.Width;
  height_ = size.Height;
  // The byte count alone can miss a resize: at 4 bytes a pixel, 100x50 and 50x100 both need 20000
  // bytes.
  frameOK_ = false;
  if (!passive_) {
    const uint32_t wh[] = {uint32_t(width_), uint32_t(height_)};
    xcb_configure_window(c, id_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, wh);
    xcb_flush(c);
  }
  return {};
}

}  // namespace tessel::native

// The native suites' fixture: a child window opened in the test's parent window, its events
// recorded, and RGBA frames whose pixels all differ.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "native/detail/x11.h"
#include "native/native.h"
#include "xvfb_fixture.h"

namespace tessel::native {

// An RGBA frame whose every pixel differs from its neighbours.
struct TestFrame {
  int32_t w, h;
  std::vector<uint8_t> pix;
  TestFrame(int32_t width, int32_t height, uint8_t seed = 0) : w(width), h(height) {
    pix.resize(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; y++) {
      for (int32_t x = 0; x < w; x++) {
        uint8_t* p = &pix[(size_t(y) * size_t(w) + size_t(x)) * 4];
        p[0] = uint8_t(x * 7 + seed);
        p[1] = uint8_t(y * 13 + seed);
        p[2] = uint8_t((x ^ y) + seed * 3);
        p[3] = uint8_t(x + y);  // alpha is ignored
      }
    }
  }
  Image image() const { return {pix.data(), w, h, w * 4}; }
  // The bytes a 24-bit TrueColor visual with 32 bits per pixel holds for rows [y0, y1).
  std::vector<uint8_t> bgrx(int32_t y0 = 0, int32_t y1 = -1) const {
    if (y1 < 0) y1 = h;
    std::vector<uint8_t> out;
    for (size_t i = size_t(y0) * size_t(w) * 4; i < size_t(y1) * size_t(w) * 4; i += 4) {
      out.insert(out.end(), {pix[i + 2], pix[i + 1], pix[i], 0});
    }
    return out;
  }
};

// Base is testx11::ParentWindowTest or a fixture built on it.
template <class Base>
class ChildTestOf : public Base {
 protected:
  using Base::parent_;
  using Base::x_;

  // Opens the child with opts (size 200 x 100 unless given); events go to events_, and to
  // onEvent_ when set.
  void OpenChild(Options opts = {}) {
    if (opts.Size.Width == 0) opts.Size = {200, 100};
    opts.Handler = [this](Window& w, Event ev) {
      events_.push_back(ev);
      if (onEvent_) onEvent_(w, ev);
      return true;
    };
    auto r = Open(PlatformX11, parent_, opts);
    ASSERT_TRUE(r.ok()) << r.err.Text();
    win_ = r.value;
    Sync();
  }
  // A round trip on the window's connection: the server has handled every request the window
  // sent, so the test's own client sees their effects.
  void Sync() { (void)win_->Alive(); }
  void TearDown() override {
    if (win_) win_->Close();
    win_.reset();
    Base::TearDown();
  }
  xcb_window_t child() { return xcb_window_t(win_->Native()); }
  x11Display& display() { return static_cast<x11Window*>(win_->backendImpl())->display(); }

  // Pumps until an event matching pred was delivered; returns it.
  const Event* PumpFor(const std::function<bool(const Event&)>& pred) {
    const Event* found = nullptr;
    testx11::WaitUntil([&] {
      win_->Pump(64);
      for (auto& e : events_) {
        if (pred(e)) {
          found = &e;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  const Event* PumpFor(EventKind kind) {
    return PumpFor([kind](const Event& e) { return e.Kind == kind; });
  }
  // Pumps everything waiting and forgets what was delivered.
  void Settle() {
    win_->Pump(1000);
    events_.clear();
  }
  std::vector<Event> Of(EventKind kind) const {
    std::vector<Event> out;
    for (auto& e : events_) {
      if (e.Kind == kind) out.push_back(e);
    }
    return out;
  }

  std::shared_ptr<Window> win_;
  std::vector<Event> events_;
  std::function<void(Window&, const Event&)> onEvent_;
};

using NativeChildTest = ChildTestOf<testx11::ParentWindowTest>;

}  // namespace tessel::native

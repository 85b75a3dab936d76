// The child window against a real X server: opening and its failures, embedding, frames.
#include <gtest/gtest.h>

#include <vector>

#include "native/native.h"
#include "native/x11.h"
#include "xvfb_fixture.h"

namespace tessel::native {
namespace {

using testx11::ParentWindowTest;
using testx11::WaitUntil;
using testx11::XvfbTest;

// An RGBA frame whose every pixel differs from its neighbours.
struct Frame {
  int32_t w, h;
  std::vector<uint8_t> pix;
  Frame(int32_t width, int32_t height, uint8_t seed = 0) : w(width), h(height) {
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
  // The bytes a 24-bit TrueColor visual with 32 bits per pixel holds for this frame.
  std::vector<uint8_t> bgrx() const {
    std::vector<uint8_t> out(pix.size());
    for (size_t i = 0; i < pix.size(); i += 4) {
      out[i] = pix[i + 2];
      out[i + 1] = pix[i + 1];
      out[i + 2] = pix[i];
      out[i + 3] = 0;
    }
    return out;
  }
};

// A child window of the test's parent, pumped by the test.
class ChildTest : public ParentWindowTest {
 protected:
  void OpenChild(Options opts = {}) {
    if (opts.Size.Width == 0) opts.Size = {200, 100};
    opts.Handler = [this](Window&, Event ev) {
      events_.push_back(ev);
      return true;
    };
    auto r = Open(PlatformX11, parent_, opts);
    ASSERT_TRUE(r.ok()) << r.err.Text();
    win_ = r.value;
  }
  void TearDown() override {
    if (win_) win_->Close();
    win_.reset();
    ParentWindowTest::TearDown();
  }
  xcb_window_t child() { return xcb_window_t(win_->Native()); }
  // Pumps until an event of this kind was delivered.
  bool PumpFor(EventKind kind) {
    return WaitUntil([&] {
      win_->Pump(64);
      for (auto& e : events_) {
        if (e.Kind == kind) return true;
      }
      return false;
    });
  }

  std::shared_ptr<Window> win_;
  std::vector<Event> events_;
};

TEST(OpenArguments, RejectedBeforeTheDisplayIsTouched) {
  // No DISPLAY at all: these fail on their arguments alone.
  unsetenv("DISPLAY");
  struct Case {
    uintptr_t parent;
    Size size;
  } cases[] = {{0, {10, 10}}, {1, {0, 10}}, {1, {10, -1}}, {1, {0, 0}}};
  for (const Case& c : cases) {
    Options o;
    o.Size = c.size;
    auto r = Open(PlatformX11, c.parent, o);
    EXPECT_TRUE(Is(r.err, ErrInvalidParentOrSize)) << r.err.Text();
    EXPECT_EQ(r.err.Text(), "native: invalid parent or size");
    EXPECT_EQ(r.value, nullptr);
  }
  Options o;
  o.Size = {10, 10};
  auto r = Open("HWND", 1, o);
  EXPECT_TRUE(Is(r.err, ErrUnsupported));
  EXPECT_EQ(r.err.Text(), "native: unsupported");
}

using NativeParentTest = ParentWindowTest;

TEST_F(NativeParentTest, DestroyedParentIsGone) {
  xcb_window_t gone = x_->CreateWindow(x_->root(), 0, 0, 10, 10);
  x_->Destroy(gone);
  Options o;
  o.Size = {10, 10};
  auto r = Open(PlatformX11, gone, o);
  EXPECT_TRUE(Is(r.err, ErrParentGone)) << r.err.Text();
  EXPECT_EQ(r.err.Text(), "native: parent window is gone");
}

TEST_F(ChildTest, ChildSitsInTheParentWithItsSizeAndXEmbedInfo) {
  Options o;
  o.Size = {240, 56};
  o.Title = "Quillon";
  OpenChild(o);
  ASSERT_NE(child(), 0u);
  auto g = x_->GetGeometry(child());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->parent, parent_);
  EXPECT_EQ(g->width, 240);
  EXPECT_EQ(g->height, 56);
  EXPECT_EQ(g->x, 0);
  EXPECT_EQ(g->y, 0);
  EXPECT_TRUE(x_->ViewableMapped(child()));
  auto info = x_->GetProperty(child(), x_->Atom("_XEMBED_INFO"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, x_->Atom("_XEMBED_INFO"));
  EXPECT_EQ(info->format, 32);
  EXPECT_EQ(info->Values32(), (std::vector<uint32_t>{0, 1}));
  auto name = x_->GetProperty(child(), XCB_ATOM_WM_NAME);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->type, XCB_ATOM_STRING);
  EXPECT_EQ(name->Text(), "Quillon");
  EXPECT_TRUE(win_->Alive());
  EXPECT_EQ(win_->GetSize(), (Size{240, 56}));

  win_->Close();
  EXPECT_FALSE(win_->Alive());
  EXPECT_TRUE(x_->Children(parent_).empty());
  EXPECT_EQ(win_->Pump(10), 0);
  EXPECT_TRUE(Is(win_->PresentRect(Frame(2, 2).image(), {}), ErrClosed));
}

TEST_F(ChildTest, PresentedFrameReadsBackByteExact) {
  OpenChild();
  Frame f(200, 100, 5);
  ASSERT_TRUE(PumpFor(EventPaint));
  win_->Present(f.image());
  x_->Sync();
  win_->Pump(8);  // the frame's requests are flushed and handled
  uint8_t depth = 0;
  EXPECT_EQ(x_->GetImage(child(), 0, 0, 200, 100, &depth), f.bgrx());
  EXPECT_EQ(depth, 24);
}

}  // namespace
}  // namespace tessel::native

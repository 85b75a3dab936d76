// The child window against a real X server: opening and its failures, embedding, frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "child_fixture.h"

namespace tessel::native {
namespace {

using testx11::ParentWindowTest;
using testx11::WaitUntil;
using testx11::XvfbTest;
using Frame = TestFrame;

TEST(OpenArguments, RejectedBeforeTheDisplayIsTouched) {
  // No DISPLAY at all: these fail on their arguments alone.
  unsetenv("DISPLAY");
  // The first case has a zero parent with a usable size. The other three have a nonzero parent
  // with a zero width, a negative height, and both zero, so either fault alone is enough for the
  // same error.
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
  // Parent 1 and size 10x10 pass the check the loop exercised, so only the platform name can be
  // the reason for this error.
  auto r = Open("HWND", 1, o);
  EXPECT_TRUE(Is(r.err, ErrUnsupported));
  EXPECT_EQ(r.err.Text(), "native: unsupported");
}

using NativeParentTest = ParentWindowTest;

// Counts the entries of /proc/self/fd. The iterator holds a descriptor on that directory while it
// runs, which adds the same one to each count and cancels out when two counts are compared.
size_t openFds() {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n++;
  return n;
}

TEST_F(NativeParentTest, DestroyedParentIsGone) {
  // The id is nonzero and was valid a moment ago, so the argument check cannot reject it; Open has
  // to ask the server to learn that the window no longer exists.
  xcb_window_t gone = x_->CreateWindow(x_->root(), 0, 0, 10, 10);
  x_->Destroy(gone);
  Options o;
  o.Size = {10, 10};
  // Counted while the fixture's own connection is already open, so a difference afterwards can
  // only come from Open.
  const size_t fds = openFds();
  auto r = Open(PlatformX11, gone, o);
  EXPECT_TRUE(Is(r.err, ErrParentGone)) << r.err.Text();
  EXPECT_EQ(r.err.Text(), "native: parent window is gone");
  EXPECT_EQ(openFds(), fds) << "a failed Open leaves no connection open";
}

TEST_F(NativeChildTest, ChildSitsInTheParentWithItsSizeAndXEmbedInfo) {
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
  // The property holds two 32-bit values: XEmbed protocol version 0, then flags with bit 0 set,
  // which tells the embedder that the window wants to be mapped.
  EXPECT_EQ(info->Values32(), (std::vector<uint32_t>{0, 1}));
  auto name = x_->GetProperty(child(), XCB_ATOM_WM_NAME);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->type, XCB_ATOM_STRING);
  EXPECT_EQ(name->Text(), "Quillon");
  EXPECT_TRUE(win_->Alive());
  EXPECT_EQ(win_->GetSize(), (Size{240, 56}));

  // Close removes the child from the parent's tree while the parent lives on. Later calls still
  // have to be answered: Pump returns 0 and a present reports ErrClosed, not the ErrParentGone
  // seen when the host destroys the window.
  win_->Close();
  EXPECT_FALSE(win_->Alive());
  EXPECT_TRUE(x_->Children(parent_).empty());
  EXPECT_EQ(win_->Pump(10), 0);
  EXPECT_TRUE(Is(win_->PresentRect(Frame(2, 2).image(), {}), ErrClosed));
}

TEST_F(NativeChildTest, PresentedFrameReadsBackByteExact) {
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

TEST_F(NativeParentTest, InputOnlyParentIsRefused) {
  // Built with raw xcb calls because the protocol demands depth 0 and border width 0 for an
  // InputOnly window; other values make the server refuse it.
  xcb_window_t inputOnly = xcb_generate_id(x_->conn());
  xcb_create_window(x_->conn(), 0, inputOnly, parent_, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  // Open uses a connection of its own, and the server keeps order only within one connection. The
  // sync makes sure the window exists before Open looks at it.
  x_->Sync();
  Options o;
  o.Size = {10, 10};
  auto r = Open(PlatformX11, inputOnly, o);
  EXPECT_TRUE(Is(r.err, ErrNotInputOutput)) << r.err.Text();
  EXPECT_EQ(r.err.Text(), "native: X11 parent is not an InputOutput window");
  EXPECT_TRUE(x_->Children(inputOnly).empty());
}

// Depth 8 gives Xvfb a PseudoColor root visual.
class PseudoColorTest : public ParentWindowTest {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, so that the server it brings up already has this screen.
    screen_ = "320x240x8";
    ParentWindowTest::SetUp();
  }
};

TEST_F(PseudoColorTest, ParentOnANonTrueColorVisualIsRefused) {
  Options o;
  o.Size = {10, 10};
  // The visual can be examined only over an open connection, so this refusal comes after
  // connecting, and the count shows that the connection was closed again.
  const size_t fds = openFds();
  auto r = Open(PlatformX11, parent_, o);
  EXPECT_TRUE(Is(r.err, ErrNotTrueColor)) << r.err.Text();
  EXPECT_EQ(r.err.Text(), "native: X11 visual is not TrueColor");
  EXPECT_EQ(openFds(), fds);
  EXPECT_TRUE(x_->Children(parent_).empty());
}

TEST_F(NativeParentTest, DirectColorParentIsRefused) {
  // DirectColor has red, green and blue masks just as TrueColor does, but its fields index a
  // colormap that can be changed, so a pixel value does not fix a colour. Depth 24 is the same as
  // on the accepted default screen, which leaves the visual class as the difference.
  const xcb_visualid_t direct = x_->FindVisual(24, XCB_VISUAL_CLASS_DIRECT_COLOR);
  ASSERT_NE(direct, 0u) << "Xvfb's 24-bit screen offers DirectColor visuals";
  xcb_window_t p = x_->CreateWindowOnVisual(parent_, 0, 0, 50, 50, 24, direct);
  Options o;
  o.Size = {10, 10};
  auto r = Open(PlatformX11, p, o);
  EXPECT_TRUE(Is(r.err, ErrNotTrueColor)) << r.err.Text();
  EXPECT_TRUE(x_->Children(p).empty());
}

TEST_F(NativeParentTest, Depth32ParentGetsOpaqueAlpha) {
  const xcb_visualid_t argb = x_->FindVisual(32, XCB_VISUAL_CLASS_TRUE_COLOR);
  ASSERT_NE(argb, 0u) << "Xvfb offers a 32-bit TrueColor visual";
  xcb_window_t p = x_->CreateWindowOnVisual(parent_, 0, 0, 64, 32, 32, argb);
  // An image can be read from a window only while it and all its ancestors are viewable, so this
  // intermediate parent has to be mapped before the child is read back.
  x_->Map(p);
  Options o;
  o.Size = {64, 32};
  auto r = Open(PlatformX11, p, o);
  ASSERT_TRUE(r.ok()) << r.err.Text();
  // The cast relies on the window having been opened with PlatformX11.
  auto& d = static_cast<x11Window*>(r.value->backendImpl())->display();
  EXPECT_EQ(d.visual.Depth, 32);
  EXPECT_TRUE(d.visual.Fast());
  // With eight bits each for red, green and blue in the low 24 bits, the bits left over are the
  // top byte, and these must be set for the pixel to be opaque.
  EXPECT_EQ(d.visual.Opaque(), 0xFF000000u);
  Frame f(64, 32, 8);
  r.value->Present(f.image());
  // Alive makes a round trip on the window's own connection, so the frame has been drawn before
  // the test's connection reads the image.
  EXPECT_TRUE(r.value->Alive());
  std::vector<uint8_t> want = f.bgrx();
  // The top byte of a pixel is stored last, at offsets 3, 7, 11 and so on. Only these differ from
  // the frame's plain BGRX bytes.
  for (size_t i = 3; i < want.size(); i += 4) want[i] = 0xFF;
  uint8_t depth = 0;
  EXPECT_EQ(x_->GetImage(xcb_window_t(r.value->Native()), 0, 0, 64, 32, &depth), want);
  EXPECT_EQ(depth, 32);
  r.value->Close();
}

// The bytes a band of n pixels of value v holds on a least-significant-byte-first server.
std::vector<uint8_t> pixelBytes(const pixfmt::Visual& v, uint32_t value, size_t n) {
  // With 16 bits per pixel, the value 0x1234 becomes the bytes 34 12. No row padding is added,
  // which fits the strips compared below: 40 and 60 pixels make rows of 80 and 120 bytes, already
  // multiples of four.
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n; i++)
    for (int b = 0; b < v.BitsPerPixel / 8; b++) out.push_back(uint8_t(value >> (8 * b)));
  return out;
}

// A host that makes the window larger than the frame: beside and below the frame the server
// shows the background colour, in the parent visual's pixel format.
void checkBackgroundBesideTheFrame(testx11::XClient& x, xcb_window_t parent) {
  Options o;
  o.Size = {60, 30};
  o.Background = {200, 120, 40};
  auto r = Open(PlatformX11, parent, o);
  ASSERT_TRUE(r.ok()) << r.err.Text();
  const pixfmt::Visual v = static_cast<x11Window*>(r.value->backendImpl())->display().visual;
  const auto child = xcb_window_t(r.value->Native());
  r.value->Present(TestFrame(60, 30, 2).image());
  // The window grows from 60x30 to 100x50 through the test's connection, as a host would do it,
  // and not through Resize. No new frame is presented, so the added area has only the background
  // to show.
  const uint32_t wh[] = {100, 50};
  xcb_configure_window(x.conn(), child, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, wh);
  x.Sync();
  EXPECT_TRUE(r.value->Alive());
  const uint32_t bg = v.Pixel(200, 120, 40);
  // The two strips cover the whole added area without overlapping: 40x50 to the right of the frame
  // and 60x20 below it, 3200 pixels, which is 100x50 less 60x30.
  EXPECT_EQ(x.GetImage(child, 60, 0, 40, 50), pixelBytes(v, bg, 40 * 50)) << int(v.Depth);
  EXPECT_EQ(x.GetImage(child, 0, 30, 60, 20), pixelBytes(v, bg, 60 * 20)) << int(v.Depth);
  r.value->Close();
}

TEST_F(NativeParentTest, AnEnlargedWindowShowsItsBackgroundBesideTheFrame) {
  checkBackgroundBesideTheFrame(*x_, parent_);
  const xcb_visualid_t argb = x_->FindVisual(32, XCB_VISUAL_CLASS_TRUE_COLOR);
  ASSERT_NE(argb, 0u);
  // At 200x100 this parent has room for the child even after it has grown to 100x50.
  xcb_window_t p = x_->CreateWindowOnVisual(parent_, 0, 0, 200, 100, 32, argb);
  x_->Map(p);
  checkBackgroundBesideTheFrame(*x_, p);
}

TEST_F(NativeParentTest, NoDisplayIsAConnectionError) {
  setenv("DISPLAY", ":4095", 1);
  Options o;
  o.Size = {10, 10};
  auto r = Open(PlatformX11, parent_, o);
  ASSERT_TRUE(r.err);
  // A result of 0 from rfind with start position 0 means the text begins with this prefix; more
  // detail may follow it.
  EXPECT_EQ(r.err.Text().rfind("native: cannot open X display \":4095\"", 0), 0u) << r.err.Text();
}

// A 16-bit 565 visual goes through the general conversion path.
class Depth16Test : public NativeChildTest {
 protected:
  void SetUp() override {
    screen_ = "320x240x16";
    NativeChildTest::SetUp();
  }
};

TEST_F(Depth16Test, PresentedFrameReadsBackInTheServersFormat) {
  OpenChild();
  const pixfmt::Visual& v = display().visual;
  EXPECT_EQ(v.Depth, 16);
  EXPECT_EQ(v.BitsPerPixel, 16);
  // Red takes the top five of the 16 bits, 11 to 15, as 565 lays them out.
  EXPECT_EQ(v.Red, 0xF800u);
  EXPECT_FALSE(v.Fast());
  Frame f(200, 100, 9);
  win_->Present(f.image());
  EXPECT_TRUE(win_->Alive());  // a round trip: the server has drawn the frame
  std::vector<uint8_t> want(v.Stride(200) * 100);
  // Convert returns an error value, so false means success. It fills rows 0 to 100, each
  // Stride(200) bytes long, in the layout GetImage returns.
  ASSERT_FALSE(v.Convert(want, f.image(), 200, 100, 0, 100));
  EXPECT_EQ(x_->GetImage(child(), 0, 0, 200, 100), want);
}

TEST_F(Depth16Test, AnEnlargedWindowShowsItsBackgroundBesideTheFrame) {
  checkBackgroundBesideTheFrame(*x_, parent_);
}

TEST_F(NativeChildTest, FocusGoesToTheWindowUntilAnEmbedderIsKnownThenThroughXEmbed) {
  OpenChild();
  // No XEmbed message has arrived yet, so the window takes the input focus itself.
  win_->Focus();
  Sync();
  auto r = xcb_get_input_focus_reply(x_->conn(), xcb_get_input_focus(x_->conn()), nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->focus, child());
  // xcb allocates each reply with malloc and leaves it to the caller to free.
  free(r);

  // The host embeds: from now on focus is asked of the embedder.
  x_->SetFocus(parent_);
  x_->SendXEmbed(child(), 0 /* EMBEDDED_NOTIFY */, 0, parent_, 0);
  // The window learns of its embedder only by reading this message, so it has to be pumped before
  // Focus is called again.
  win_->Pump(16);
  win_->Focus();
  Sync();
  EXPECT_TRUE(WaitUntil([&] { return x_->TakeXEmbed(parent_, 3 /* REQUEST_FOCUS */); }));
  r = xcb_get_input_focus_reply(x_->conn(), xcb_get_input_focus(x_->conn()), nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->focus, parent_);
  free(r);
}

TEST_F(NativeChildTest, HostDestroyingItsWindowDestroysOurs) {
  OpenChild();
  Settle();
  // The server destroys a window's children along with it, so the child disappears without any
  // call to Close.
  x_->Destroy(parent_);
  ASSERT_TRUE(PumpFor(EventDestroyed));
  EXPECT_FALSE(win_->Alive());
  EXPECT_TRUE(Is(win_->PresentRect(Frame(200, 100).image(), {}), ErrParentGone));
  EXPECT_TRUE(Is(win_->Resize({10, 10}), ErrParentGone));
  EXPECT_EQ(win_->Pump(10), 0);
  // Close has to be accepted on a window that the server has already destroyed.
  win_->Close();
}

TEST_F(NativeChildTest, ExposeIsAnsweredFromTheStoredFrameBeforePaint) {
  OpenChild();
  ASSERT_TRUE(PumpFor(EventPaint));
  Frame f(200, 100, 1);
  win_->Present(f.image());
  EXPECT_TRUE(win_->Alive());
  ASSERT_EQ(x_->GetImage(child(), 0, 0, 200, 100), f.bgrx());

  // Unmapped and mapped again, the window shows its background until the expose is handled.
  x_->Unmap(child());
  x_->Map(child());
  EXPECT_NE(x_->GetImage(child(), 0, 0, 200, 100), f.bgrx());
  std::vector<uint8_t> atPaint;
  // The image is taken inside the paint callback. A match therefore shows that the stored frame
  // was back on screen before the client was asked to paint, and not drawn in response to it.
  onEvent_ = [&](Window& w, const Event& e) {
    if (e.Kind != EventPaint) return;
    // The round trip makes the server finish the window's own drawing before the other connection
    // reads it.
    EXPECT_TRUE(w.Alive());
    atPaint = x_->GetImage(child(), 0, 0, 200, 100);
  };
  // Drops the first paint and everything before it, so the focus count at the end covers only what
  // is delivered from here on.
  events_.clear();
  ASSERT_TRUE(PumpFor(EventPaint));
  EXPECT_EQ(atPaint, f.bgrx());
  // The unmap itself reads as losing focus.
  EXPECT_EQ(Of(EventFocusOut).size(), 1u);
}

TEST_F(NativeChildTest, PartialPresentsSendOnlyTheirRowsOnceTheFrameIsComplete) {
  OpenChild();
  std::vector<std::pair<int32_t, int32_t>> puts;
  // Each pair is the first row and the number of rows, not the first and last row.
  display().onPutImage = [&](int32_t y, int32_t h) { puts.emplace_back(y, h); };
  Frame a(200, 100, 1), b(150, 80, 2), c(150, 80, 3);

  // The first present of a size sends every row, whatever the rectangle says.
  ASSERT_FALSE(win_->PresentRect(a.image(), {{0, 10}, {200, 20}}));
  EXPECT_EQ(puts, (std::vector<std::pair<int32_t, int32_t>>{{0, 100}}));
  // A resize makes the stored frame incomplete again, so the next present sends all 80 rows
  // although its rectangle names only ten.
  ASSERT_FALSE(win_->Resize({150, 80}));
  puts.clear();
  ASSERT_FALSE(win_->PresentRect(b.image(), {{5, 10}, {20, 20}}));
  EXPECT_EQ(puts, (std::vector<std::pair<int32_t, int32_t>>{{0, 80}}));
  EXPECT_TRUE(win_->Alive());
  EXPECT_EQ(x_->GetImage(child(), 0, 0, 150, 80), b.bgrx());

  // Now only rows 10..20 change; the rectangle's columns do not narrow them.
  puts.clear();
  ASSERT_FALSE(win_->PresentRect(c.image(), {{5, 10}, {20, 20}}));
  EXPECT_EQ(puts, (std::vector<std::pair<int32_t, int32_t>>{{10, 10}}));
  EXPECT_TRUE(win_->Alive());
  // The expected picture has rows 0 to 9 and 20 to 79 from b and rows 10 to 19 from c, although
  // the whole of c was passed in.
  std::vector<uint8_t> want = b.bgrx(0, 10), mid = c.bgrx(10, 20), rest = b.bgrx(20, 80);
  want.insert(want.end(), mid.begin(), mid.end());
  want.insert(want.end(), rest.begin(), rest.end());
  EXPECT_EQ(x_->GetImage(child(), 0, 0, 150, 80), want);

  // A frame of another size is stretched over every row.
  puts.clear();
  ASSERT_FALSE(win_->PresentRect(a.image(), {{0, 0}, {1, 1}}));
  EXPECT_EQ(puts, (std::vector<std::pair<int32_t, int32_t>>{{0, 80}}));
  // Rows outside the window are refused and change nothing.
  puts.clear();
  // Rows 70 to 79 do lie inside the 80-row window, but the rectangle is refused as a whole and not
  // cut to fit.
  EXPECT_TRUE(Is(win_->PresentRect(c.image(), {{0, 70}, {150, 90}}), pixfmt::ErrDestination));
  EXPECT_TRUE(puts.empty());
}

TEST_F(NativeChildTest, FullFramesGoOutInAsFewPutImagesAsTheRequestLimitAllows) {
  Options o;
  o.Size = {500, 300};
  // Despite its name, maxRows counts bytes of pixel data per request: 65535 x 4 = 262140, less the
  // 24-byte PutImage header, leaves 262116.
  OpenChild(o);
  // Xvfb's setup announces the core limit of 65535 four-byte units.
  EXPECT_EQ(display().maxRows, size_t(65535) * 4 - 24);
  std::vector<std::pair<int32_t, int32_t>> puts;
  display().onPutImage = [&](int32_t y, int32_t h) { puts.emplace_back(y, h); };
  Frame f(500, 300, 4);
  win_->Present(f.image());
  // A row is 500 x 4 = 2000 bytes, so 262116 bytes hold 131 whole rows, and 300 rows split into
  // 131, 131 and 38.
  EXPECT_EQ(puts, (std::vector<std::pair<int32_t, int32_t>>{{0, 131}, {131, 131}, {262, 38}}));
  EXPECT_TRUE(win_->Alive());
  // Only the first 400 columns are read back, so each expected row is cut from 2000 to 1600 bytes.
  EXPECT_EQ(x_->GetImage(child(), 0, 0, 400, 300), [&] {
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < 300; y++) {
      auto row = f.bgrx(y, y + 1);
      rows.insert(rows.end(), row.begin(), row.begin() + 400 * 4);
    }
    return rows;
  }());
}

TEST_F(NativeChildTest, PassiveWindowShowsFramesAsItsBackgroundAndTakesNoInput) {
  Options o;
  o.X11Passive = true;
  o.Size = {120, 40};
  OpenChild(o);
  EXPECT_FALSE(x_->ViewableMapped(child()));  // mapped by the first present
  EXPECT_EQ(win_->Pump(10), 0);
  Frame f(120, 40, 6);
  ASSERT_FALSE(win_->PresentRect(f.image(), Bounds(f.image())));
  EXPECT_TRUE(x_->ViewableMapped(child()));
  EXPECT_EQ(x_->GetImage(child(), 0, 0, 120, 40), f.bgrx());
  // The background survives an unmap and map without anyone answering the expose.
  x_->Unmap(child());
  x_->Map(child());
  EXPECT_EQ(x_->GetImage(child(), 0, 0, 120, 40), f.bgrx());
  PopupOptions po;
  po.Size = {10, 10};
  EXPECT_TRUE(Is(win_->OpenPopup(po).err, ErrUnsupported));
  EXPECT_TRUE(Is(win_->SetClipboardText("x"), ErrUnsupported));
  EXPECT_FALSE(win_->Capture());
  // A window the host destroyed is noticed by the next checked request.
  x_->Destroy(child());
  // Here the child itself was destroyed while the parent still exists, yet the error is the same
  // ErrParentGone. Alive is checked after this call because the failed request is what reveals the
  // loss.
  EXPECT_TRUE(Is(win_->PresentRect(f.image(), Bounds(f.image())), ErrParentGone));
  EXPECT_FALSE(win_->Alive());
}

}  // namespace
}  // namespace tessel::native

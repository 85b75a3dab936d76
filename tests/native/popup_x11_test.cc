// Popups: placed on the root and clamped to the screen, grabbing pointer and keyboard, their
// events delivered through the owner's pump, closed by themselves or with their owner.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>
#include <vector>

#include "child_fixture.h"

namespace tessel::native {
namespace {

using testx11::WaitUntil;

// The owner sits at (30, 20) on the root, so a popup asked for at (50, 60) is expected at root
// (80, 80). Popup events and owner events land in separate lists, which lets a test tell who
// received what.
class NativePopupTest : public NativeChildTest {
 protected:
  // The parent offsets are assigned before the base SetUp runs, because the expected root
  // positions in the tests include them.
  void SetUp() override {
    parentX_ = 30;
    parentY_ = 20;
    NativeChildTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns from that function alone, so it has to
    // be checked here before a child window is opened.
    if (IsSkipped() || HasFatalFailure()) return;
    Options o;
    o.Input = 3;
    OpenChild(o);
  }
  // Opens a popup of win_ with the recording handler installed, replacing a handler set in po. The
  // event is stored before the hook runs, so it is on record even when the hook closes the owner.
  // The handler captures the fixture by pointer.
  Result<std::shared_ptr<Window>> Popup(PopupOptions po) {
    po.Handler = [this](Window&, Event e) {
      popupEvents_.push_back(e);
      if (onPopupEvent_) onPopupEvent_(e);
      return true;
    };
    return win_->OpenPopup(po);
  }
  std::vector<Event> popupEvents_;
  // Empty unless a test sets it; calling an empty std::function would throw, hence the check in
  // the handler.
  std::function<void(const Event&)> onPopupEvent_;
};

// Expected positions are the owner's root origin plus At, then clamped so that the popup ends at
// the screen edge. For x = 600 that is 600 + 30 = 630, pulled back to 540 so that 540 + 100 = 640.
// A popup wider than the screen starts at 0 and keeps its width. AtPointer takes the root pointer
// position without the owner's offset.
TEST_F(NativePopupTest, PlacedOnTheRootAndClampedToTheScreen) {
  struct Case {
    const char* name;
    PopupOptions po;
    int pointerX, pointerY;  // for AtPointer
    int wantX, wantY;
  } cases[] = {
      {"inside", {{50, 60}, false, {100, 50}, "", {}}, 0, 0, 80, 80},
      {"past the right edge", {{600, 10}, false, {100, 50}, "", {}}, 0, 0, 540, 30},
      {"past the bottom edge", {{10, 450}, false, {100, 50}, "", {}}, 0, 0, 40, 430},
      {"negative", {{-50, -40}, false, {100, 50}, "", {}}, 0, 0, 0, 0},
      {"wider than the screen", {{10, 10}, false, {700, 50}, "", {}}, 0, 0, 0, 30},
      {"at the pointer", {{0, 0}, true, {100, 50}, "", {}}, 200, 120, 200, 120},
      {"at the pointer near the corner", {{0, 0}, true, {100, 50}, "", {}}, 630, 470, 540, 430},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    x_->MovePointer(c.pointerX, c.pointerY);
    auto p = Popup(c.po);
    ASSERT_TRUE(p.ok()) << p.err.Text();
    const xcb_window_t id = xcb_window_t(p.value->Native());
    auto g = x_->GetGeometry(id);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->parent, x_->root());
    EXPECT_EQ(g->x, c.wantX);
    EXPECT_EQ(g->y, c.wantY);
    EXPECT_EQ(g->width, c.po.Size.Width);
    EXPECT_TRUE(x_->ViewableMapped(id));
    // The reply is allocated by xcb and belongs to the caller, so it is freed below.
    auto attr = xcb_get_window_attributes_reply(x_->conn(),
                                                xcb_get_window_attributes(x_->conn(), id), nullptr);
    ASSERT_NE(attr, nullptr);
    // With override_redirect set, a window manager does not intercept the mapping or move the
    // window, so the computed position holds.
    EXPECT_TRUE(attr->override_redirect);
    free(attr);
    EXPECT_EQ(p.value->Owner(), win_);
    p.value->Close();
    // The window must be gone from the server as soon as Close returns, without a pump in between.
    EXPECT_FALSE(x_->GetGeometry(id));
  }
}

TEST_F(NativePopupTest, GrabsInputAndDeliversItThroughTheOwnersPump) {
  PopupOptions po;
  po.At = {100, 100};
  po.Size = {80, 60};
  po.Title = "menu";
  auto p = Popup(po);
  ASSERT_TRUE(p.ok()) << p.err.Text();
  auto popup = p.value;
  const xcb_window_t id = xcb_window_t(popup->Native());
  EXPECT_EQ(x_->GetProperty(id, XCB_ATOM_WM_NAME)->Text(), "menu");
  // The popup already holds the pointer grab, so an attempt from the test's side has to fail.
  EXPECT_FALSE(x_->GrabPointer());
  Settle();

  // Pointer and keys go to the popup, even where the pointer is over the owner.
  x_->MovePointer(140, 130);  // popup at root (130, 120): (10, 10) inside it
  x_->ClickButton(1);
  x_->TapKey(x_->Keycode('a'));
  // A popup's own pump delivers nothing, even with input waiting; the owner's pump below hands the
  // events to the popup's handler.
  EXPECT_EQ(popup->Pump(10), 0);
  // The key release is the last input sent, so once it has arrived the three events before it must
  // have been delivered too.
  EXPECT_TRUE(WaitUntil([&] {
    win_->Pump(64);
    for (auto& e : popupEvents_) {
      if (e.Kind == EventKeyUp) return true;
    }
    return false;
  }));
  std::vector<EventKind> kinds;
  for (auto& e : popupEvents_) {
    // Paint and move events are left out, so the comparison covers just the order of clicks and
    // keys.
    if (e.Kind != EventPaint && e.Kind != EventMove) kinds.push_back(e.Kind);
  }
  EXPECT_EQ(kinds,
            (std::vector<EventKind>{EventButtonDown, EventButtonUp, EventKeyDown, EventKeyUp}));
  for (auto& e : popupEvents_) {
    if (e.Kind == EventButtonDown) {
      EXPECT_EQ(e.X, 10);
      EXPECT_EQ(e.Y, 10);
    }
    if (e.Kind == EventKeyDown) {
      EXPECT_EQ(e.Rune, 'a');
    }
  }
  for (auto& e : events_) {
    EXPECT_NE(e.Kind, EventButtonDown);
    EXPECT_NE(e.Kind, EventKeyDown);
  }

  // A popup presents frames like any window.
  TestFrame f(80, 60, 3);
  ASSERT_FALSE(popup->PresentRect(f.image(), Bounds(f.image())));
  EXPECT_TRUE(win_->Alive());
  EXPECT_EQ(x_->GetImage(id, 0, 0, 80, 60), f.bgrx());

  popup->Close();
  // Close gives up the grab and destroys the window by itself. Presenting afterwards reports
  // ErrClosed, while the owner carries on.
  EXPECT_TRUE(x_->GrabPointer());
  EXPECT_FALSE(x_->GetGeometry(id));
  EXPECT_TRUE(Is(popup->PresentRect(f.image(), {}), ErrClosed));
}

// While a popup holds the keyboard, the embedder's FOCUS_OUT and WINDOW_DEACTIVATE (its answer to
// that grab) are no focus loss of the owner; once the popup is closed they are again.
TEST_F(NativePopupTest, TheEmbeddersFocusLossDuringTheGrabIsNone) {
  PopupOptions po;
  po.At = {100, 100};
  po.Size = {80, 60};
  auto p = Popup(po);
  ASSERT_TRUE(p.ok()) << p.err.Text();
  const xcb_window_t owner = xcb_window_t(win_->Native());
  // Pumps the owner, then counts the focus losses recorded since the test began. The list is not
  // cleared, so the result is a running total.
  const auto focusLosses = [&] {
    win_->Pump(64);
    size_t n = 0;
    for (const Event& e : events_) n += e.Kind == EventFocusOut;
    return n;
  };
  x_->SendXEmbed(owner, 5);  // FOCUS_OUT
  x_->SendXEmbed(owner, 2);  // WINDOW_DEACTIVATE
  // Syncing before the count makes a zero mean that the messages were ignored, not that they were
  // still on their way.
  x_->Sync();
  EXPECT_EQ(focusLosses(), 0u);
  p.value->Close();
  x_->SendXEmbed(owner, 5);
  x_->Sync();
  // Exactly one: the loss sent after the close counts, and the two messages from the time of the
  // grab are not delivered late.
  EXPECT_TRUE(WaitUntil([&] { return focusLosses() == 1; }));
}

TEST_F(NativePopupTest, ClosedWithTheirOwner) {
  PopupOptions po;
  po.Size = {40, 40};
  auto a = Popup(po);
  ASSERT_TRUE(a.ok());
  po.At = {60, 0};
  // One popup is closed before its owner, so the owner's Close also has to cope with a popup that
  // has already gone.
  a.value->Close();
  auto b = Popup(po), c = Popup(po);
  ASSERT_TRUE(b.ok());
  // The newest popup holds the grab; the earlier one stays open until its owner closes.
  ASSERT_TRUE(c.ok()) << c.err.Text();
  // The ids are read while the popups are open, to ask the server about them after the owner has
  // closed.
  const xcb_window_t ib = xcb_window_t(b.value->Native()), ic = xcb_window_t(c.value->Native());
  win_->Close();
  EXPECT_TRUE(b.value->Closed());
  EXPECT_TRUE(c.value->Closed());
  EXPECT_FALSE(b.value->Alive());
  EXPECT_FALSE(x_->GetGeometry(ib));
  EXPECT_FALSE(x_->GetGeometry(ic));
  EXPECT_TRUE(x_->GrabPointer());
}

TEST_F(NativePopupTest, PopupHandlerMayCloseTheOwner) {
  PopupOptions po;
  po.Size = {50, 50};
  auto p = Popup(po);
  ASSERT_TRUE(p.ok());
  // The hook runs inside win_->Pump, so the owner closes in the middle of its own pump, taking
  // down the popup whose handler is still running.
  onPopupEvent_ = [this](const Event& e) {
    if (e.Kind == EventButtonDown) win_->Close();
  };
  Settle();
  x_->ClickButton(1);
  // The second click queues more events behind the one that closes the owner; pumping afterwards
  // must deliver none of them.
  x_->ClickButton(1);
  EXPECT_TRUE(WaitUntil([&] {
    win_->Pump(64);
    return win_->Closed();
  }));
  EXPECT_TRUE(p.value->Closed());
  EXPECT_EQ(win_->Pump(10), 0);
  EXPECT_TRUE(x_->GrabPointer());
}

TEST_F(NativePopupTest, FailedGrabClosesThePopupAgain) {
  // A failed open must not leave a window behind, so the number of root children is compared
  // before and after.
  const size_t before = x_->Children(x_->root()).size();
  ASSERT_TRUE(x_->GrabPointer(/*hold=*/true));
  PopupOptions po;
  po.Size = {50, 50};
  auto p = Popup(po);
  EXPECT_TRUE(Is(p.err, ErrPopupGrab)) << p.err.Text();
  EXPECT_EQ(p.err.Text(), "native: popup could not grab input");
  EXPECT_EQ(x_->Children(x_->root()).size(), before);
  x_->UngrabPointer();
  // The owner is unharmed.
  EXPECT_TRUE(Popup(po).ok());
}

TEST_F(NativePopupTest, InvalidSizes) {
  // Zero and negative sides are refused, and so is 70000, which does not fit the 16-bit sizes of
  // the X protocol.
  for (Size s : {Size{0, 10}, Size{10, -1}, Size{70000, 10}}) {
    PopupOptions po;
    po.Size = s;
    auto p = Popup(po);
    EXPECT_TRUE(Is(p.err, ErrInvalidPopupSize)) << s.Width << "x" << s.Height;
    EXPECT_EQ(p.err.Text(), "native: invalid popup size");
  }
}

}  // namespace
}  // namespace tessel::native

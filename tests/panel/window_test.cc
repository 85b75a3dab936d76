// The panel window over the stub native backend: event mapping, the queue, frames, requests
// after close, and menus opened, driven and closed through the popup.
#include "panel/window.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/check.h"
#include "check_reports.h"
#include "native/stub.h"

namespace tessel::panel {
namespace {

namespace native = tessel::native;

// Opens a panel window over a stub whose state the test shares: events put into the state's queue
// come out of Next, and the requests the window makes can be read back from the same state.
class StubWindow : public testing::Test {
 protected:
  void SetUp() override {
    state_ = std::make_shared<native::StubState>();
    // The opener stands in the place of the platform's open call, which lets the fixture keep the
    // options the panel asked for before it hands them to the stub.
    auto opened = Window::openWith(
        [this](native::Options o) {
          opts_ = o;
          return tessel::Result<std::shared_ptr<native::Window>>{native::OpenStub(o, state_), {}};
        },
        {241, 56}, "Quillon Editor");
    ASSERT_FALSE(opened.err) << opened.err.Text();
    win_ = std::move(opened.value);
    ASSERT_TRUE(win_);
  }
  void queue(native::Event ev) { state_->queued.push_back(std::move(ev)); }
  // Every event Next gives until it reports nothing more.
  std::vector<Event> drain() {
    std::vector<Event> out;
    // The bound keeps a Next that wrongly goes on reporting events from hanging the test run.
    for (int i = 0; i < 100; i++) {
      auto [ev, ok] = win_->Next();
      if (!ok) break;
      out.push_back(ev);
    }
    return out;
  }

  std::shared_ptr<native::StubState> state_;
  native::Options opts_;
  // Declared last and therefore destroyed first, so the window goes away while the fixture still
  // holds the state behind it.
  std::unique_ptr<Window> win_;
};

// Positions are doubles because native events carry fractions; the panel turns them into whole
// pixels.
native::Event nev(native::EventKind kind, double x = 0, double y = 0,
                  native::Button button = native::ButtonNone, native::Modifiers mods = 0) {
  native::Event e;
  e.Kind = kind;
  e.X = x, e.Y = y;
  e.Button = button;
  e.Mods = mods;
  return e;
}

TEST_F(StubWindow, OpensWithTheSizeAndTitleAndNoInputYet) {
  EXPECT_EQ(opts_.Size, (native::Size{241, 56}));
  EXPECT_EQ(opts_.Title, "Quillon Editor");
  EXPECT_EQ(opts_.Input, 0);
  EXPECT_FALSE(opts_.X11Passive);
  EXPECT_EQ(win_->Width(), 241);
  EXPECT_EQ(win_->Height(), 56);
  // Input is asked for separately: the window opens with an input mask of 0, and only this call
  // changes what the native side listens to.
  win_->WatchInput();
  EXPECT_EQ(state_->input, 3);
  // The native error comes back as it is; a window that is not there is an error too.
  auto gone = Window::openWith(
      [](native::Options) {
        return tessel::Result<std::shared_ptr<native::Window>>{nullptr, native::ErrParentGone};
      },
      {10, 10}, "x");
  EXPECT_FALSE(gone.value);
  EXPECT_TRUE(Is(gone.err, native::ErrParentGone)) << gone.err.Text();
  // An opener may return neither a window nor an error. That must turn into ErrNoWindow, or the
  // caller would find a null window with nothing to explain it.
  auto none = Window::openWith(
      [](native::Options) { return tessel::Result<std::shared_ptr<native::Window>>{}; }, {10, 10},
      "x");
  EXPECT_FALSE(none.value);
  EXPECT_TRUE(Is(none.err, ErrNoWindow));
}

// The panel's events carry the native layer's decoded fields as they are: nothing is re-encoded.
TEST_F(StubWindow, MapsEveryNativeKind) {
  // The position and the X11 keycode are set on purpose: outside physical-key mode neither may
  // reach the panel's event, so the expected key press has 0 for both.
  native::Event key = nev(native::EventKeyDown, 5, 6, ButtonNone, ModShift | ModAlt);
  key.Key = KeyUp;
  key.x11Keycode = 111;
  native::Event keyUp = key;
  keyUp.Kind = native::EventKeyUp;
  native::Event keypad = nev(native::EventKeyDown, 0, 0, ButtonNone, ModControl);
  keypad.KeyRune = '7';  // Rune stays 0 under Control; the key's character does not
  keypad.Keypad = true;
  native::Event wheel = nev(native::EventWheel, 30, 31, ButtonNone, ModShift);
  wheel.WheelY = -1;
  native::Event paste = nev(native::EventPaste);
  paste.Text = "24";
  paste.Ok = true;
  // The paint event carries a position, a button and a modifier that mean nothing for a repaint,
  // and all must be dropped. Coordinates are cut towards zero: 10.9 becomes 10 and -2.7 becomes
  // -2, where rounding down would give -3.
  const std::vector<native::Event> in = {
      nev(native::EventPaint, 3, 4, ButtonLeft, ModControl),
      nev(native::EventButtonDown, 10.9, -2.7, ButtonRight, ModControl),
      nev(native::EventButtonUp, 10, 20, ButtonForward, ModShift),
      nev(native::EventMove, 1.5, 2.5, ButtonNone, ModCapsLock),
      nev(native::EventEnter, 7, 8),
      nev(native::EventLeave, -1, -1),
      wheel,
      key,
      keyUp,
      keypad,
      nev(native::EventFocusIn),
      nev(native::EventFocusOut),
      paste,
      nev(native::EventDestroyed),
  };
  for (const auto& e : in) queue(e);
  const auto got = drain();
  struct Want {
    EventKind kind;
    int32_t x, y;
    Button button;
    Modifiers mods;
    Key key;
    int32_t keyRune;
    bool keypad;
    double wheelY;
  };
  const Modifiers shiftAlt = ModShift | ModAlt;
  const std::vector<Want> want = {
      {Repaint, 0, 0, ButtonNone, 0, KeyNone, 0, false, 0},
      {Press, 10, -2, ButtonRight, ModControl, KeyNone, 0, false, 0},
      {Release, 10, 20, ButtonForward, ModShift, KeyNone, 0, false, 0},
      {Motion, 1, 2, ButtonNone, ModCapsLock, KeyNone, 0, false, 0},
      {Enter, 7, 8, ButtonNone, 0, KeyNone, 0, false, 0},
      {Leave, -1, -1, ButtonNone, 0, KeyNone, 0, false, 0},
      {Wheel, 30, 31, ButtonNone, ModShift, KeyNone, 0, false, -1},
      {KeyPress, 0, 0, ButtonNone, shiftAlt, KeyUp, 0, false, 0},
      {Idle, 0, 0, ButtonNone, 0, KeyNone, 0, false, 0},  // the key release
      {KeyPress, 0, 0, ButtonNone, ModControl, KeyNone, '7', true, 0},
      {FocusGained, 0, 0, ButtonNone, 0, KeyNone, 0, false, 0},
      {FocusLost, 0, 0, ButtonNone, 0, KeyNone, 0, false, 0},
      {PasteText, 0, 0, ButtonNone, 0, KeyNone, 0, false, 0},
      {Closed, 0, 0, ButtonNone, 0, KeyNone, 0, false, 0},
  };
  // Every native event gives exactly one panel event, with Idle for the key release that is not
  // passed on. That keeps both lists in step, so the paste is at index 12 in each.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].Kind, want[i].kind) << i;
    EXPECT_EQ(got[i].X, want[i].x) << i;
    EXPECT_EQ(got[i].Y, want[i].y) << i;
    EXPECT_EQ(got[i].Button, want[i].button) << i;
    EXPECT_EQ(got[i].Mods, want[i].mods) << i;
    EXPECT_EQ(got[i].Key, want[i].key) << i;
    EXPECT_EQ(got[i].KeyRune, want[i].keyRune) << i;
    EXPECT_EQ(got[i].Keypad, want[i].keypad) << i;
    EXPECT_EQ(got[i].WheelY, want[i].wheelY) << i;
    EXPECT_EQ(got[i].Keycode, 0u) << i;
  }
  EXPECT_EQ(got[12].Text, "24");
  EXPECT_TRUE(got[12].HasText);
}

// Turning this mode on changes two things seen in the mapping test: a key release arrives as
// KeyRelease instead of Idle, and both events carry the keycode, which is otherwise 0.
TEST_F(StubWindow, PhysicalKeyModeAddsKeycodesAndReleases) {
  EXPECT_TRUE(win_->WatchPhysicalKeys());
  native::Event down = nev(native::EventKeyDown, 0, 0, ButtonNone, ModShift);
  down.KeyRune = 'A';
  down.x11Keycode = 38;
  native::Event up = down;
  up.Kind = native::EventKeyUp;
  queue(down);
  queue(up);
  const auto got = drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Kind, KeyPress);
  EXPECT_EQ(got[1].Kind, KeyRelease);
  for (const auto& e : got) {
    EXPECT_EQ(e.Keycode, 38u);
    EXPECT_EQ(e.KeyRune, 'A');
  }
}

TEST_F(StubWindow, NextGivesIdleForUnmappedEventsAndFalseWithNothingPending) {
  auto [none, ok] = win_->Next();
  EXPECT_FALSE(ok);
  // The zero event has the same kind as a real repaint, so a caller must look at the flag before
  // it looks at the event.
  EXPECT_EQ(none.Kind, Repaint);  // the zero event
  queue(nev(native::EventText));
  queue(nev(native::EventKeyUp));  // not taken outside physical-key mode
  auto [idle, ok1] = win_->Next();
  EXPECT_TRUE(ok1);
  // Idle with a true flag says that something was taken from the queue and more may follow.
  // Returning false here would make a polling loop stop before the second event.
  EXPECT_EQ(idle.Kind, Idle);
  auto [idle2, ok2] = win_->Next();
  EXPECT_TRUE(ok2);
  EXPECT_EQ(idle2.Kind, Idle);
  EXPECT_FALSE(win_->Next().second);
}

TEST_F(StubWindow, DrawPresentsWholeFramesOnly) {
  std::vector<uint8_t> frame(241 * 56 * 4, 7);
  // A whole frame is 241 * 56 * 4 = 53984 bytes; one byte less must present nothing rather than a
  // partial picture.
  win_->Draw(std::span(frame).first(frame.size() - 1));
  EXPECT_EQ(state_->presents, 0);
  // One differing byte makes the comparison with the presented frame more telling than a uniform
  // fill would.
  frame[0] = 99;
  win_->Draw(frame);
  EXPECT_EQ(state_->presents, 1);
  EXPECT_EQ(state_->lastRect, (native::Rect{{0, 0}, {241, 56}}));
  EXPECT_EQ(state_->lastFrame, frame);

  ASSERT_TRUE(win_->Resize({482, 112}));
  EXPECT_EQ(state_->size, (native::Size{482, 112}));
  // The frame still has the old size, while 482 x 112 now needs 215936 bytes, so the count of
  // presents stays at 1.
  win_->Draw(frame);  // now short
  EXPECT_EQ(state_->presents, 1);
  EXPECT_FALSE(win_->Resize({0, 112}));
  // With the native window gone, Resize fails and must leave the recorded size alone, so Width and
  // Height still give the last size that took effect.
  state_->alive = false;
  EXPECT_FALSE(win_->Resize({100, 100}));
  EXPECT_EQ(win_->Width(), 482);
  EXPECT_EQ(win_->Height(), 112);
}

TEST_F(StubWindow, RequestsReachTheNativeWindowUntilClose) {
  win_->Focus();
  EXPECT_EQ(state_->focusRequests, 1);
  EXPECT_TRUE(win_->Capture());
  win_->EndCapture();
  EXPECT_FALSE(state_->captured);
  // The panel passes on the native answer, so a refused capture is reported to the caller.
  state_->captureResult = false;
  EXPECT_FALSE(win_->Capture());
  EXPECT_TRUE(win_->CopyToClipboard("16"));
  EXPECT_EQ(state_->clipboard, "16");
  EXPECT_FALSE(win_->CopyToClipboard(""));
  win_->RequestPaste();
  EXPECT_EQ(state_->clipboardRequests, 1);
  EXPECT_TRUE(win_->Alive());

  queue(nev(native::EventPaint));
  queue(nev(native::EventPaint));
  ASSERT_TRUE(win_->Next().second);  // one taken, one still queued below the native queue
  win_->Close();
  // Closing a second time must be harmless.
  win_->Close();
  EXPECT_TRUE(state_->closed);
  // The paint still waiting in the native queue is not delivered once the window has closed.
  EXPECT_FALSE(win_->Next().second);
  EXPECT_FALSE(win_->Alive());
  // The stub would grant a capture again, so the refusal that follows can come only from the
  // window being closed.
  state_->captureResult = true;
  EXPECT_FALSE(win_->Capture());
  EXPECT_FALSE(win_->CopyToClipboard("16"));
  EXPECT_FALSE(win_->WatchPhysicalKeys());
  // These two return nothing, so the unchanged counters are the proof that they no longer reach
  // the native window.
  win_->Focus();
  win_->RequestPaste();
  EXPECT_EQ(state_->focusRequests, 1);
  EXPECT_EQ(state_->clipboardRequests, 1);
  // The frame has the full size, which leaves closing as the one reason for it not to be
  // presented.
  std::vector<uint8_t> frame(241 * 56 * 4);
  win_->Draw(frame);
  EXPECT_EQ(state_->presents, 0);
}

const std::vector<std::string> ditherItems = {"&None", "&Rectangular", "&Triangular", "&Gaussian",
                                              "&Fast Gaussian"};

class StubMenu : public StubWindow {
 protected:
  // Makes a white text bitmap of the exact length OpenMenu demands: 5 * 17 * 3 * 78 = 19890 bytes
  // by default. Another item count or width must match what is passed to OpenMenu.
  std::vector<uint8_t> bitmap(size_t count = 5, int width = 99) {
    return std::vector<uint8_t>(count * 17 * 3 * size_t(width - 21), 255);
  }
  // Gives the state of the newest popup, or null when none is open. The result is shared, so a
  // test can hold on to it and look at a popup after it has closed.
  std::shared_ptr<native::StubState> popup() {
    if (state_->popups.empty()) return nullptr;
    return native::StubStateOf(*state_->popups.back());
  }
  // Needs an open menu, since it uses popup() without checking for null.
  void popupKey(Key key, int32_t rune = 0) {
    native::Event e = nev(native::EventKeyDown);
    e.Key = key;
    e.KeyRune = rune;
    popup()->queued.push_back(e);
  }
};

TEST_F(StubMenu, OpensOnlyWithinTheLimits) {
  const auto rgb = bitmap();
  std::vector<uint8_t> longer = rgb;
  longer.push_back(255);
  win_->OpenMenu("Dither Type", 99, 2, std::span(longer), ditherItems);
  EXPECT_FALSE(win_->MenuOpen());
  win_->OpenMenu("Dither Type", 99, 2, std::span(rgb).first(rgb.size() - 1), ditherItems);
  EXPECT_FALSE(win_->MenuOpen());
  // Both wrong lengths are refused before any native popup is asked for.
  EXPECT_TRUE(state_->popupOptions.empty());
  win_->OpenMenu("Dither Type", 99, 2, rgb, ditherItems);
  ASSERT_TRUE(win_->MenuOpen());
  ASSERT_EQ(state_->popupOptions.size(), 1u);
  const auto& o = state_->popupOptions[0];
  EXPECT_TRUE(o.AtPointer);
  EXPECT_EQ(o.At, (native::Point{0, 0}));
  // The height is five rows of 17 plus 6 for the frame, 91 in all, and the menu is drawn once as
  // part of opening.
  EXPECT_EQ(o.Size, (native::Size{99, 5 * 17 + 6}));
  EXPECT_EQ(o.Title, "Dither Type");
  EXPECT_EQ(popup()->presents, 1);
  EXPECT_EQ(popup()->lastFrame.size(), size_t(99 * 91 * 4));

  // The menu opened above is still up at this point. A failed reopening has to take it down as
  // well, so no popup may remain afterwards.
  state_->popupError = native::ErrPopupGrab;  // a failed popup leaves no menu
  win_->OpenMenu("Dither Type", 99, 2, rgb, ditherItems);
  EXPECT_FALSE(win_->MenuOpen());
  EXPECT_TRUE(state_->popups.empty());
}

TEST_F(StubMenu, AChoiceClosesTheMenuAndQueuesMenuChosen) {
  win_->OpenMenu("Dither Type", 99, 0, bitmap(), ditherItems);
  // The selected item 0 does not start out highlighted: the first Down goes to item 0 and the
  // second to item 1, which Enter then chooses.
  popupKey(KeyDown);
  popupKey(KeyDown);
  popupKey(KeyEnter);
  const auto got = drain();
  EXPECT_FALSE(win_->MenuOpen());
  EXPECT_TRUE(state_->popups.empty());
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().Kind, MenuChosen);
  EXPECT_EQ(got.back().Item, 1);
  // Popup events that don't finish the menu surface as Idle, so the caller's loop keeps running
  // until the choice arrives as the last event.
  for (size_t i = 0; i + 1 < got.size(); i++) EXPECT_EQ(got[i].Kind, Idle);

  win_->OpenMenu("Dither Type", 99, 0, bitmap(), ditherItems);
  popupKey(KeyNone, 'G');
  auto [ev, ok] = win_->Next();
  ASSERT_TRUE(ok);
  EXPECT_EQ(ev.Kind, MenuChosen);
  EXPECT_EQ(ev.Item, 3);

  win_->OpenMenu("Dither Type", 99, 0, bitmap(), ditherItems);
  popupKey(KeyEscape);
  // Escape consumes an event and closes the menu, but no MenuChosen follows, so a cancelled menu
  // can be seen only through MenuOpen.
  EXPECT_EQ(win_->Next().first.Kind, Idle);
  EXPECT_FALSE(win_->MenuOpen());
  EXPECT_FALSE(win_->Next().second);
}

// A menu opened while the Press that Next gave last is handled takes that button's release after
// a drag as the choice; a menu opened otherwise does not. A given corner replaces the pointer.
TEST_F(StubMenu, APressThatOpensTheMenuChoosesOnRelease) {
  queue(nev(native::EventButtonDown, 120, 42, ButtonLeft));
  // The press has to be taken through Next before the menu opens, because the last event given is
  // what tells OpenMenu that a button is held.
  ASSERT_EQ(win_->Next().first.Kind, Press);
  win_->OpenMenu("Dither Type", 99, 0, bitmap(), ditherItems);
  EXPECT_TRUE(state_->popupOptions.back().AtPointer);
  // y = 60 lies in item 3, whose row covers 54 to 70. The motion matters: without a drag onto an
  // item the release would choose nothing.
  popup()->queued.push_back(nev(native::EventMove, 20, 60));
  popup()->queued.push_back(nev(native::EventButtonUp, 20, 60, ButtonLeft));
  const auto got = drain();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().Kind, MenuChosen);
  EXPECT_EQ(got.back().Item, 3);

  // Opened from a key, at a corner: the same release is no choice.
  native::Event space = nev(native::EventKeyDown);
  space.Key = KeySpace;
  queue(space);
  ASSERT_EQ(win_->Next().first.Kind, KeyPress);
  win_->OpenMenu("Dither Type", 99, 0, bitmap(), ditherItems, 0, Point{74, 53});
  EXPECT_FALSE(state_->popupOptions.back().AtPointer);
  EXPECT_EQ(state_->popupOptions.back().At, (Point{74, 53}));
  popup()->queued.push_back(nev(native::EventMove, 20, 60));
  popup()->queued.push_back(nev(native::EventButtonUp, 20, 60, ButtonLeft));
  for (const auto& e : drain()) EXPECT_NE(e.Kind, MenuChosen);
  EXPECT_TRUE(win_->MenuOpen());

  // The opening press released on the panel itself, before the popup took the pointer.
  win_->CloseMenu();
  queue(nev(native::EventButtonDown, 120, 42, ButtonLeft));
  ASSERT_EQ(win_->Next().first.Kind, Press);
  win_->OpenMenu("Dither Type", 99, 0, bitmap(), ditherItems);
  // This release goes to the panel's queue, not the popup's, and must end the hold there. It is
  // drained before the popup events are queued so that it is handled first; otherwise the later
  // release could still count as a choice.
  queue(nev(native::EventButtonUp, 120, 42, ButtonLeft));
  drain();
  popup()->queued.push_back(nev(native::EventMove, 20, 60));
  popup()->queued.push_back(nev(native::EventButtonUp, 20, 60, ButtonLeft));
  for (const auto& e : drain()) EXPECT_NE(e.Kind, MenuChosen);
  EXPECT_TRUE(win_->MenuOpen());
}

TEST_F(StubMenu, MotionRedrawsAndAReplacedMenuIgnoresItsOldPopup) {
  win_->OpenMenu("Dither Type", 99, -1, bitmap(), ditherItems);
  auto first = popup();
  first->queued.push_back(nev(native::EventMove, 20, 25));
  win_->Next();
  // One present comes from opening the menu and one from the highlight moving to item 1.
  EXPECT_EQ(first->presents, 2);
  // The highlight band (213, 230, 246) sits under item 1.
  const uint8_t* p = &first->lastFrame[(25 * 99 + 50) * 4];
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{213, 230, 246, 255}));

  // Keeps the old native window alive past its replacement, so that it can still be asked whether
  // it was closed.
  auto firstWindow = state_->popups.back();
  win_->OpenMenu("Noiseshaper Type", 60, -1, bitmap(3, 60), std::vector<std::string>(3, "x"), 1);
  EXPECT_TRUE(first->closed);
  ASSERT_EQ(state_->popups.size(), 1u);
  // Three rows of 17 plus 15, the extra height of a menu with a separator, make 66.
  EXPECT_EQ(state_->popupOptions.back().Size, (native::Size{60, 3 * 17 + 15}));
  EXPECT_TRUE(firstWindow->Closed());
  // Closing the panel must take an open menu's popup with it.
  win_->Close();
  EXPECT_FALSE(win_->MenuOpen());
  EXPECT_TRUE(popup() == nullptr);
}

TEST_F(StubMenu, CloseMenuAndPointerRules) {
  win_->OpenMenu("Dither Type", 99, 1, bitmap(), ditherItems);
  auto p = popup();
  // None of these three may close the menu, even though the pointer is over item 1.
  p->queued.push_back(nev(native::EventButtonDown, 20, 25, ButtonMiddle));  // ignored
  p->queued.push_back(nev(native::EventWheel, 20, 25));                     // ignored
  p->queued.push_back(nev(native::EventButtonUp, 20, 25, ButtonLeft));      // no press before it
  drain();
  EXPECT_TRUE(win_->MenuOpen());
  // A press on an item followed by a release outside cancels: the menu closes and no choice is
  // queued.
  p->queued.push_back(nev(native::EventButtonDown, 20, 25, ButtonLeft));
  p->queued.push_back(nev(native::EventButtonUp, 500, 25, ButtonLeft));  // released outside
  const auto got = drain();
  EXPECT_FALSE(win_->MenuOpen());
  for (const auto& e : got) EXPECT_NE(e.Kind, MenuChosen);

  win_->OpenMenu("Dither Type", 99, 1, bitmap(), ditherItems);
  // The right button chooses just as the left one does; y = 60 is in item 3.
  popup()->queued.push_back(nev(native::EventButtonDown, 20, 60, ButtonRight));
  popup()->queued.push_back(nev(native::EventButtonUp, 20, 60, ButtonRight));
  const auto chosen = drain();
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(chosen.back().Kind, MenuChosen);
  EXPECT_EQ(chosen.back().Item, 3);

  win_->OpenMenu("Dither Type", 99, 1, bitmap(), ditherItems);
  auto last = popup();
  win_->CloseMenu();
  EXPECT_FALSE(win_->MenuOpen());
  EXPECT_TRUE(last->closed);
  // With no menu open this must do nothing.
  win_->CloseMenu();
}

// Once the UI thread is known, a panel window call from another thread is reported in checking
// builds, by the panel window and by the native window it reaches; release builds say nothing.
TEST_F(StubWindow, CallsOffTheUIThreadAreReported) {
  RecordUIThread();  // the host's first view does this; here the test's thread is the UI thread
  EXPECT_TRUE(testsupport::reportsOf([&] { win_->Focus(); }).empty());
  const std::vector<std::string> reports = testsupport::reportsOf([&] {
    // The thread is joined inside the lambda, so its call has finished before the reports are
    // gathered.
    std::thread other([&] { win_->Focus(); });
    other.join();
  });
  // The call from the wrong thread is reported but not blocked, so both requests reach the native
  // window.
  EXPECT_EQ(state_->focusRequests, 2);
  if (!kCheckingBuild) {
    EXPECT_TRUE(reports.empty());
    return;
  }
  ASSERT_EQ(reports.size(), 2u);
  // A find result of 0 makes this a prefix test: the wording up to the parenthesis is fixed, and
  // the details after it are left open. The panel's report comes first because its own check runs
  // before it calls the native window.
  EXPECT_EQ(
      reports[0].find("tessel: check failed: panel::Window::Focus called off the UI thread ("), 0u)
      << reports[0];
  EXPECT_EQ(
      reports[1].find("tessel: check failed: native::Window::Focus called off the UI thread ("), 0u)
      << reports[1];
}

}  // namespace
}  // namespace tessel::panel

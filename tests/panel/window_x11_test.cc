// The panel window and its popup menus against a real X server, through the real native layer,
// with real input (XTEST) and pixels read back with GetImage.
#include <gtest/gtest.h>

#include <thread>

#include "panel/window.h"
#include "xvfb_fixture.h"

namespace tessel::panel {
namespace {

using testx11::WaitUntil;

// Opens a 200 by 100 panel window inside the base fixture's parent_ and gives each test a viewable
// window with input watched and its first events already drained. The child's root position is
// kept because the pointer moves in root coordinates while events and pixels count from the
// window's own corner: a move to (childX_ + 50, childY_ + 40) must arrive as (50, 40).
class PanelX11 : public testx11::ClipboardTest {
 protected:
  void SetUp() override {
    // A fatal failure inside the base only returns from the base's SetUp, so the macro is needed
    // to stop here too. A skip is no failure and needs its own check, or the window would be
    // opened on a set-up that stopped halfway.
    ASSERT_NO_FATAL_FAILURE(ClipboardTest::SetUp());
    if (IsSkipped()) return;
    auto opened = OpenX11(parent_, {200, 100}, "Quillon Editor");
    ASSERT_FALSE(opened.err) << opened.err.Text();
    win_ = std::move(opened.value);
    win_->WatchInput();
    child_ = xcb_window_t(win_->nativeForTesting()->Native());
    // Mapping is asynchronous, so the server is asked until the child is viewable. The drain
    // inside the wait lets the window handle its own events meanwhile. The root position is read
    // only after that.
    ASSERT_TRUE(WaitUntil([&] {
      drain();
      return x_->ViewableMapped(child_);
    }));
    auto pos = x_->RootPosition(child_);
    ASSERT_TRUE(pos);
    childX_ = pos->first, childY_ = pos->second;
    settle();
  }
  void TearDown() override {
    // TearDown also runs after a failed or skipped SetUp, when win_ can still be null. The child
    // goes before the base is torn down, since it was opened inside the base's parent.
    if (win_) win_->Close();
    win_.reset();
    ClipboardTest::TearDown();
  }
  // Takes every event Next gives now.
  std::vector<Event> drain() {
    std::vector<Event> out;
    // The cap ends the drain after 1000 events, so a window that keeps producing them cannot hang
    // a test.
    for (int i = 0; i < 1000; i++) {
      auto [ev, ok] = win_->Next();
      if (!ok) break;
      out.push_back(ev);
    }
    return out;
  }
  // Drains until nothing arrives for a short while.
  void settle() {
    // Quiet means three empty drains in a row with 10 ms after each; one event starts the count
    // again. What is drained here is thrown away, so a test must collect the events it wants
    // before it settles.
    x_->Sync();
    for (int quiet = 0; quiet < 3;) {
      if (drain().empty()) {
        quiet++;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else {
        quiet = 0;
      }
    }
  }
  // Collects events until pred holds for the events so far.
  bool collect(std::vector<Event>& got,
               const std::function<bool(const std::vector<Event>&)>& pred) {
    // got grows over the polls and pred sees the whole history, so a condition may be met by
    // events from different rounds. Everything from the last drain is kept, including events
    // behind the one that satisfied pred. If the wait gives up, the result is false and got still
    // holds what came.
    return WaitUntil([&] {
      x_->Sync();
      for (auto& e : drain()) got.push_back(e);
      return pred(got);
    });
  }
  static bool has(const std::vector<Event>& got, EventKind kind) {
    return std::any_of(got.begin(), got.end(), [kind](const Event& e) { return e.Kind == kind; });
  }
  // BGRX bytes of one pixel as the server holds it (24-bit TrueColor, 32 bits a pixel).
  std::array<uint8_t, 3> rgbAt(xcb_window_t w, int x, int y) {
    const auto px = x_->GetImage(w, x, y, 1, 1);
    // A reply too short for one pixel reads as black.
    if (px.size() < 4) return {0, 0, 0};
    return {px[2], px[1], px[0]};
  }

  std::unique_ptr<Window> win_;
  xcb_window_t child_ = 0;
  int childX_ = 0, childY_ = 0;
};

// A notch of X buttons 4 to 7 is one Wheel event with its step, and no button event.
TEST_F(PanelX11, OneWheelNotchIsOneWheelEventWithItsStep) {
  x_->MovePointer(childX_ + 50, childY_ + 40);
  settle();
  // Vertical steps are positive upwards and horizontal ones positive to the right: button 4 gives
  // (0, 1) and button 6 gives (-1, 0).
  const struct {
    int button;
    double wheelX, wheelY;
  } notches[] = {{4, 0, 1}, {5, 0, -1}, {6, -1, 0}, {7, 1, 0}};
  for (const auto& n : notches) {
    x_->ClickButton(n.button);
    std::vector<Event> got;
    ASSERT_TRUE(collect(got, [&](const std::vector<Event>& g) { return has(g, Wheel); }));
    settle();
    for (auto& e : drain()) got.push_back(e);
    std::vector<Event> wheels;
    for (const auto& e : got) {
      // X reports a notch as a press and a release of the button, and neither may come through as
      // a button event.
      EXPECT_NE(e.Kind, Press) << n.button;
      EXPECT_NE(e.Kind, Release) << n.button;
      if (e.Kind == Wheel) wheels.push_back(e);
    }
    ASSERT_EQ(wheels.size(), 1u) << n.button;
    EXPECT_EQ(wheels[0].WheelX, n.wheelX) << n.button;
    EXPECT_EQ(wheels[0].WheelY, n.wheelY) << n.button;
    // The position is in window coordinates, so the childX_ and childY_ added for the pointer move
    // are gone again.
    EXPECT_EQ(wheels[0].X, 50);
    EXPECT_EQ(wheels[0].Y, 40);
  }
}

// Without WatchPhysicalKeys a tap gives a KeyPress with its character and Keycode 0. After it,
// press and release both carry the X keycode.
TEST_F(PanelX11, KeyReleasesAreQueuedOnlyInPhysicalKeyMode) {
  x_->MovePointer(childX_ + 10, childY_ + 10);
  // XTEST keys go to the window with the focus, wherever the pointer is.
  x_->SetFocus(child_);
  settle();
  const xcb_keycode_t a = x_->Keycode('a');
  // X keycodes start at 8, so 0 can only mean that the keyboard map has no such key.
  ASSERT_NE(a, 0);
  x_->TapKey(a);
  std::vector<Event> got;
  ASSERT_TRUE(collect(got, [&](const std::vector<Event>& g) { return has(g, KeyPress); }));
  settle();
  for (auto& e : drain()) got.push_back(e);
  EXPECT_FALSE(has(got, KeyRelease));
  for (const auto& e : got) {
    if (e.Kind != KeyPress) continue;
    EXPECT_EQ(e.KeyRune, 'a');
    EXPECT_EQ(e.Keycode, 0u);
  }

  ASSERT_TRUE(win_->WatchPhysicalKeys());
  x_->TapKey(a);
  // The first tap's KeyPress has Keycode 0 and would fail the check below if it stayed in got.
  got.clear();
  ASSERT_TRUE(collect(got, [&](const std::vector<Event>& g) { return has(g, KeyRelease); }));
  for (const auto& e : got) {
    if (e.Kind == KeyPress || e.Kind == KeyRelease) {
      EXPECT_EQ(e.Keycode, a);
    }
  }
}

// The flag and the event kind say different things. False means that nothing was pending; true
// with Idle means that an event was taken but has nothing to tell the panel. A loop over Next must
// go on after Idle, as drain does.
TEST_F(PanelX11, NextGivesIdleForAnUnmappedEventAndFalseWithNothingPending) {
  EXPECT_FALSE(win_->Next().second);
  // The window has to own the selection first, since the server sends SelectionClear only to an
  // owner that loses it.
  ASSERT_TRUE(win_->CopyToClipboard("16"));
  settle();
  // Another client takes the selection: the SelectionClear maps to no panel event.
  ASSERT_TRUE(clip_->Own({{"UTF8_STRING", "x"}}));
  other_->Sync();
  std::pair<Event, bool> r;
  ASSERT_TRUE(WaitUntil([&] {
    r = win_->Next();
    return r.second;
  }));
  EXPECT_EQ(r.first.Kind, Idle);
  EXPECT_FALSE(win_->Next().second);
}

TEST_F(PanelX11, DrawOneByteShortPresentsNothing) {
  std::vector<uint8_t> first(200 * 100 * 4), second(200 * 100 * 4);
  for (size_t i = 0; i < first.size(); i += 4) {
    // Draw takes red first, as the read-back shows: bytes 10, 20, 30 come back from rgbAt as {10,
    // 20, 30}. The fourth byte stays 0 and does not affect the colour.
    first[i] = 10, first[i + 1] = 20, first[i + 2] = 30;
    second[i] = 200, second[i + 1] = 100, second[i + 2] = 50;
  }
  win_->Draw(first);
  ASSERT_TRUE(WaitUntil([&] {
    drain();
    return rgbAt(child_, 150, 70) == std::array<uint8_t, 3>{10, 20, 30};
  }));
  // 79999 bytes for a frame that needs 200 * 100 * 4 = 80000. The settle after it gives a wrongly
  // presented frame time to reach the screen before the old colours are checked.
  win_->Draw(std::span(second).first(second.size() - 1));
  settle();
  EXPECT_EQ(rgbAt(child_, 150, 70), (std::array<uint8_t, 3>{10, 20, 30}));
  EXPECT_EQ(rgbAt(child_, 0, 0), (std::array<uint8_t, 3>{10, 20, 30}));
  win_->Draw(second);
  EXPECT_TRUE(WaitUntil([&] {
    drain();
    // (199, 99) is the last pixel of the frame, and its colour also shows that the refused draw
    // does not block the next one.
    return rgbAt(child_, 199, 99) == std::array<uint8_t, 3>{200, 100, 50};
  }));
}

TEST_F(PanelX11, ResizeChangesTheFrameSize) {
  ASSERT_TRUE(win_->Resize({300, 120}));
  // The new width holds as soon as Resize returns, while the server's geometry may follow later
  // and is polled for.
  EXPECT_EQ(win_->Width(), 300);
  x_->Sync();
  EXPECT_TRUE(WaitUntil([&] {
    drain();
    auto g = x_->GetGeometry(child_);
    return g && g->width == 300 && g->height == 120;
  }));
  // A zero width is refused and the earlier size stays.
  EXPECT_FALSE(win_->Resize({0, 120}));
  EXPECT_EQ(win_->Width(), 300);
}

TEST_F(PanelX11, AServerSideDestroyGivesClosedOnceThenFalse) {
  x_->Destroy(child_);
  std::vector<Event> got;
  ASSERT_TRUE(collect(got, [&](const std::vector<Event>& g) { return has(g, Closed); }));
  // Closed is the last event: nothing may be queued behind it, and later calls to Next give false
  // and do not repeat it.
  EXPECT_EQ(got.back().Kind, Closed);
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const Event& e) { return e.Kind == Closed; }),
            1);
  EXPECT_FALSE(win_->Next().second);
  EXPECT_FALSE(win_->Next().second);
  EXPECT_FALSE(win_->Alive());
  EXPECT_FALSE(win_->Capture());
}

// The letter after & is the item's accelerator, so 'g' means item 3, while "&Fast Gaussian"
// answers to 'f'.
const std::vector<std::string> ditherItems = {"&None", "&Rectangular", "&Triangular", "&Gaussian",
                                              "&Fast Gaussian"};

// Adds a five-item popup to the window fixture. Its text comes as RGB rows 78 pixels wide, 17 for
// each item, stacked from top to bottom. popup_ keeps the id after the menu has closed, so a test
// can still ask the server whether that window is shown.
class PanelMenuX11 : public PanelX11 {
 protected:
  // Opens the dither-type menu at root (100, 60) and waits until it is shown.
  void openMenu(int selected, std::vector<uint8_t> rgb = {}) {
    // 5 * 17 * 78 pixels of 3 bytes, all white: rows without any text, for tests that do not look
    // at it.
    if (rgb.empty()) rgb.assign(5 * 17 * 3 * 78, 255);
    x_->MovePointer(100, 60);
    settle();
    win_->OpenMenu("Dither Type", 99, selected, rgb, ditherItems);
    ASSERT_TRUE(win_->MenuOpen());
    popup_ = xcb_window_t(win_->menuPopupForTesting()->Native());
    // A mapped popup may not be painted yet, so the wait also asks for the grey of its corner
    // pixel.
    ASSERT_TRUE(WaitUntil([&] {
      drain();
      return x_->ViewableMapped(popup_) && rgbAt(popup_, 0, 0) == grey;
    }));
  }
  void tap(uint32_t keysym) {
    const xcb_keycode_t k = x_->Keycode(keysym);
    ASSERT_NE(k, 0) << keysym;
    x_->TapKey(k);
  }
  // Events until the menu closed.
  std::vector<Event> untilClosed() {
    std::vector<Event> got;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(collect(got, [&](const std::vector<Event>&) { return !win_->MenuOpen(); }));
    settle();
    for (auto& e : drain()) got.push_back(e);
    return got;
  }
  static std::vector<int32_t> chosen(const std::vector<Event>& got) {
    std::vector<int32_t> out;
    for (const auto& e : got) {
      if (e.Kind == MenuChosen) out.push_back(e.Item);
    }
    return out;
  }

  static constexpr std::array<uint8_t, 3> grey{166, 166, 166};
  xcb_window_t popup_ = 0;
};

TEST_F(PanelMenuX11, PopupPixelsFollowTheDrawingRules) {
  std::vector<uint8_t> rgb(5 * 17 * 3 * 78, 255);
  const auto setText = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Rows run through all items, so item 1 starts at row 17 and (5, 17 + 8) is pixel 25 * 78 + 5
    // = 1955, at byte 5865.
    uint8_t* p = &rgb[(size_t(y) * 78 + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  };
  setText(0, 0, 0, 0, 0);             // item 0
  // Shows at popup (24, 28), as text starts at (19, 3). The highlight multiplies it: 100 * 213 /
  // 255 = 83, 150 * 230 / 255 = 135 and 200 * 246 / 255 = 192, each rounded down.
  setText(5, 17 + 8, 100, 150, 200);  // item 1, which the pointer will highlight
  // Item 2 is selected while item 1 gets highlighted, so the dot and the highlight are checked in
  // different rows.
  openMenu(2, rgb);
  auto pos = x_->RootPosition(popup_);
  ASSERT_TRUE(pos);
  EXPECT_EQ(*pos, std::pair(100, 60));  // at the pointer
  auto g = x_->GetGeometry(popup_);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 99);
  // Five rows with 3 pixels above and 3 below: 91.
  EXPECT_EQ(g->height, 5 * 17 + 6);
  EXPECT_EQ(rgbAt(popup_, 50, 25), (std::array<uint8_t, 3>{255, 255, 255}));

  // Row 25 of the popup lies in item (25 - 3) / 17 = 1.
  x_->MovePointer(100 + 40, 60 + 25);  // over item 1
  ASSERT_TRUE(WaitUntil([&] {
    drain();
    return rgbAt(popup_, 50, 25) == std::array<uint8_t, 3>{213, 230, 246};
  }));
  const std::array<uint8_t, 3> white{255, 255, 255}, blue{213, 230, 246}, black{0, 0, 0};
  // Top of item 2's row, where the selection dot is drawn: 37.
  const int dotTop = 17 * 2 + 3;
  // From the outside in: a grey edge one pixel wide, a white margin, then the rows. The highlight
  // of item 1 covers y 20 to 36 and x 2 to 96, and the points on both sides of its edges fix these
  // limits.
  const struct {
    int x, y;
    std::array<uint8_t, 3> want;
  } cases[] = {
      {0, 0, grey},
      {98, 50, grey},
      {40, 90, grey},
      {1, 1, white},
      {1, 25, white},
      {97, 25, white},
      {2, 20, blue},
      {96, 36, blue},
      {2, 37, white},
      {19, 3, black},
      {20, 3, white},
      {24, 28, {83, 135, 192}},
      {9, dotTop + 7, black},
      {8, dotTop + 8, black},
      {11, dotTop + 9, black},
      {10, dotTop + 10, black},
      {8, dotTop + 7, white},
      {12, dotTop + 8, white},
  };
  for (const auto& c : cases) EXPECT_EQ(rgbAt(popup_, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(PanelMenuX11, KeysChooseWrapAndDismiss) {
  // A menu opens without a highlight even though item 0 is selected: the first down goes to item 0
  // and the second to item 1, and a first up goes to item 4. Return chooses only a highlighted
  // item but closes the menu either way.
  const struct {
    const char* name;
    std::vector<uint32_t> keys;  // keysyms, typed through XTEST
    std::vector<int32_t> chosen;
  } cases[] = {
      {"down twice and return", {0xFF54, 0xFF54, 0xFF0D}, {1}},
      {"up wraps to the last", {0xFF52, 0xFF0D}, {4}},
      {"end then down wraps to the first", {0xFF57, 0xFF54, 0xFF0D}, {0}},
      {"home", {0xFF57, 0xFF50, 0xFF0D}, {0}},
      {"accelerator", {'g'}, {3}},
      {"return without highlight", {0xFF0D}, {}},
      {"escape", {0xFF54, 0xFF1B}, {}},
  };
  for (const auto& c : cases) {
    openMenu(0);
    x_->MovePointer(10, 300);  // outside the popup: no highlight from the pointer
    settle();
    for (const uint32_t k : c.keys) tap(k);
    EXPECT_EQ(chosen(untilClosed()), c.chosen) << c.name;
    EXPECT_FALSE(x_->ViewableMapped(popup_)) << c.name;
  }
}

TEST_F(PanelMenuX11, PointerChoosesOnReleaseInsideOnly) {
  openMenu(0);
  // Popup row 3 + 51 + 5 = 59, and (59 - 3) / 17 = 3.
  x_->MovePointer(100 + 30, 60 + 3 + 17 * 3 + 5);  // item 3
  x_->ClickButton(2);                              // the middle button is ignored
  settle();
  EXPECT_TRUE(win_->MenuOpen());
  x_->ClickButton(1);
  EXPECT_EQ(chosen(untilClosed()), std::vector<int32_t>{3});

  openMenu(0);
  x_->MovePointer(100 + 30, 60 + 25);
  x_->PressButton(1);
  // The popup ends at root x 199, so a release at 400 closes the menu without choosing the item
  // that was pressed.
  x_->MovePointer(100 + 300, 60 + 25);  // released outside the rows
  x_->ReleaseButton(1);
  EXPECT_EQ(chosen(untilClosed()), std::vector<int32_t>{});

  openMenu(0);
  x_->MovePointer(20, 20);  // a press outside the popup dismisses it
  x_->ClickButton(1);
  EXPECT_EQ(chosen(untilClosed()), std::vector<int32_t>{});
}

TEST_F(PanelMenuX11, CloseTakesTheMenuWithIt) {
  openMenu(1);
  // Closed with the menu still open: the popup is a window of its own and has to disappear as
  // well.
  win_->Close();
  x_->Sync();
  EXPECT_FALSE(x_->ViewableMapped(popup_));
  EXPECT_FALSE(win_->MenuOpen());
}

}  // namespace
}  // namespace tessel::panel

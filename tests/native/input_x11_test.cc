// Real input through XTEST into the child window: pointer, wheel, keys with locks and
// modifiers, keymap changes, focus filtering, capture, and a handler that closes its window.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "child_fixture.h"

namespace tessel::native {
namespace {

using testx11::WaitUntil;

// The tests inject input through x_, a different connection from the window's own. Requests the
// window makes therefore need a Sync before x_ acts on them, and Settle separates the events of
// the setup from those under test.
class NativeInputTest : public NativeChildTest {
 protected:
  // The default mask delivers hover moves, enters and FocusIn. With mask 0 these are held back,
  // while buttons, drags and FocusOut still arrive.
  void OpenWithInput(InputMask input = 3) {
    Options o;
    o.Input = input;
    OpenChild(o);
  }
  // The last event of this kind; fails the test when none arrived.
  Event Last(EventKind kind) {
    auto all = Of(kind);
    EXPECT_FALSE(all.empty()) << "no event of kind " << int(kind);
    // An empty Event lets the caller's field checks go on without reading from an empty vector;
    // the failure is already recorded.
    return all.empty() ? Event{} : all.back();
  }
};

TEST_F(NativeInputTest, PointerMotionEnterLeaveAndButtons) {
  OpenWithInput();
  // Parks the pointer outside the 200 x 100 child, so that the next move crosses its border and
  // causes an Enter.
  x_->MovePointer(300, 250);
  Settle();
  x_->MovePointer(50, 40);
  ASSERT_TRUE(PumpFor(EventMove));
  Event enter = Last(EventEnter), move = Last(EventMove);
  EXPECT_EQ(enter.X, 50);
  EXPECT_EQ(enter.Y, 40);
  EXPECT_EQ(move.X, 50);
  EXPECT_EQ(move.Y, 40);
  EXPECT_EQ(move.Buttons, 0);
  EXPECT_EQ(move.Clicks, 0);

  events_.clear();
  x_->PressButton(1);
  x_->MovePointer(60, 45);
  x_->ReleaseButton(1);
  ASSERT_TRUE(PumpFor(EventButtonUp));
  Event down = Last(EventButtonDown), drag = Last(EventMove), up = Last(EventButtonUp);
  EXPECT_EQ(down.Button, ButtonLeft);
  EXPECT_EQ(down.RawButton, 1u);
  EXPECT_EQ(down.Clicks, 1);
  EXPECT_EQ(down.Buttons, 0);  // the state word is taken before the press
  EXPECT_EQ(down.X, 50);
  // The held left button is bit 1 of Buttons, value 2, while X's own state word has it at 0x100.
  EXPECT_EQ(drag.Buttons, 1 << 1);
  EXPECT_EQ(drag.RawState & 0x100, 0x100u);
  EXPECT_EQ(drag.X, 60);
  EXPECT_EQ(drag.Y, 45);
  EXPECT_EQ(up.Button, ButtonLeft);
  // The state word is also taken before the release, so the button going up still counts as held.
  EXPECT_EQ(up.Buttons, 1 << 1);
  EXPECT_EQ(up.Clicks, 1);

  x_->MovePointer(300, 250);
  ASSERT_TRUE(PumpFor(EventLeave));
  // Coordinates stay relative to the child and are not clamped to it: 300 lies beyond its width of
  // 200.
  EXPECT_EQ(Last(EventLeave).X, 300);
}

TEST_F(NativeInputTest, ButtonsMapToNamedButtons) {
  OpenWithInput();
  x_->MovePointer(20, 20);
  // Buttons 4 to 7 are left out because they are the wheel. Button 10 has no name and gives
  // ButtonNone, but RawButton still tells which one it was.
  struct Case {
    int x;
    Button want;
  } cases[] = {{1, ButtonLeft}, {2, ButtonMiddle},  {3, ButtonRight},
               {8, ButtonBack}, {9, ButtonForward}, {10, ButtonNone}};
  for (const Case& c : cases) {
    Settle();
    x_->ClickButton(c.x);
    ASSERT_TRUE(PumpFor(EventButtonUp)) << "button " << c.x;
    ASSERT_EQ(Of(EventButtonDown).size(), 1u) << "button " << c.x;
    EXPECT_EQ(Last(EventButtonDown).Button, c.want) << "button " << c.x;
    EXPECT_EQ(Last(EventButtonDown).RawButton, uint32_t(c.x));
    EXPECT_EQ(Last(EventButtonUp).Button, c.want) << "button " << c.x;
  }
}

TEST_F(NativeInputTest, WheelButtonsGiveOneWheelEventOnPressOnly) {
  OpenWithInput();
  x_->MovePointer(30, 30);
  // X reports the wheel as clicks of buttons 4 to 7. Button 4 gives WheelY 1 and button 5 gives
  // -1; button 6 gives WheelX -1 and button 7 gives 1.
  struct Case {
    int button;
    double wheelX, wheelY;
  } cases[] = {{4, 0, 1}, {5, 0, -1}, {6, -1, 0}, {7, 1, 0}};
  for (const Case& c : cases) {
    Settle();
    x_->ClickButton(c.button);
    x_->ClickButton(1);  // a marker: everything of the wheel click came before it
    // The release of a wheel button gives no ButtonUp, so this wait ends only at the marker's
    // release.
    ASSERT_TRUE(PumpFor(EventButtonUp));
    auto wheels = Of(EventWheel);
    ASSERT_EQ(wheels.size(), 1u) << "button " << c.button;
    EXPECT_EQ(wheels[0].WheelX, c.wheelX);
    EXPECT_EQ(wheels[0].WheelY, c.wheelY);
    EXPECT_EQ(wheels[0].RawButton, uint32_t(c.button));
    EXPECT_EQ(wheels[0].Clicks, 1);
    EXPECT_EQ(wheels[0].Button, ButtonNone);
    EXPECT_EQ(wheels[0].X, 30);
    EXPECT_EQ(Of(EventButtonDown).size(), 1u);  // only the marker's
    EXPECT_EQ(Of(EventButtonUp).size(), 1u);
  }
}

// Keysyms of the server's default keymap.
constexpr uint32_t kShiftL = 0xFFE1, kControlL = 0xFFE3, kCapsLock = 0xFFE5, kNumLock = 0xFF7F;
// The keypad 7 key holds both kKPHome and kKP7. Num Lock and Shift decide which of them an event
// reports.
constexpr uint32_t kKP7 = 0xFFB7, kKPHome = 0xFF95, kReturn = 0xFF0D, kTab = 0xFF09, kF5 = 0xFFC2;

TEST_F(NativeInputTest, KeysFollowTheKeymapLocksAndModifiers) {
  OpenWithInput();
  // Key events go to the focused window. The focus request leaves on the window's connection, so
  // the Sync must follow before x_ sends keys.
  win_->Focus();
  Sync();
  struct Case {
    const char* name;
    std::vector<uint32_t> locks;  // toggled on before, off after
    std::vector<uint32_t> held;
    uint32_t key;
    // The keysym after locks and Shift are applied, not the one looked up: Shift with 'a' gives
    // 'A', and Shift with Num Lock on turns keypad 7 back into kKPHome.
    uint32_t rawKey;
    int32_t rune;
    Key named;
    // Caps Lock shows up among the modifiers but Num Lock does not: "num lock keypad 7" expects 0.
    Modifiers mods;
    int32_t keyRune;  // the character also under Control
    bool keypad;
  } cases[] = {
      {"a", {}, {}, 'a', 'a', 'a', KeyNone, 0, 'a', false},
      {"shift a", {}, {kShiftL}, 'a', 'A', 'A', KeyNone, ModShift, 'A', false},
      {"caps a", {kCapsLock}, {}, 'a', 'A', 'A', KeyNone, ModCapsLock, 'A', false},
      {"caps shift a",
       {kCapsLock},
       {kShiftL},
       'a',
       'A',
       'A',
       KeyNone,
       ModShift | ModCapsLock,
       'A',
       false},
      {"keypad 7", {}, {}, kKP7, kKPHome, 0, KeyHome, 0, 0, true},
      {"num lock keypad 7", {kNumLock}, {}, kKP7, kKP7, '7', KeyNone, 0, '7', true},
      {"num lock shift keypad 7",
       {kNumLock},
       {kShiftL},
       kKP7,
       kKPHome,
       0,
       KeyHome,
       ModShift,
       0,
       true},
      {"control c", {}, {kControlL}, 'c', 'c', 0, KeyNone, ModControl, 'c', false},
      {"return", {}, {}, kReturn, kReturn, 0, KeyEnter, 0, 0, false},
      {"shift tab", {}, {kShiftL}, kTab, 0xFE20, 0, KeyBackTab, ModShift, 0, false},
      {"F5", {}, {}, kF5, kF5, 0, KeyF5, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const xcb_keycode_t code = x_->Keycode(c.key);
    ASSERT_NE(code, 0);
    for (uint32_t l : c.locks) x_->TapKey(x_->Keycode(l));
    for (uint32_t h : c.held) x_->PressKey(x_->Keycode(h));
    // Drops the events of the locks and held keys, so that the first KeyDown recorded afterwards
    // belongs to the key under test.
    Settle();
    x_->TapKey(code);
    // Held keys and locks are undone before the next ASSERT, which may leave the test early; a
    // lock left on would change the keys that follow.
    for (uint32_t h : c.held) x_->ReleaseKey(x_->Keycode(h));
    for (uint32_t l : c.locks) x_->TapKey(x_->Keycode(l));
    // Matches the keycode because the held keys and locks send KeyUp events too.
    ASSERT_TRUE(
        PumpFor([code](const Event& e) { return e.Kind == EventKeyUp && e.X11Keycode() == code; }));
    ASSERT_FALSE(Of(EventKeyDown).empty());
    for (EventKind kind : {EventKeyDown, EventKeyUp}) {
      // The key was tapped before anything was released, so its events come first even though
      // others of the same kind may follow.
      Event e = Of(kind).front();
      EXPECT_EQ(e.X11Keycode(), code);
      EXPECT_EQ(e.RawKey, c.rawKey) << std::hex << e.RawKey;
      EXPECT_EQ(e.Rune, c.rune);
      EXPECT_EQ(e.Key, c.named);
      EXPECT_EQ(e.Mods, c.mods);
      EXPECT_EQ(e.KeyRune, c.keyRune);
      EXPECT_EQ(e.Keypad, c.keypad);
      // Key events carry no pointer position.
      EXPECT_EQ(e.X, 0);
      EXPECT_FALSE(e.Repeat);
    }
  }
}

TEST_F(NativeInputTest, KeymapChangesAreFollowed) {
  OpenWithInput();
  win_->Focus();
  Sync();
  xcb_keycode_t spare = 0;
  // Looks from 255 down to 9 for a key without keysyms in its first two columns, so that remapping
  // it disturbs no key in use. If there is none, spare stays 0 and the test stops.
  for (xcb_keycode_t code = 255; code > 8 && spare == 0; code--) {
    if (x11Keymap& k = display().keymap; k.at(code, 0) == 0 && k.at(code, 1) == 0) spare = code;
  }
  ASSERT_NE(spare, 0);
  struct Case {
    std::vector<uint32_t> syms;
    uint32_t rawKey;
    // A keysym of 0x1000000 plus a code point stands for that character, so 0x1000101 gives 0x101.
    // The euro keysym 0x20AC happens to equal its code point.
    int32_t rune;
  } cases[] = {{{'q', 'Q'}, 'q', 'q'}, {{0x1000101}, 0x1000101, 0x101}, {{0x20AC}, 0x20AC, 0x20AC}};
  for (const Case& c : cases) {
    x_->SetKeysyms(spare, c.syms);
    Settle();  // takes the MappingNotify
    x_->TapKey(spare);
    ASSERT_TRUE(PumpFor(EventKeyUp));
    EXPECT_EQ(Last(EventKeyDown).RawKey, c.rawKey);
    EXPECT_EQ(Last(EventKeyDown).Rune, c.rune);
  }
}

TEST_F(NativeInputTest, ModifierMapChangesAreFollowed) {
  OpenWithInput();
  win_->Focus();
  Sync();
  // Num_Lock moves from Mod2 to Mod3: the state word's Num Lock bit moves with it.
  const xcb_keycode_t numLock = x_->Keycode(kNumLock), kp7 = x_->Keycode(kKP7);
  auto reply =
      xcb_get_modifier_mapping_reply(x_->conn(), xcb_get_modifier_mapping(x_->conn()), nullptr);
  ASSERT_NE(reply, nullptr);
  const int per = reply->keycodes_per_modifier;
  // The keycodes lie inside the reply, so they are copied before it is freed. The table has eight
  // rows of per entries: Shift, Lock, Control, then Mod1 to Mod5.
  std::vector<xcb_keycode_t> map(xcb_get_modifier_mapping_keycodes(reply),
                                 xcb_get_modifier_mapping_keycodes(reply) + 8 * per);
  free(reply);
  for (int k = 0; k < per; k++) {
    // Row 4 is Mod2. With per at 4, its entries are 16 to 19 and row 5, Mod3, starts at 20.
    if (map[size_t(4 * per + k)] == numLock) map[size_t(4 * per + k)] = 0;
  }
  map[size_t(5 * per)] = numLock;
  auto set = xcb_set_modifier_mapping_reply(
      x_->conn(), xcb_set_modifier_mapping(x_->conn(), uint8_t(per), map.data()), nullptr);
  ASSERT_NE(set, nullptr);
  // The server can answer and still refuse the new map, so having a reply is not enough.
  ASSERT_EQ(set->status, XCB_MAPPING_STATUS_SUCCESS);
  free(set);
  Settle();
  // Mod3 is bit 5 of the state word, 1 << 5 = 0x20. The Settle above lets the window take notice
  // of the new map first.
  EXPECT_EQ(display().keymap.numLock, 0x20u);
  x_->TapKey(numLock);
  x_->TapKey(kp7);
  // The second tap turns Num Lock off again.
  x_->TapKey(numLock);
  ASSERT_TRUE(
      PumpFor([kp7](const Event& e) { return e.Kind == EventKeyUp && e.X11Keycode() == kp7; }));
  for (auto& e : Of(EventKeyDown)) {
    if (e.X11Keycode() == kp7) {
      EXPECT_EQ(e.RawState & 0x20, 0x20u);
      EXPECT_EQ(e.RawKey, kKP7);
      EXPECT_EQ(e.Rune, '7');
    }
  }
}

using Counts = std::pair<size_t, size_t>;

// Focus events as the server makes them, filtered by the window's input mask.
class NativeFocusTest : public NativeInputTest, public ::testing::WithParamInterface<InputMask> {
 protected:
  // Builds on NativeInputTest and adds a second top-level window that can take the focus away from
  // the child.
  void SetUp() override {
    NativeInputTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    other_ = x_->CreateWindow(x_->root(), 450, 300, 100, 100);
    // X refuses to focus a window that is not viewable, so it has to be mapped.
    x_->Map(other_);
    OpenWithInput(GetParam());
    // A pointer inside the child could add focus events with detail Pointer; the test that wants
    // those moves it back in.
    x_->MovePointer(620, 460);  // on the root, away from every window
    Settle();
  }
  // Runs step and reports the focus events it delivered (FocusIn count, FocusOut count).
  std::pair<size_t, size_t> Focus(const std::function<void()>& step) {
    Settle();
    step();
    // Pumps once without waiting, so a step must end only when the server has handled its
    // requests.
    win_->Pump(1000);
    return {Of(EventFocusIn).size(), Of(EventFocusOut).size()};
  }
  // The FocusIn count expected from an ordinary focus change: 1 with input, 0 without.
  size_t input() const { return GetParam() != 0 ? 1 : 0; }
  xcb_window_t other_ = 0;
};

TEST_P(NativeFocusTest, NormalFocusChanges) {
  EXPECT_EQ(Focus([&] { x_->SetFocus(child()); }), Counts(input(), 0));
  // FocusOut arrives under either mask; only the FocusIn above depends on it.
  EXPECT_EQ(Focus([&] { x_->SetFocus(other_); }), Counts(0, 1));
}

TEST_P(NativeFocusTest, PointerDetailsAndGrabs) {
  // With focus on the pointer root and the pointer inside, focus events carry detail Pointer.
  x_->MovePointer(50, 40);
  EXPECT_EQ(Focus([&] { x_->SetFocus(XCB_INPUT_FOCUS_POINTER_ROOT); }), Counts(0, 0));
  // Here the mask decides about the FocusOut: none with input, one without.
  EXPECT_EQ(Focus([&] { x_->SetFocus(other_); }), Counts(0, !input()));

  // A keyboard grab elsewhere moves focus in Grab mode, its release in Ungrab mode.
  x_->SetFocus(child());
  EXPECT_EQ(
      Focus([&] {
        free(xcb_grab_keyboard_reply(x_->conn(),
                                     xcb_grab_keyboard(x_->conn(), 0, other_, XCB_CURRENT_TIME,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                     nullptr));
        // Ungrabbing has no reply to wait for, so the Sync after it makes sure both focus changes
        // are queued before Focus pumps.
        xcb_ungrab_keyboard(x_->conn(), XCB_CURRENT_TIME);
        x_->Sync();
      }),
      Counts(0, 0));
}

TEST_P(NativeFocusTest, FocusMovingIntoAChildOfTheWindowIsNotAChange) {
  x_->SetFocus(child());
  const xcb_window_t inner = x_->CreateWindow(child(), 5, 5, 20, 20);
  x_->Map(inner);
  // The focus stays within the child's subtree, so neither the way in nor the way back counts as a
  // change.
  EXPECT_EQ(Focus([&] { x_->SetFocus(inner); }), Counts(0, 0));
  EXPECT_EQ(Focus([&] { x_->SetFocus(child()); }), Counts(0, 0));
}

TEST_P(NativeFocusTest, XEmbedFocusMessages) {
  // Only message 4 can give a FocusIn, and only with input. Repeats are not merged: 5 followed by
  // 2 gives one FocusOut for each.
  struct Case {
    uint32_t message;
    size_t in, out;
  } cases[] = {{4 /* FOCUS_IN */, input(), 0},
               {5 /* FOCUS_OUT */, 0, 1},
               {2 /* WINDOW_DEACTIVATE */, 0, 1},
               {1 /* WINDOW_ACTIVATE */, 0, 0},
               {6 /* FOCUS_NEXT */, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Focus([&] { x_->SendXEmbed(child(), c.message); }), Counts(c.in, c.out))
        << "message " << c.message;
  }
  // Another type or format is not XEmbed.
  EXPECT_EQ(Focus([&] {
              xcb_client_message_event_t msg = {};
              msg.response_type = XCB_CLIENT_MESSAGE;
              // Type and message are those of a FOCUS_OUT, which gave an event above; only the
              // format differs, and that alone must make the window ignore it.
              msg.format = 8;
              msg.window = child();
              msg.type = x_->Atom("_XEMBED");
              msg.data.data32[1] = 5;
              xcb_send_event(x_->conn(), 0, child(), 0, reinterpret_cast<const char*>(&msg));
              x_->Sync();
            }),
            Counts(0, 0));
}

// Runs each TEST_P once per mask and names the runs after it.
INSTANTIATE_TEST_SUITE_P(Input, NativeFocusTest, ::testing::Values(InputMask(0), InputMask(3)),
                         [](const auto& info) { return info.param ? "Input" : "NoInput"; });

TEST_F(NativeInputTest, SetInputSelectsHoverEvents) {
  OpenWithInput(0);
  x_->MovePointer(300, 250);
  Settle();
  x_->MovePointer(40, 40);
  x_->MovePointer(41, 41);
  // The click arrives even without input. It comes after both moves, so once its release is
  // delivered, a move would have been too.
  x_->ClickButton(1);
  ASSERT_TRUE(PumpFor(EventButtonUp));
  EXPECT_TRUE(Of(EventMove).empty());
  EXPECT_TRUE(Of(EventEnter).empty());

  // Without input the window still sees drags.
  Settle();
  x_->PressButton(1);
  x_->MovePointer(45, 44);
  x_->ReleaseButton(1);
  ASSERT_TRUE(PumpFor(EventButtonUp));
  // Only the move with the button down is reported, not the hover moves before it.
  ASSERT_EQ(Of(EventMove).size(), 1u);
  EXPECT_EQ(Last(EventMove).Buttons, 1 << 1);

  // Changes the mask of a window that is already open; the next move needs no button to be
  // reported.
  win_->SetInput(3);
  Settle();
  x_->MovePointer(42, 42);
  ASSERT_TRUE(PumpFor(EventMove));
  EXPECT_EQ(Last(EventMove).X, 42);
}

TEST_F(NativeInputTest, CaptureGrabsThePointerUntilReleased) {
  OpenWithInput();
  ASSERT_TRUE(win_->Capture());
  // X gives the pointer to one client at a time, so a failed grab from x_ shows that the window
  // holds it.
  EXPECT_FALSE(x_->GrabPointer());
  // While captured, a drag outside the window still reports to it.
  x_->MovePointer(10, 10);
  x_->PressButton(1);
  // Drops the move to (10, 10), so that the next Move can only be the one outside the window.
  Settle();
  x_->MovePointer(350, 250);
  ASSERT_TRUE(PumpFor(EventMove));
  EXPECT_EQ(Last(EventMove).X, 350);
  x_->ReleaseButton(1);
  win_->ReleaseCapture();
  // The release goes out on the window's connection, and x_ may ask before the server has handled
  // it, so the grab is retried.
  EXPECT_TRUE(WaitUntil([&] { return x_->GrabPointer(); }));
}

TEST_F(NativeInputTest, HandlerClosingItsWindowEndsThePump) {
  OpenWithInput();
  x_->MovePointer(20, 20);
  Settle();
  onEvent_ = [](Window& w, const Event& e) {
    if (e.Kind == EventButtonDown) w.Close();
  };
  for (int i = 0; i < 3; i++) x_->ClickButton(1);
  // Three clicks queue six events, but the first one closes the window: Pump returns 1 despite its
  // limit of 10, and the other five are not delivered.
  EXPECT_EQ(win_->Pump(10), 1);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].Kind, EventButtonDown);
  EXPECT_TRUE(win_->Closed());
  // Pumping a closed window is allowed and gives 0. TearDown also closes it once more, so Close
  // has to accept a window that is already closed.
  EXPECT_EQ(win_->Pump(10), 0);
  EXPECT_TRUE(x_->Children(parent_).empty());
}

TEST_F(NativeInputTest, PumpTakesAtMostItsLimitAndCountsProtocolErrors) {
  OpenWithInput();
  x_->MovePointer(20, 20);
  Settle();
  for (int i = 0; i < 3; i++) x_->ClickButton(1);
  // Three clicks make six events: four fill the limit, two remain for the next call, and the third
  // finds none.
  EXPECT_EQ(win_->Pump(4), 4);
  EXPECT_EQ(win_->Pump(10), 2);
  EXPECT_EQ(win_->Pump(10), 0);
  // An unchecked request that fails comes back as an error event: counted, not delivered.
  xcb_map_window(display().conn, 0x7FFFFFF);
  // xcb keeps requests in a buffer, so without the flush the server might not see this one before
  // the Pump.
  xcb_flush(display().conn);
  EXPECT_EQ(win_->Pump(10), 1);
  // Still the six click events, although the Pump calls add up to 7: the error took a place in the
  // count only.
  EXPECT_EQ(events_.size(), 6u);
}

}  // namespace
}  // namespace tessel::native

// ditherControl driven without a window: recording hooks, a fake parameter service that checks
// the gesture protocol, and a clock the test moves.
#include "quillon/editor_control.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "editor_fake.h"
#include "framework/process.h"
#include "quillon/editor_model.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using namespace tessel::panel;
using testing::editCall;
using testing::editorRig;

// A rig whose parameter service must not have seen a protocol fault by the end of the test.
struct rig : editorRig {
  using editorRig::editorRig;
  ~rig() { EXPECT_EQ(params->faults, std::vector<std::string>{}); }
};

double depthNorm(double depth) {
  return (depth - 1) / 31;
}

std::vector<editCall> gesture(uint32_t id, double normalized) {
  return {{'b', id, 0}, {'p', id, normalized}, {'e', id, 0}};
}

// The dial's square-root-space position of the current amplitude.
double dialPosition(const editorRig& r) {
  return std::sqrt(r.normalized(kAmplitudeID));
}

TEST(EditorSpin, RepeatsAfter400MsThenEvery80MsAndStopsSendingAt32) {
  rig r(0);
  r.press(135, 8);  // upper spin button
  EXPECT_EQ(r.params->take(), gesture(kDepthID, depthNorm(17)));
  EXPECT_EQ(r.control->panel().spin, 1);
  EXPECT_EQ(r.control->capture(), int(kDepthID));

  // 30 ms ticks: the second step comes at the first tick at or after 400 ms, then one every
  // 80 ms (at 480, 560 and 640 ms), each on the first tick at or after its time.
  std::vector<int> stepTimes;
  const auto start = r.now;
  for (int i = 0; i < 100; ++i) {
    r.ticks(1);
    std::vector<editCall> calls = r.params->take();
    if (calls.empty()) continue;
    const double depth = r.plain(kDepthID);
    ASSERT_EQ(calls, gesture(kDepthID, depthNorm(depth))) << "at depth " << depth;
    stepTimes.push_back(int((r.now - start) / 1ms));
  }
  ASSERT_GE(stepTimes.size(), 4u);
  EXPECT_EQ(std::vector<int>(stepTimes.begin(), stepTimes.begin() + 4),
            (std::vector<int>{420, 480, 570, 660}));
  // 17 to 32 takes 15 repeats; at 32 the held button sends nothing more.
  EXPECT_EQ(stepTimes.size(), 15u);
  EXPECT_EQ(r.plain(kDepthID), 32);
  EXPECT_EQ(r.control->panel().depth, "32");

  r.release(135, 8);
  EXPECT_EQ(r.control->panel().spin, 0);
  EXPECT_EQ(r.log.releases, 1);
  r.press(135, 20);  // lower button
  EXPECT_EQ(r.params->take(), gesture(kDepthID, depthNorm(31)));
  r.release(135, 20);
}

// The repeat follows the clock, not the ticks: held for 1.2 s, the button gives the click's step
// and the repeats at 400, 480, ..., 1200 ms whether the host ticks at 100 Hz, 10 Hz or between,
// and a tick of a stalled host makes at most two steps.
TEST(EditorSpin, TheRepeatFollowsTimeAtAnyTickRate) {
  for (const int period : {10, 16, 30, 50, 100}) {
    SCOPED_TRACE(period);
    rig r(0);
    r.press(135, 8);
    r.ticks(1200 / period, std::chrono::milliseconds(period));
    EXPECT_EQ(r.plain(kDepthID), 16 + 1 + 11);
    r.release(135, 8);
    r.params->take();
  }
  rig r(0);
  r.press(140, 15);  // the lower button: 15
  r.ticks(1, 5s);
  EXPECT_EQ(r.plain(kDepthID), 13);
  r.ticks(1, 70ms);
  EXPECT_EQ(r.plain(kDepthID), 13);
  r.ticks(1, 10ms);
  EXPECT_EQ(r.plain(kDepthID), 12);
  r.release(140, 15);
}

TEST(EditorSpin, RefusedGrabStepsOnceWithoutRepeat) {
  rig r(0);
  r.log.grant = false;
  r.press(140, 15);
  EXPECT_EQ(r.params->take(), gesture(kDepthID, depthNorm(15)));
  EXPECT_EQ(r.control->panel().spin, 0);
  EXPECT_EQ(r.control->capture(), -1);
  r.ticks(40);
  EXPECT_TRUE(r.params->take().empty());
}

TEST(EditorText, TypingOverTheSelectionAndLeavingTheField) {
  rig r(0);
  EXPECT_TRUE(r.key(KeyTab));  // shelf order starts at the field, which selects "16"
  EXPECT_EQ(r.control->panel().focus, 0);
  EXPECT_EQ(r.control->panel().anchor, 0u);
  EXPECT_EQ(r.control->panel().caret, 2u);

  r.type("4");
  EXPECT_EQ(r.params->take(), gesture(kDepthID, depthNorm(4)));
  EXPECT_EQ(r.control->panel().depth, "4");
  EXPECT_EQ(r.control->panel().caret, 1u);
  r.type("0");
  EXPECT_EQ(r.params->take(), gesture(kDepthID, depthNorm(32)));
  EXPECT_EQ(r.plain(kDepthID), 32);
  EXPECT_EQ(r.control->panel().depth, "40");
  EXPECT_EQ(r.control->panel().caret, 2u);
  r.ticks(3);  // the periodic refresh keeps the typed text
  EXPECT_EQ(r.control->panel().depth, "40");

  const uint64_t generation = r.control->depthBlurGeneration();
  r.key(KeyTab);
  EXPECT_EQ(r.control->panel().focus, int(kLimitID));
  EXPECT_EQ(r.control->panel().depth, "32");
  EXPECT_EQ(r.control->depthBlurGeneration(), generation + 1);
  EXPECT_TRUE(r.params->take().empty());
}

TEST(EditorText, EscapeRestoresTheDepthAndReturnKeepsTheText) {
  rig r(0);
  r.key(KeyTab);
  r.type("40");
  EXPECT_TRUE(r.key(KeyEnter));
  EXPECT_EQ(r.control->panel().depth, "40");
  EXPECT_TRUE(r.key(ditherKey{KeyEnter, 0, true}));
  EXPECT_EQ(r.control->panel().depth, "40");
  EXPECT_TRUE(r.key(KeyEscape));
  EXPECT_EQ(r.control->panel().depth, "32");
  EXPECT_EQ(r.control->panel().caret, 0u);
  EXPECT_EQ(r.control->panel().anchor, 0u);
}

// A text sets the depth it reads as, kept inside 1..32; text that is not a number sets nothing
// (it never falls to a 1-bit word). The field keeps what was typed until it is left, and then
// shows the depth that applies.
TEST(EditorText, TypedTextsSetTheDepthTheyReadAs) {
  struct row {
    const char* text;
    double depth;      // from 16
    const char* left;  // the field's text after leaving it
  } rows[] = {
      {"+5", 5, "+5"},         {"05", 5, "05"},          {"0x1f", 31, "0x1f"},
      {"$A", 10, "$A"},        {"-3", 1, "1"},           {"0", 1, "1"},
      {"99", 32, "32"},        {"9999999999", 32, "32"}, {"0x100000000", 32, "32"},
      {"-9999999999", 1, "1"}, {"abc", 16, "16"},        {"-", 16, "16"},
      {"+", 16, "16"},         {"", 16, "16"},           {"1e2", 16, "16"},
  };
  for (const row& c : rows) {
    rig r(0);
    r.control->focus(kDepthID);
    r.control->replaceDepth(0, r.control->panel().depth.size(), c.text);
    EXPECT_EQ(r.plain(kDepthID), c.depth) << c.text;
    EXPECT_EQ(r.params->take(),
              c.depth == 16 ? std::vector<editCall>{} : gesture(kDepthID, depthNorm(c.depth)))
        << c.text;
    EXPECT_EQ(r.control->panel().depth, c.text);
    EXPECT_EQ(r.control->panel().caret, std::string_view(c.text).size()) << c.text;
    r.ticks(2);  // the periodic refresh keeps the typed text
    EXPECT_EQ(r.control->panel().depth, c.text);
    r.control->blur();
    EXPECT_EQ(r.control->panel().depth, c.left) << c.text;
  }
}

TEST(EditorText, CaretKeysAndSelections) {
  rig r(0);
  r.control->focus(kDepthID);
  r.control->replaceDepth(0, 2, "1\xc3\xa9");  // "1" then a two-byte character: depth 1
  EXPECT_EQ(r.control->panel().depth, "1\xc3\xa9");
  using sel = std::pair<size_t, size_t>;  // anchor, caret
  auto at = [&r] { return sel(r.control->panel().anchor, r.control->panel().caret); };
  EXPECT_EQ(at(), sel(3, 3));
  r.key(KeyLeft);
  EXPECT_EQ(at(), sel(1, 1));  // one character back is two bytes
  r.key(KeyRight, /*shift=*/true);
  EXPECT_EQ(at(), sel(1, 3));
  r.key(KeyLeft);  // collapses to the selection's start
  EXPECT_EQ(at(), sel(1, 1));
  r.key(KeyEnd, true);
  r.key(KeyRight);  // collapses to its end
  EXPECT_EQ(at(), sel(3, 3));
  r.key(KeyHome, true);
  EXPECT_EQ(at(), sel(3, 0));
  EXPECT_FALSE(r.key(U'a'));
  EXPECT_TRUE(r.key(U'A', false, /*ctrl=*/true));
  EXPECT_EQ(at(), sel(0, 3));
  // Digits with control are not typed; Delete is.
  EXPECT_FALSE(r.key('7', false, true));
  r.params->take();
  r.key(KeyHome);
  EXPECT_TRUE(r.key(KeyDelete, false, true));
  EXPECT_EQ(r.control->panel().depth, "\xc3\xa9");
  r.key(KeyDelete);
  EXPECT_EQ(r.control->panel().depth, "");
  EXPECT_TRUE(r.key(KeyDelete));  // nothing after the caret: nothing typed
  EXPECT_TRUE(r.key(KeyBackspace));
  r.key(ditherKey{KeyNone, U'7', true});  // keypad 7 with Num Lock
  EXPECT_EQ(r.control->panel().depth, "7");
  EXPECT_EQ(r.plain(kDepthID), 7);
  EXPECT_TRUE(r.key(KeyUp));
  EXPECT_EQ(r.plain(kDepthID), 8);
  EXPECT_EQ(r.control->panel().depth, "8");
  EXPECT_FALSE(r.key('q'));
}

TEST(EditorText, PlainTextFieldRules) {
  rig r(0, /*spinEditText=*/false);
  r.key(KeyTab);
  EXPECT_FALSE(r.key('+'));
  r.type("40");  // "4" sets 4; "40" is outside 1..32 and sets nothing
  EXPECT_EQ(r.plain(kDepthID), 4);
  EXPECT_EQ(r.control->panel().depth, "40");
  r.type("0000");  // at most five bytes
  EXPECT_EQ(r.control->panel().depth, "40000");
  r.key(KeyEnter);
  EXPECT_EQ(r.control->panel().depth, "4");
  r.key(KeyEnd);
  r.type("2");
  EXPECT_EQ(r.control->panel().depth, "42");
  EXPECT_EQ(r.plain(kDepthID), 4);
  r.key(KeyTab);  // leaving always rewrites the text
  EXPECT_EQ(r.control->panel().depth, "4");
}

TEST(EditorText, ClicksPlaceTheCaretAndDragsSelect) {
  rig r(0);
  r.control->replaceDepth(0, 2, "123");
  r.params->take();
  r.press(107, 10);  // second character
  EXPECT_EQ(r.log.focusRequests, 1);
  EXPECT_EQ(r.control->panel().focus, 0);
  EXPECT_EQ(r.control->panel().caret, 1u);
  EXPECT_EQ(r.control->panel().anchor, 1u);
  r.move(125, 40);  // far right, outside the field: the end of the text
  EXPECT_EQ(r.control->panel().caret, 3u);
  EXPECT_EQ(r.control->panel().anchor, 1u);
  r.release(125, 40);
  r.move(101, 10);  // without the grab the caret stays
  EXPECT_EQ(r.control->panel().caret, 3u);
  r.press(101, 10, 1, /*shift=*/true);
  EXPECT_EQ(r.control->panel().caret, 0u);
  EXPECT_EQ(r.control->panel().anchor, 1u);
  r.release(101, 10);
  EXPECT_TRUE(r.params->take().empty());
}

TEST(EditorDial, CtrlClickDragsAndShiftDrags) {
  struct row {
    const char* what;
    tessel::plugin::EditorSize window;
    int dy;  // window pixels, up
    bool shift;
    double change;  // in the dial's square-root space
  } rows[] = {
      {"40 pixels", {241, 56}, 40, false, 0.1},
      {"40 pixels down", {241, 56}, -40, false, -0.1},
      {"shift", {241, 56}, 40, true, 0.01},
      {"scale 2", {482, 112}, 80, false, 0.1},
  };
  for (const row& c : rows) {
    rig r(0);
    r.proc.Control(kAmplitudeID).SetPlain(3);
    r.control->refresh();
    r.window = c.window;
    const double sx = c.window.Width / 241.0, sy = c.window.Height / 56.0;
    const int x = int(222 * sx), y = int(41 * sy);
    r.press(x, y, 1, false, /*ctrl=*/true);
    EXPECT_EQ(r.params->take(), gesture(kAmplitudeID, 0.25)) << c.what;
    EXPECT_EQ(r.control->capture(), int(kAmplitudeID));

    const double before = dialPosition(r);
    r.move(x, y - c.dy / 2, 1, c.shift);
    r.move(x, y - c.dy, 1, c.shift);
    r.move(x, y - c.dy, 1, c.shift);  // no movement, no edit
    std::vector<editCall> calls = r.params->take();
    ASSERT_EQ(calls.size(), 3u) << c.what;  // begin and two performs, the gesture still open
    EXPECT_EQ(calls[0].kind, 'b');
    EXPECT_EQ(calls[2].kind, 'p');
    EXPECT_NEAR(dialPosition(r) - before, c.change, 1e-6) << c.what;
    EXPECT_EQ(r.plain(kAmplitudeID), static_cast<float>(r.plain(kAmplitudeID)));
    r.release(x, y - c.dy, 3);  // not the button that grabbed
    EXPECT_EQ(r.control->editing(), int(kAmplitudeID));
    r.release(x, y - c.dy);
    EXPECT_EQ(r.params->take(), (std::vector<editCall>{{'e', kAmplitudeID, 0}})) << c.what;
    EXPECT_EQ(r.control->capture(), -1);
  }
}

// The right button turns the dial to the pointer through the curve the painter draws: 135 degrees
// (lower left, clockwise from +x) is 0, 405 (lower right) is 4, evenly in the square root of
// amplitude / 4. The gap at the bottom clamps to the nearer end. Pixel offsets from the dial's
// painted centre, the middle of pixel (222, 41); each row is a fresh drag.
TEST(EditorDial, RightButtonFollowsTheAngle) {
  const struct {
    const char* what;
    int dx, dy;
    double amplitude;
    bool gap;
  } rows[] = {
      {"up, 270", 0, -20, 1.0, false},                    // half way in the square root
      {"upper right, 315", 20, -20, 4 * 4 / 9.0, false},  // was 3.33, drawn to the lower right
      {"right, 360", 20, 0, 4 * 25 / 36.0, false},        // was ignored: no dead zone any more
      {"lower right, 405", 20, 20, 4, false},             // the end
      {"lower left, 135", -20, 20, 0, false},             // the start
      {"left, 180", -20, 0, 4 / 36.0, false},             // a sixth of the sweep
      {"upper left, 225", -20, -20, 4 / 9.0, false},      // a third
      {"gap, right of the bottom", 8, 20, 4, true},       // nearer to the end
      {"gap, left of the bottom", -8, 20, 0, true},       // nearer to the start
      {"straight down", 0, 20, 0, true},                  // the middle of the gap: the start
      {"upper right at scale 2", 40, -40, 4 * 4 / 9.0, false},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    rig r(0);
    r.proc.Control(kAmplitudeID).SetPlain(2);
    r.control->refresh();
    const bool doubled = std::string(c.what).ends_with("scale 2");
    if (doubled) r.window = {482, 112};
    const int cx = doubled ? 444 : 222, cy = doubled ? 82 : 41;
    r.press(cx, cy, 3);
    EXPECT_TRUE(r.params->take().empty());  // the press alone changes nothing
    r.move(cx + c.dx, cy + c.dy, 3);
    EXPECT_NEAR(r.plain(kAmplitudeID), c.amplitude, 1e-6);
    if (!c.gap) {
      // The painter draws the pointer where the pointer is.
      const double want = std::atan2(c.dy, c.dx) * 180 / std::numbers::pi;
      const double off = std::fmod(dialAngle(r.plain(kAmplitudeID)) - want + 720 + 180, 360) - 180;
      EXPECT_NEAR(off, 0, 1e-3);
    }
    r.release(cx + c.dx, cy + c.dy, 3);
    EXPECT_EQ(r.control->editing(), -1);
  }
}

// A sweep across the bottom keeps the end it came from until the pointer is over the dial's range
// again; the whole drag is one gesture.
TEST(EditorDial, ASweepAcrossTheBottomKeepsItsEnd) {
  const struct {
    int dx, dy;
    double amplitude;
  } path[] = {
      {20, 20, 4},  {8, 20, 4},          {0, 20, 4}, {-8, 20, 4},  // from the end through the gap
      {-20, 20, 0}, {-8, 20, 0},         {0, 20, 0}, {8, 20, 0},   // back from the start
      {20, 20, 4},  {20, -20, 16 / 9.0},                           // and up the right side
  };
  rig r(0);
  r.press(222, 41, 3);
  for (const auto& p : path) {
    r.move(222 + p.dx, 41 + p.dy, 3);
    EXPECT_NEAR(r.plain(kAmplitudeID), p.amplitude, 1e-6) << p.dx << "," << p.dy;
  }
  r.release(242, 21, 3);
  const std::vector<editCall> calls = r.params->take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().kind, 'b');
  EXPECT_EQ(calls.back().kind, 'e');
  for (size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].kind, 'p') << i;
}

TEST(EditorDial, DragWithoutGrabDoesNothingAndBlurClosesTheGesture) {
  rig r(0);
  r.log.grant = false;
  r.press(222, 41);
  r.move(222, 0);
  EXPECT_TRUE(r.params->take().empty());
  r.release(222, 0);

  r.log.grant = true;
  r.press(222, 41);
  r.move(222, 30);
  EXPECT_EQ(r.control->editing(), int(kAmplitudeID));
  r.control->blur();
  EXPECT_EQ(r.control->editing(), -1);
  EXPECT_EQ(r.control->capture(), -1);
  EXPECT_EQ(r.log.releases, 1);
  std::vector<editCall> calls = r.params->take();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls.back(), (editCall{'e', kAmplitudeID, 0}));
  r.move(222, 0);  // the grab is gone
  EXPECT_TRUE(r.params->take().empty());
}

TEST(EditorDial, AnotherEditClosesTheOpenDrag) {
  rig r(0);
  r.press(222, 41);
  r.move(222, 30);
  r.params->take();
  r.control->edit(kDitherTypeID, editMode::set, 4);  // a menu choice arriving mid-drag
  EXPECT_EQ(r.params->take(), (std::vector<editCall>{{'e', kAmplitudeID, 0},
                                                     {'b', kDitherTypeID, 0},
                                                     {'p', kDitherTypeID, 1},
                                                     {'e', kDitherTypeID, 0}}));
  r.move(222, 20);  // the drag goes on in a gesture of its own
  EXPECT_EQ(r.params->take().front(), (editCall{'b', kAmplitudeID, 0}));
  r.release(222, 20);
}

TEST(EditorWheel, OnlyOverTheDial) {
  rig r(0);
  EXPECT_FALSE(r.control->OnWheel(1));  // the pointer was never inside
  r.control->pointerHover(r.at(215, 35));
  const double before = dialPosition(r);
  EXPECT_TRUE(r.control->OnWheel(1));
  EXPECT_NEAR(dialPosition(r) - before, 1.0 / 400, 1e-6);
  std::vector<editCall> calls = r.params->take();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls.back().kind, 'e');
  EXPECT_FALSE(r.control->OnWheel(0));
  EXPECT_FALSE(r.control->OnWheel(NAN));
  EXPECT_FALSE(r.control->OnWheel(INFINITY));
  r.control->pointerHover(r.at(234, 41));  // the right edge is outside
  EXPECT_FALSE(r.control->OnWheel(1));
  r.control->pointerHover(r.at(222, 41));
  r.control->pointerLeave();
  EXPECT_FALSE(r.control->OnWheel(1));
  EXPECT_TRUE(r.params->take().empty());
}

TEST(EditorLimit, TogglesOnReleaseInsideOnly) {
  rig r(0);
  r.press(200, 10);
  EXPECT_EQ(r.control->panel().focus, int(kLimitID));
  EXPECT_TRUE(r.params->take().empty());
  r.release(200, 30);  // outside
  EXPECT_TRUE(r.params->take().empty());
  EXPECT_EQ(r.log.releases, 1);

  r.press(200, 10);
  r.release(228, 22);  // the last pixel inside
  EXPECT_EQ(r.params->take(), gesture(kLimitID, 0));
  EXPECT_TRUE(r.key(KeySpace));
  EXPECT_EQ(r.params->take(), gesture(kLimitID, 1));
  EXPECT_FALSE(r.key(KeyEnter));
}

TEST(EditorFocus, TabOrdersOfBothLayouts) {
  struct row {
    int edition;
    bool backwards;
    std::vector<int> focus;  // after each press, starting with none focused
  } rows[] = {
      {0, false, {0, 1, 2, 4, 0}},
      {0, true, {4, 2, 1, 0, 4}},
      {2, false, {4, 0, 1, 2, 4}},
      {2, true, {2, 1, 0, 4, 2}},
  };
  for (const row& c : rows) {
    for (int via = 0; via < 3; ++via) {
      rig r(c.edition);
      std::vector<int> got;
      for (size_t i = 0; i < c.focus.size(); ++i) {
        bool handled;
        if (via == 0) {  // window keys
          handled = c.backwards ? r.key(KeyBackTab) : r.key(KeyTab);
        } else if (via == 1) {
          handled = r.key(KeyTab, c.backwards);
        } else {  // host keys: tab's virtual code, shift as modifier 1
          tessel::plugin::EditorKey k{0, 2, int16_t(c.backwards ? 1 : 0)};
          handled = r.control->OnKey(k, true);
          EXPECT_TRUE(r.control->OnKey(k, false));
        }
        EXPECT_TRUE(handled);
        got.push_back(r.control->panel().focus);
      }
      EXPECT_EQ(got, c.focus) << "edition " << c.edition << " via " << via;
    }
  }
  rig r(0);
  r.control->focus(kAmplitudeID);  // the dial takes no focus
  EXPECT_EQ(r.control->panel().focus, -1);
  EXPECT_FALSE(r.key(KeyRight));
}

TEST(EditorKeys, HostKeysMapCodesAndModifiers) {
  rig r(0);
  r.control->focus(kDepthID);
  using tessel::plugin::EditorKey;
  EXPECT_TRUE(r.control->OnKey(EditorKey{0, 14, 0}, true));  // down: step -1
  EXPECT_EQ(r.plain(kDepthID), 15);
  EXPECT_TRUE(r.control->OnKey(EditorKey{0, 14, 0}, false));  // key up: handled, no step
  EXPECT_EQ(r.plain(kDepthID), 15);
  EXPECT_TRUE(r.control->OnKey(EditorKey{'a', 0, 8}, true));  // control
  EXPECT_EQ(r.control->panel().caret, 2u);
  r.control->OnKey(EditorKey{0, 11, 0}, true);                // left collapses
  EXPECT_TRUE(r.control->OnKey(EditorKey{'a', 0, 2}, true));  // alternate counts as control
  EXPECT_EQ(r.control->panel().anchor, 0u);
  EXPECT_TRUE(r.control->OnKey(EditorKey{'9', 0, 0}, true));  // replaces "15"
  EXPECT_EQ(r.plain(kDepthID), 9);
  EXPECT_FALSE(r.control->OnKey(EditorKey{0, 3, 0}, true));   // a code without a named key
  EXPECT_FALSE(r.control->OnKey(EditorKey{0, 50, 0}, true));  // beyond the table
  EXPECT_TRUE(r.control->OnKey(EditorKey{8, 1, 0}, true));    // backspace's character and code
  EXPECT_EQ(r.control->panel().depth, "");
}

TEST(EditorKeys, ListAndFrequencyKeys) {
  rig shelf(0);
  shelf.control->focus(kDitherTypeID);
  struct step {
    tessel::panel::Key key;
    double value;
  };
  for (step s : {step{KeyRight, 3},
                 {KeyDown, 4},
                 {KeyRight, 4},
                 {KeyHome, 0},
                 {KeyUp, 0},
                 {KeyEnd, 4},
                 {KeyLeft, 3}}) {
    EXPECT_TRUE(shelf.key(s.key));
    EXPECT_EQ(shelf.plain(kDitherTypeID), s.value) << int(s.key);
  }
  EXPECT_FALSE(shelf.key(KeyPageUp));
  EXPECT_TRUE(shelf.key(KeySpace));
  EXPECT_TRUE(shelf.key(KeyEnter));
  EXPECT_EQ(shelf.log.menus, (std::vector<int>{2, 2}));

  shelf.control->focus(kShapeID);  // the frequency, reached by keys only
  for (step s : {step{KeyHome, 0},
                 {KeyRight, 10},
                 {KeyPageDown, 110},
                 {KeyUp, 100},
                 {KeyPageUp, 0},
                 {KeyLeft, 0},
                 {KeyEnd, 1000}}) {
    EXPECT_TRUE(shelf.key(s.key));
    EXPECT_EQ(shelf.control->values()[kShapeID], s.value) << int(s.key);
  }
  EXPECT_EQ(shelf.plain(kShapeID), 20000);
  EXPECT_FALSE(shelf.key(KeySpace));

  rig fir(2);
  fir.control->focus(kShapeID);
  EXPECT_TRUE(fir.key(KeyEnd));
  EXPECT_EQ(fir.plain(kShapeID), 15);
  EXPECT_TRUE(fir.key(KeySpace));
  EXPECT_EQ(fir.log.menus, (std::vector<int>{4}));
}

TEST(EditorMenus, ClicksOpenTheListsOfTheLayout) {
  rig shelf(0);
  shelf.press(80, 40);
  EXPECT_EQ(shelf.log.menus, (std::vector<int>{2}));
  EXPECT_EQ(shelf.control->panel().focus, int(kDitherTypeID));
  EXPECT_EQ(shelf.log.focusRequests, 1);
  shelf.press(120, 70);    // no noise-shaper list in this layout
  shelf.press(80, 40, 3);  // only the left button opens a list
  EXPECT_EQ(shelf.log.menus, (std::vector<int>{2}));
  shelf.control->edit(kDitherTypeID, editMode::set, 0);  // the view feeds the choice back
  EXPECT_EQ(shelf.params->take(), gesture(kDitherTypeID, 0));

  rig fir(2);
  fir.window = {502, 170};
  fir.press(240, 130);  // logical (120, 65)
  EXPECT_EQ(fir.log.menus, (std::vector<int>{4}));
}

// The panel shows the nearest frequency position and the rounded depth, but the parameters keep
// the host's values: an edit sent at opening would move them (14000 Hz to 14018.96 Hz) and mark
// the host's session changed.
TEST(EditorOpen, SendsNothingAndShowsTheNearestPositions) {
  struct row {
    const char* what;
    int edition;
    int program;       // applied before the editor opens
    double depthNorm;  // set before, or -1
    double shownDepth;
    const char* text;
  } rows[] = {
      {"shelf defaults: 14000 Hz between two positions", 0, 0, -1, 16, "16"},
      {"a depth between steps", 2, 0, 0.5, 17, "17"},
      {"an empty program slot", 1, 1, -1, 0, "0"},
  };
  for (const row& c : rows) {
    rig r(c.edition);
    r.proc.ApplyFactoryProgram(c.program);
    if (c.depthNorm >= 0) r.proc.Control(kDepthID).SetNormalized(c.depthNorm);
    const std::array<double, kControlCount> before = {
        r.normalized(0), r.normalized(1), r.normalized(2), r.normalized(3), r.normalized(4)};
    r.control->refresh();
    r.control->open();
    r.ticks(3);
    EXPECT_TRUE(r.params->take().empty()) << c.what;
    for (uint32_t id = 0; id < kControlCount; ++id) {
      EXPECT_EQ(r.normalized(id), before[id]) << c.what << ", id " << id;
    }
    EXPECT_EQ(r.control->values()[kDepthID], c.shownDepth) << c.what;
    EXPECT_EQ(r.control->panel().depth, c.text) << c.what;
    if (c.edition != 2) {
      EXPECT_EQ(r.control->values()[kShapeID], r.proc.HasFrequency()->GetNormalized() != 0
                                                   ? frequencyPosition(r.proc.ShelfFrequency())
                                                   : 0)
          << c.what;
    }
  }
  rig r(0);
  r.control->open();
  EXPECT_DOUBLE_EQ(r.plain(kShapeID), 14000);
  EXPECT_EQ(r.control->values()[kShapeID], 923);
}

// "Preset 1" carries no bit depth and no frequency: the panel shows 0 for both. An edit there is
// sent even when it leaves the parameter where it is (1 bit, 200 Hz), and the control shows its
// value again.
TEST(EditorPresence, AnEditInAnEmptyProgramSlotIsSentAndShown) {
  {
    rig r(0);
    r.proc.ApplyFactoryProgram(1);
    r.control->refresh();
    EXPECT_EQ(r.control->panel().depth, "0");
    r.press(135, 8);  // the upper spin button: 0 + 1 is the parameter's 1 bit
    EXPECT_EQ(r.params->take(), gesture(kDepthID, 0));
    EXPECT_EQ(r.proc.HasDepth().GetNormalized(), 1);
    EXPECT_EQ(r.control->panel().depth, "1");
    r.release(135, 8);
    r.press(135, 8);
    EXPECT_EQ(r.params->take(), gesture(kDepthID, depthNorm(2)));
    EXPECT_EQ(r.control->panel().depth, "2");
    r.release(135, 8);
  }
  {
    rig r(1);
    r.proc.ApplyFactoryProgram(2);
    r.control->refresh();
    ASSERT_EQ(r.proc.ShelfFrequency(), 0);  // no corner at all
    r.control->focus(kShapeID);
    EXPECT_TRUE(r.key(KeyHome));  // position 0: the parameter's 200 Hz
    EXPECT_EQ(r.params->take(), gesture(kShapeID, 0));
    EXPECT_EQ(r.proc.HasFrequency()->GetNormalized(), 1);
    EXPECT_EQ(r.proc.ShelfFrequency(), 200);
    EXPECT_TRUE(r.key(KeyHome));  // now it is no change
    EXPECT_TRUE(r.params->take().empty());
  }
}

TEST(EditorFailures, RefusedBeginAndRemovalDuringAnEdit) {
  rig r(0);
  r.params->refuseBegin = true;
  r.control->edit(kDitherTypeID, editMode::set, 0);
  EXPECT_TRUE(r.params->take().empty());
  EXPECT_EQ(r.control->editing(), -1);
  EXPECT_EQ(r.plain(kDitherTypeID), 2);

  // The host removes the editor from inside its begin-edit callback: nothing more is sent until
  // the view closes the gesture.
  r.params->refuseBegin = false;
  r.params->onCall = [&r](char kind, uint32_t) {
    if (kind == 'b') r.control->deactivate();
  };
  r.press(222, 41);
  r.move(222, 0);
  EXPECT_EQ(r.params->take(), (std::vector<editCall>{{'b', kAmplitudeID, 0}}));
  r.move(222, 20);
  r.control->blur();
  r.key(KeyTab);
  EXPECT_FALSE(r.control->OnWheel(1));
  r.control->tick(r.now + 1s);
  EXPECT_TRUE(r.params->take().empty());
  r.control->finishEdit();
  EXPECT_EQ(r.params->take(), (std::vector<editCall>{{'e', kAmplitudeID, 0}}));
}

TEST(EditorPointer, ScaledAndSizelessWindows) {
  rig r(0);
  r.window = {964, 224};  // scale 4
  r.press(4 * 200, 4 * 10);
  EXPECT_EQ(r.control->panel().focus, int(kLimitID));
  EXPECT_EQ(r.control->hover().x, 200);
  r.release(4 * 200, 4 * 10);
  r.window = {0, -5};  // taken at the logical size
  r.press(80, 40);
  EXPECT_EQ(r.control->hover().x, 80);
  EXPECT_EQ(r.log.menus, (std::vector<int>{2}));
  r.window = {1, 1};
  r.control->pointerHover(r.at(-2147483647 - 1, 2147483647));
  EXPECT_LT(r.control->hover().x, 0);
  EXPECT_FALSE(r.control->OnWheel(1));
}

// The audio thread processes and takes automation while the model drags, types, steps and reads
// the values back; the thread sanitizer build runs this too.
TEST(EditorConcurrency, ProcessingWhileTheModelEdits) {
  rig r(0);
  ASSERT_FALSE(r.proc.Initialize(48000, 256));
  std::atomic<bool> done{false};
  std::thread audio([&r, &done] {
    std::vector<float> in(256, 0.25f), out(256);
    tessel::process::Context context(256, 16, r.proc.GetParameters());
    context.Input.Reserve(2);
    context.Output.Reserve(2);
    context.Input.Append(in);
    context.Input.Append(in);
    context.Output.Append(out);
    context.Output.Append(out);
    for (int block = 0; !done.load() || block < 50; ++block) {
      r.proc.AutomationParameterChanged(kDepthID, 0.5);
      r.proc.ProcessAudio(context);
    }
  });
  for (int round = 0; round < 200; ++round) {
    r.press(222, 41);
    r.move(222, 41 - round % 30);
    r.release(222, 41 - round % 30);
    r.key(KeyTab);
    r.type("12");
    r.press(135, round % 2 ? 8 : 20);
    r.ticks(15);
    r.release(135, 8);
    r.control->blur();
    if (round % 50 == 0) r.proc.ApplyFactoryProgram(round / 50 % 3);
  }
  done.store(true);
  audio.join();
  EXPECT_EQ(r.control->editing(), -1);
  EXPECT_EQ(r.params->open, -1);
}

}  // namespace
}  // namespace quillon

// The stub backend that callers of Window test against without a server.
#include "native/stub.h"

#include <gtest/gtest.h>

namespace tessel::native {
namespace {

// An event with its kind set and the other fields at their defaults.
Event kind(EventKind k) {
  Event e;
  e.Kind = k;
  return e;
}

// Four events are queued. The first pump is limited to one and delivers the paint; the second
// delivers the move and the destroyed event, whose handler closes the window. That event still
// counts, giving 2, and the last move is dropped.
TEST(Stub, PumpDeliversQueuedEventsAndStopsWhenTheHandlerCloses) {
  auto state = std::make_shared<StubState>();
  std::vector<EventKind> got;
  Options o;
  o.Size = {241, 56};
  o.Handler = [&](Window& w, Event e) {
    got.push_back(e.Kind);
    if (e.Kind == EventDestroyed) w.Close();
    return true;
  };
  auto w = OpenStub(o, state);
  // The test and the window share the state, so it can be filled after opening and read after
  // closing.
  state->queued = {kind(EventPaint), kind(EventMove), kind(EventDestroyed), kind(EventMove)};
  EXPECT_EQ(w->Pump(1), 1);
  EXPECT_EQ(w->Pump(10), 2);
  EXPECT_EQ(got, (std::vector<EventKind>{EventPaint, EventMove, EventDestroyed}));
  EXPECT_TRUE(state->closed);
  EXPECT_EQ(w->Pump(10), 0);
  EXPECT_FALSE(w->Alive());
}

TEST(Stub, RecordsWhatTheCallerAsked) {
  auto state = std::make_shared<StubState>();
  Options o;
  o.Size = {4, 2};
  auto w = OpenStub(o, state);
  EXPECT_EQ(w->GetSize(), (Size{4, 2}));
  // Eight pixels of four bytes, so the stride passed below is 4 * 4 = 16.
  std::vector<uint8_t> px(4 * 2 * 4, 7);
  w->Present({px.data(), 4, 2, 16});
  EXPECT_FALSE(w->PresentRect({px.data(), 4, 2, 16}, {{0, 1}, {4, 2}}));
  // Present and PresentRect both count; lastRect and lastFrame describe the latest one.
  EXPECT_EQ(state->presents, 2);
  EXPECT_EQ(state->lastRect, (Rect{{0, 1}, {4, 2}}));
  EXPECT_EQ(state->lastFrame, px);
  w->SetInput(3);
  w->Focus();
  EXPECT_EQ(state->input, 3);
  EXPECT_EQ(state->focusRequests, 1);
  EXPECT_TRUE(w->Capture());
  w->ReleaseCapture();
  EXPECT_FALSE(state->captured);
  // A zero width is refused with an error; the valid resize after it updates the recorded size.
  EXPECT_TRUE(Is(w->Resize({0, 1}), ErrInvalidSize));
  EXPECT_FALSE(w->Resize({8, 4}));
  EXPECT_EQ(state->size, (Size{8, 4}));
  EXPECT_FALSE(w->SetClipboardText("5"));
  EXPECT_EQ(state->clipboard, "5");
  EXPECT_TRUE(Is(w->SetClipboardText(""), ErrClipboardText));
  // Clearing the flag plays the loss of the parent, which presenting reports as ErrParentGone
  // rather than ErrClosed.
  state->alive = false;
  EXPECT_TRUE(Is(w->PresentRect({px.data(), 4, 2, 16}, {}), ErrParentGone));
}

TEST(Stub, PopupEventsArriveThroughTheOwnerAndCloseWithIt) {
  auto state = std::make_shared<StubState>();
  Options o;
  o.Size = {10, 10};
  auto w = OpenStub(o, state);
  std::vector<EventKind> popupGot;
  PopupOptions po;
  po.Size = {20, 30};
  po.Handler = [&](Window&, Event e) {
    popupGot.push_back(e.Kind);
    return true;
  };
  auto p = w->OpenPopup(po);
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(state->popups.size(), 1u);
  EXPECT_EQ(p.value->Owner(), w);
  // The popup has its own state and queue, separate from the owner's. Its own Pump returns 0 and
  // leaves the event there for the owner's Pump.
  auto ps = StubStateOf(*p.value);
  ps->queued = {kind(EventButtonDown)};
  EXPECT_EQ(p.value->Pump(10), 0);
  EXPECT_EQ(w->Pump(10), 1);
  EXPECT_EQ(popupGot, (std::vector<EventKind>{EventButtonDown}));
  w->Close();
  EXPECT_TRUE(p.value->Closed());
  // Closing the owner also empties its list of popups.
  EXPECT_TRUE(state->popups.empty());
}

TEST(Stub, PasteAnswersOnceWhenTheTestProvidesText) {
  auto state = std::make_shared<StubState>();
  std::vector<Event> got;
  Options o;
  o.Size = {10, 10};
  o.Handler = [&](Window&, Event e) {
    got.push_back(e);
    return true;
  };
  auto w = OpenStub(o, state);
  // The request stays pending until clipboardAnswer is set. The next pump then delivers one paste
  // event, and the one after it delivers nothing although the answer is still set.
  w->RequestClipboardText();
  EXPECT_EQ(w->Pump(10), 0);  // no owner answer yet
  state->clipboardAnswer = "12";
  EXPECT_EQ(w->Pump(10), 1);
  EXPECT_EQ(w->Pump(10), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, EventPaste);
  EXPECT_TRUE(got[0].Ok);
  EXPECT_EQ(got[0].Text, "12");
}

}  // namespace
}  // namespace tessel::native

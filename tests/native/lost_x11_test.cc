// The X server going away under an open window: the window turns not alive, every later call
// reports an error, and the process survives (no SIGPIPE, no crash).
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "child_fixture.h"

namespace tessel::native {
namespace {

struct FirstCall {
  const char* name;
  std::function<void(Window&, const TestFrame&)> call;
};

class NativeLostTest : public NativeChildTest, public ::testing::WithParamInterface<FirstCall> {};

TEST_P(NativeLostTest, KilledServerLeavesAClosedStateNotACrash) {
  // Whatever the host did with SIGPIPE, a write to the dead socket must not end the process.
  signal(SIGPIPE, SIG_DFL);
  Options o;
  o.Input = 3;
  o.Size = {400, 300};
  OpenChild(o);
  TestFrame f(400, 300, 2);
  win_->Present(f.image());
  PopupOptions po;
  po.Size = {50, 50};
  auto popup = win_->OpenPopup(po);
  ASSERT_TRUE(popup.ok());
  ASSERT_FALSE(win_->SetClipboardText("x"));
  ASSERT_TRUE(win_->Alive());
  Settle();

  server_->Kill();
  GetParam().call(*win_, f);

  EXPECT_FALSE(win_->Alive());
  EXPECT_EQ(win_->Pump(10), 0);
  EXPECT_TRUE(Is(win_->PresentRect(f.image(), Bounds(f.image())), ErrConnectionLost));
  EXPECT_TRUE(Is(win_->Resize({10, 10}), ErrConnectionLost));
  EXPECT_TRUE(Is(win_->SetClipboardText("y"), ErrConnectionLost));
  EXPECT_TRUE(Is(win_->OpenPopup(po).err, ErrConnectionLost));
  EXPECT_FALSE(win_->Capture());
  win_->ReleaseCapture();
  win_->Focus();
  win_->SetInput(0);
  EXPECT_EQ(win_->GetModifiers(), 0);
  events_.clear();
  win_->RequestClipboardText();  // answered at once: there is nobody to ask
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].Kind, EventPaste);
  EXPECT_FALSE(events_[0].Ok);
  EXPECT_FALSE(popup.value->Alive());
  EXPECT_TRUE(Is(popup.value->PresentRect(TestFrame(50, 50).image(), {}), ErrConnectionLost));
  win_->Close();
  EXPECT_TRUE(popup.value->Closed());
  EXPECT_FALSE(win_->Alive());
}

INSTANTIATE_TEST_SUITE_P(
    FirstCallAfterTheServerDied, NativeLostTest,
    ::testing::Values(
        FirstCall{"Present", [](Window& w, const TestFrame& f) { w.Present(f.image()); }},
        FirstCall{"Pump", [](Window& w, const TestFrame&) { (void)w.Pump(10); }},
        FirstCall{"Alive", [](Window& w, const TestFrame&) { (void)w.Alive(); }},
        FirstCall{"Paste", [](Window& w, const TestFrame&) { w.RequestClipboardText(); }},
        FirstCall{"Focus", [](Window& w, const TestFrame&) { w.Focus(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeChildTest, ClosingAfterTheServerDiedIsQuiet) {
  signal(SIGPIPE, SIG_DFL);
  OpenChild();
  server_->Kill();
  win_->Close();
  EXPECT_FALSE(win_->Alive());
}

}  // namespace
}  // namespace tessel::native

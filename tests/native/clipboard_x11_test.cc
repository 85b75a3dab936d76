// The CLIPBOARD in both directions against a second client: the targets we serve, the Latin-1
// rule, pastes with the STRING fallback, exactly one paste event per request, the size limit.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <optional>
#include <string>

#include "child_fixture.h"

namespace tessel::native {
namespace {

using testx11::Property;
using testx11::WaitUntil;

// The literal is split because a hex escape takes in every hex digit after it: "\xAC5" would read
// as a single escape too large for a char.
const std::string kEuro5 =
    "\xE2\x82\xAC"
    "5";  // "€5"

// Our window and the other client take turns in one thread, so a wait has to run the answering
// side inside its own loop: Pump for our window, Serve for clip_. A loop that only polls would run
// into its timeout.
class NativeClipboardTest : public ChildTestOf<testx11::ClipboardTest> {
 protected:
  void SetUp() override {
    ChildTestOf::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so without this
    // check OpenChild would still run on a half-built fixture.
    if (IsSkipped() || HasFatalFailure()) return;
    OpenChild();
    Settle();
  }
  // The other client asks for target and waits for the answer while our window is pumped:
  // the property, or nullopt when the conversion was refused.
  std::optional<Property> Ask(const std::string& target) {
    clip_->Request(target);
    // Two levels of optional keep two outcomes apart: the outer one is empty while no answer has
    // come, the inner one is empty when the answer is a refusal.
    std::optional<std::optional<Property>> answer;
    EXPECT_TRUE(WaitUntil([&] {
      win_->Pump(16);
      answer = clip_->TakeAnswer();
      return answer.has_value();
    })) << "no answer for "
        << target;
    // A timeout also returns nullopt, but the EXPECT above has failed by then, so it cannot pass
    // for a refusal.
    return answer ? *answer : std::nullopt;
  }
  // Asks for the clipboard and pumps both sides until the paste event arrives.
  std::optional<Event> Paste() {
    win_->RequestClipboardText();
    std::optional<Event> paste;
    WaitUntil([&] {
      clip_->Serve();
      win_->Pump(16);
      // events_ keeps earlier pastes and front() is the oldest, so a test that pastes twice must
      // clear events_ in between.
      auto got = Of(EventPaste);
      if (!got.empty()) paste = got.front();
      return paste.has_value();
    });
    // Empty after a timeout. The wait's result is not checked here, so callers assert on the
    // returned value.
    return paste;
  }
  // A SelectionRequest sent straight to our window, as if we still owned the selection.
  void SendRequest(const std::string& target) {
    xcb_selection_request_event_t req;
    std::memset(&req, 0, sizeof req);
    req.response_type = XCB_SELECTION_REQUEST;
    req.owner = child();
    req.requestor = clip_->window();
    req.selection = other_->Atom("CLIPBOARD");
    req.target = other_->Atom(target);
    req.property = other_->Atom("TEST_PASTE");
    xcb_send_event(other_->conn(), 0, child(), 0, reinterpret_cast<const char*>(&req));
    // The request travels on the other client's connection. The round trip makes sure the server
    // has handled it before our window is pumped.
    other_->Sync();
  }
};

TEST_F(NativeClipboardTest, ServesTargetsUtf8AndLatin1String) {
  // SetClipboardText returns an Error that tests false on success, hence ASSERT_FALSE.
  ASSERT_FALSE(win_->SetClipboardText(kEuro5));
  EXPECT_EQ(other_->SelectionOwner(other_->Atom("CLIPBOARD")), child());

  auto targets = Ask("TARGETS");
  ASSERT_TRUE(targets);
  EXPECT_EQ(targets->type, XCB_ATOM_ATOM);
  EXPECT_EQ(targets->format, 32);
  EXPECT_EQ(targets->Values32(),
            (std::vector<uint32_t>{other_->Atom("TARGETS"), other_->Atom("UTF8_STRING"),
                                   XCB_ATOM_STRING}));
  auto utf8 = Ask("UTF8_STRING");
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->type, other_->Atom("UTF8_STRING"));
  EXPECT_EQ(utf8->format, 8);
  EXPECT_EQ(utf8->Text(), kEuro5);
  auto latin = Ask("STRING");
  ASSERT_TRUE(latin);
  EXPECT_EQ(latin->type, XCB_ATOM_STRING);
  EXPECT_EQ(latin->Text(), "?5");
  // A target missing from the TARGETS list is refused with an answer, not left without one.
  EXPECT_FALSE(Ask("text/html"));

  // Setting a text while already owning the selection replaces what is served.
  ASSERT_FALSE(win_->SetClipboardText("caf\xC3\xA9"));
  auto cafe = Ask("STRING");
  ASSERT_TRUE(cafe);
  EXPECT_EQ(cafe->Text(), "caf\xE9");
}

TEST_F(NativeClipboardTest, LosingTheSelectionStopsServing) {
  ASSERT_FALSE(win_->SetClipboardText("mine"));
  // The same direct request is answered first while we own the selection, so the refusal below can
  // only come from losing it.
  SendRequest("UTF8_STRING");
  std::optional<std::optional<Property>> answer;
  ASSERT_TRUE(WaitUntil([&] {
    win_->Pump(16);
    // Each poll overwrites answer, so the "mine" of the first wait cannot satisfy the second one.
    return (answer = clip_->TakeAnswer()).has_value();
  }));
  ASSERT_TRUE(*answer);
  EXPECT_EQ((*answer)->Text(), "mine");

  ASSERT_TRUE(clip_->Own({{"UTF8_STRING", "theirs"}}));
  win_->Pump(16);  // takes the SelectionClear
  // An ordinary conversion would now go to the new owner; only a request sent directly still
  // reaches our window.
  SendRequest("UTF8_STRING");
  ASSERT_TRUE(WaitUntil([&] {
    win_->Pump(16);
    return (answer = clip_->TakeAnswer()).has_value();
  }));
  EXPECT_FALSE(*answer);
}

TEST_F(NativeClipboardTest, TextLimits) {
  EXPECT_TRUE(Is(win_->SetClipboardText(""), ErrClipboardText));
  Error tooLong = win_->SetClipboardText(std::string(65537, 'x'));
  EXPECT_TRUE(Is(tooLong, ErrClipboardText));
  EXPECT_EQ(tooLong.Text(), "native: clipboard text empty or too long");
  // The limit is inclusive: 65536 bytes are accepted and served whole, 65537 are refused.
  const std::string longest(65536, 'y');
  ASSERT_FALSE(win_->SetClipboardText(longest));
  auto got = Ask("UTF8_STRING");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Text(), longest);
}

TEST_F(NativeClipboardTest, PastesFromAnOwnerThatOffersOnlyString) {
  ASSERT_TRUE(clip_->Own({{"STRING", "caf\xE9"}}));
  auto paste = Paste();
  ASSERT_TRUE(paste);
  EXPECT_TRUE(paste->Ok);
  EXPECT_EQ(paste->Text, "caf\xC3\xA9");
  // STRING is asked for only after UTF8_STRING was refused, and its Latin-1 byte E9 arrives as the
  // UTF-8 pair C3 A9.
  EXPECT_EQ(clip_->Asked(), (std::vector<std::string>{"UTF8_STRING", "STRING"}));
  // Exactly one event, and the request's window is gone.
  for (int i = 0; i < 5; i++) win_->Pump(16);
  EXPECT_EQ(Of(EventPaste).size(), 1u);
  EXPECT_TRUE(x_->Children(child()).empty());
}

TEST_F(NativeClipboardTest, PasteResults) {
  struct Case {
    // A failed paste still gives an event, with Ok false and no text. An oversized text is not cut
    // to the limit: 65537 bytes give an empty Text.
    const char* name;
    std::map<std::string, std::string> offers;  // empty: nobody owns the clipboard
    bool ok;
    std::string text;
  } cases[] = {
      {"utf8", {{"UTF8_STRING", kEuro5}, {"STRING", "?5"}}, true, kEuro5},
      {"no owner", {}, false, ""},
      {"owner refuses both", {{"text/plain", "x"}}, false, ""},
      {"larger than 64 KiB", {{"UTF8_STRING", std::string(65537, 'z')}}, false, ""},
      {"exactly 64 KiB", {{"UTF8_STRING", std::string(65536, 'z')}}, true, std::string(65536, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    if (c.offers.empty()) {
      // Removes the owner an earlier case left behind. The Sync matters because our window asks on
      // another connection and could otherwise still find the old owner.
      xcb_set_selection_owner(other_->conn(), XCB_NONE, other_->Atom("CLIPBOARD"),
                              XCB_CURRENT_TIME);
      other_->Sync();
    } else {
      ASSERT_TRUE(clip_->Own(c.offers));
    }
    auto paste = Paste();
    ASSERT_TRUE(paste);
    EXPECT_EQ(paste->Ok, c.ok);
    EXPECT_EQ(paste->Text, c.text);
    win_->Pump(16);
    EXPECT_EQ(Of(EventPaste).size(), 1u);
  }
}

TEST_F(NativeClipboardTest, ANewRequestReplacesAnUnansweredOne) {
  ASSERT_TRUE(clip_->Own({{"UTF8_STRING", "late"}}));
  win_->RequestClipboardText();
  win_->Pump(16);
  win_->RequestClipboardText();  // the first is never answered before this
  ASSERT_TRUE(WaitUntil([&] {
    clip_->Serve();
    win_->Pump(16);
    return !Of(EventPaste).empty();
  }));
  // The owner saw both requests, yet only one event may come of them. The extra rounds below give
  // a second answer the chance to show up.
  EXPECT_EQ(clip_->Asked().size(), 2u);
  EXPECT_EQ(Of(EventPaste).front().Text, "late");
  for (int i = 0; i < 5; i++) {
    clip_->Serve();
    win_->Pump(16);
  }
  EXPECT_EQ(Of(EventPaste).size(), 1u);
}

TEST_F(NativeClipboardTest, CopyAndPasteWithinTheWindow) {
  ASSERT_FALSE(win_->SetClipboardText(kEuro5));
  // Our window is owner and requester at once, so the Pump calls in Paste must both serve the
  // request and take its answer.
  auto paste = Paste();
  ASSERT_TRUE(paste);
  EXPECT_TRUE(paste->Ok);
  EXPECT_EQ(paste->Text, kEuro5);
}

}  // namespace
}  // namespace tessel::native

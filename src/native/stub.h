// A backend without a window system, for testing callers of Window as unit tests: the test
// queues the events that Pump delivers and reads back what the caller asked of the window.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/native.h"

namespace tessel::native {

// What a stub window was asked to do, and what it will answer. Shared by the test and the
// stub backend; the stub never outlives the state it was given.
struct StubState {
  // Delivered in order by Pump, at most limit per call.
  std::deque<Event> queued;
  // Cleared by the test to make Alive false and drawing fail with ErrParentGone.
  bool alive = true;
  // Answers to the backend operations.
  bool captureResult = true;
  Error popupError;  // when set, OpenPopup fails with it
  // The answer RequestClipboardText delivers as EventPaste during the next Pump; without one
  // the request stays pending, like an owner that never answers.
  std::optional<std::string> clipboardAnswer;

  // What the caller did.
  Size size;
  InputMask input = 0;
  int focusRequests = 0;
  bool captured = false;
  int presents = 0;
  Rect lastRect;
  std::vector<uint8_t> lastFrame;  // the last presented image, RGBA rows without padding
  std::string clipboard;           // text given by SetClipboardText
  int clipboardRequests = 0;
  std::vector<std::shared_ptr<Window>> popups;  // open popups, oldest first
  std::vector<PopupOptions> popupOptions;       // of every popup opened
  bool closed = false;
};

// A window on the stub backend. A popup's events are queued on the popup's own state,
// reachable as state->popups[i] through StubStateOf.
std::shared_ptr<Window> OpenStub(Options options, std::shared_ptr<StubState> state);

// The state of a window made by OpenStub or by a stub window's OpenPopup; null otherwise.
std::shared_ptr<StubState> StubStateOf(Window& w);

}  // namespace tessel::native

// ditherX11: attachment, the timer's tick, pointer and key input, repaints, menus and clipboard.
#include "quillon/editor_x11.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/check.h"
#include "base/format.h"
#include "base/utf8.h"
#include "quillon/editor_captions.h"
#include "quillon/editor_paint.h"

namespace quillon {

using tessel::Error;
using tessel::plugin::EditorKey;
using tessel::plugin::EditorPlatform;
using tessel::plugin::EditorSize;

namespace {

constexpr std::string_view kWindowName = "Quillon Editor";

// A list's menu is at least as wide as the list.
struct listMenu {
  std::string_view title;
  // In unscaled layout pixels; openMenu scales it to the window's size when it needs a position
  // there.
  panelRect list;
};
constexpr listMenu kDitherMenu{"Dither Type", pdfBounds};
constexpr listMenu kShaperMenu{"Noiseshaper Type", shapingBounds};

tessel::native::Size panelSize(EditorSize s) {
  return {s.Width, s.Height};
}

// Sets a flag for the length of a scope.
class flagScope {
 public:
  // Keeps the value found, so a nested scope hands back true to the outer one instead of clearing
  // the flag early.
  explicit flagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~flagScope() { flag_ = old_; }
  flagScope(const flagScope&) = delete;
  flagScope& operator=(const flagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

// With Control held: C and X, or the control characters a host may send for them (ETX, CAN).
bool isCopyKey(char32_t r) {
  // Cut keys count as copy keys too: clipboardKey copies for both and then asks isCutKey whether
  // to delete the selection.
  return r == 3 || r == 24 || r == 'c' || r == 'C' || r == 'x' || r == 'X';
}
bool isCutKey(char32_t r) {
  return r == 24 || r == 'x' || r == 'X';
}
// V, or SYN.
bool isPasteKey(char32_t r) {
  return r == 22 || r == 'v' || r == 'V';
}

}  // namespace

// size_ is the size in force and target_ the one asked for. They start equal, so attaching
// requests a resize only if SetScaleFactor moved target_ first.
ditherX11::ditherX11(processor& proc, tessel::plugin::EditorContext context)
    : processor_(&proc),
      context_(std::move(context)),
      base_(panelSizeOf(proc.Edition())),
      size_(base_),
      target_(base_) {}

ditherX11::~ditherX11() {
  Remove();
}

std::unique_ptr<ditherX11> newDitherX11(processor& proc,
                                        const tessel::plugin::EditorContext& context) {
  return std::make_unique<ditherX11>(proc, context);
}

bool ditherX11::SupportsPlatform(EditorPlatform type) {
  return type == tessel::PlatformX11;
}

Error ditherX11::Attach(EditorPlatform type, uintptr_t parent) {
  TESSEL_CHECK_UI_THREAD("ditherX11::Attach");
  if (type != tessel::PlatformX11 || parent == 0 || window_) {
    return errInvalidAttachment;
  }
  // The window opens at the size in force; a scale set while detached is requested from the host
  // later, in attachOpened.
  tessel::Result<std::unique_ptr<tessel::panel::Window>> opened =
      tessel::panel::OpenX11(parent, panelSize(size_), kWindowName);
  if (opened.err) return tessel::Errorf("%w: %w", Error(errOpenEditor), opened.err);
  window_ = std::move(opened.value);
  // This number identifies the attachment. Remove raises the counter again, so after any call that
  // may reach the host, current(attachment) tells whether the same window is still open.
  const uint64_t attachment = ++attachment_;
  try {
    return attachOpened(attachment);
  } catch (...) {
    // Nothing of a half-made attachment stays: the bridge reports the failure.
    if (current(attachment)) Remove();
    throw;
  }
}

// Builds the font and the model before the timer starts, because a tick uses control_ without a
// null check. Each host call here may come back into Remove, hence the repeated current() tests.
Error ditherX11::attachOpened(uint64_t attachment) {
  menu_ = -1;
  font_ = openCaptionFont();

  ditherHooks hooks;
  hooks.draw = [this] { draw(); };
  hooks.focus = [this] {
    if (window_) window_->Focus();
  };
  hooks.capture = [this] { return window_ && window_->Capture(); };
  hooks.release = [this] {
    if (window_) window_->EndCapture();
  };
  hooks.menu = [this](int id) { openMenu(id); };
  hooks.spinEditText = true;
  control_ = newDitherControl(std::make_shared<processorBinding>(*processor_, context_.Parameters),
                              std::move(hooks));
  window_->WatchInput();

  tessel::Result<tessel::plugin::EditorTimerStop> timer =
      context_.StartTimer(kEditorTick, [this, attachment] { tick(attachment); });
  // Removed while the timer was being registered: stop_ was not set yet, so Remove could not stop
  // this timer and it has to be stopped here.
  if (!current(attachment)) {
    if (timer.value) timer.value();
    return errRemovedDuringTimer;
  }
  if (timer.err) {
    Remove();
    return timer.err;
  }
  stop_ = std::move(timer.value);
  if (target_ != size_) {
    const EditorSize wanted = target_;
    // RequestResize returns an error, so true means refusal. The host may also have called Resize
    // or SetScaleFactor meanwhile; target_ is put back only if it is still the size requested
    // here.
    if (context_.RequestResize(wanted) && current(attachment) && target_ == wanted) {
      target_ = size_;  // the host keeps the unscaled panel
    }
  }
  if (current(attachment)) control_->open();
  if (current(attachment) && window_->Alive()) return {};
  if (current(attachment)) Remove();
  return errRemovedDuringAttach;
}

void ditherX11::Remove() {
  TESSEL_CHECK_UI_THREAD("ditherX11::Remove");
  if (!window_) return;
  // From here on current() fails for the old attachment, and with window_ moved out a nested
  // Remove returns at its first test. The members are emptied before any call that could lead back
  // into this object.
  ++attachment_;
  std::unique_ptr<tessel::panel::Window> window = std::move(window_);
  tessel::plugin::EditorTimerStop stop = std::move(stop_);
  stop_ = nullptr;
  pixels_.clear();
  std::unique_ptr<ditherControl> control = std::move(control_);
  pasting_ = false;
  paste_ = {};
  menus_ = {};
  menu_ = -1;
  if (control) control->deactivate();
  window->Close();
  window.reset();
  font_.reset();
  if (control) {
    // Runs with control_ already null, so a host that calls back into the editor finds it
    // detached. The model then goes to retired_, which a later tick empties.
    control->finishEdit();
    retired_.push_back(std::move(control));
  }
  if (stop) stop();
}

Error ditherX11::Resize(EditorSize size) {
  TESSEL_CHECK_UI_THREAD("ditherX11::Resize");
  // The host has to answer with exactly the size in target_; SetScaleFactor therefore sets target_
  // before it sends its request.
  if (size != target_) return errFixedSize;
  if (window_) {
    // The window goes first: if it fails, size_ and the last frame stay as they were.
    if (!window_->Resize(panelSize(size))) return errResizeEditor;
    closeMenu();
  }
  size_ = size;
  // draw compares panel states, not sizes, so without this an unchanged panel would keep its frame
  // of the old size.
  pixels_.clear();
  if (control_) control_->refresh();
  return {};
}

Error ditherX11::SetScaleFactor(float factor) {
  TESSEL_CHECK_UI_THREAD("ditherX11::SetScaleFactor");
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(factor >= 0.5f && factor <= 8.0f)) return errInvalidScale;
  const EditorSize previous = target_;
  // Each side is rounded to the nearest pixel, halves away from zero: a side of 301 at factor 1.5
  // is 451.5 and becomes 452.
  target_ = {static_cast<int32_t>(std::round(base_.Width * double(factor))),
             static_cast<int32_t>(std::round(base_.Height * double(factor)))};
  if (window_ && target_ != size_) {
    // A refusal restores the previous target, so Resize goes on accepting the size agreed before.
    // While detached no request is made and the new target waits for Attach.
    if (Error err = context_.RequestResize(target_)) {
      target_ = previous;
      return err;
    }
  }
  return {};
}

void ditherX11::closeMenu() {
  if (window_) window_->CloseMenu();
}

void ditherX11::OnFocus(bool focused) {
  TESSEL_CHECK_UI_THREAD("ditherX11::OnFocus");
  if (focused || !window_) return;
  closeMenu();
  menu_ = -1;
  if (control_) control_->blur();
}

bool ditherX11::OnWheel(float distance) {
  TESSEL_CHECK_UI_THREAD("ditherX11::OnWheel");
  return control_ && control_->OnWheel(distance);
}

bool ditherX11::OnKey(EditorKey key, bool down) {
  TESSEL_CHECK_UI_THREAD("ditherX11::OnKey");
  if (!control_) return false;
  // Only the host's Control reaches the clipboard (its Alternate acts as Control in the model).
  if ((key.Modifiers & tessel::plugin::EditorModifierControl) != 0 &&
      clipboardKey(hostKey(key), down)) {
    return true;
  }
  return control_ && control_->OnKey(key, down);
}

void ditherX11::tick(uint64_t attachment) {
  TESSEL_CHECK_UI_THREAD("ditherX11::tick");
  // A host may run its event loop inside a call made from a tick. The nested tick must stop before
  // retired_ is cleared, since a model there may still be running further up the stack.
  if (ticking_) return;
  flagScope running(ticking_);
  if (!current(attachment)) return;
  if (retired_.size() > 0) retired_.clear();
  tessel::panel::Window* window = window_.get();
  bool drained = false;
  {
    // Ends with this block, before control_->tick, so draws requested from that call are no longer
    // held back.
    flagScope hold(holdDraw_);
    for (int i = 0; i < kEventsPerTick; ++i) {
      // Handling an event can remove the editor and destroy the window behind the raw pointer, so
      // this is tested before each use of it.
      if (!current(attachment)) return;
      std::pair<tessel::panel::Event, bool> next = window->Next();
      if (!next.second) {
        drained = true;
        break;
      }
      if (next.first.Kind == tessel::panel::Closed) {
        Remove();
        return;
      }
      handle(next.first);
      // Once the field loses focus, a pending paste is spoiled for good: finishPaste refuses a
      // snapshot with focus -1, even if the focus has returned and text and caret look the same.
      if (pasting_ && control_ && control_->panel().focus != int(kDepthID)) paste_.focus = -1;
    }
  }
  if (!current(attachment)) return;
  // A lost X server sends nothing more: the window is found dead once its events ran out.
  if (drained && !window->Alive()) {
    // Tested only when the queue ran empty, so events still waiting after a full batch of 128 are
    // handled by later ticks before the window is given up.
    Remove();
    return;
  }
  control_->tick(ditherControl::clock::now());
}

void ditherX11::handle(const tessel::panel::Event& ev) {
  switch (ev.Kind) {
    case tessel::panel::Repaint:
      // An empty frame makes the next draw paint even though the panel state is the same.
      pixels_.clear();
      break;
    case tessel::panel::FocusLost:
      OnFocus(false);
      break;
    case tessel::panel::MenuChosen: {
      // Taken and reset before the edit, which may reach the host; a second choice without a newly
      // opened menu finds -1 and is ignored.
      const int id = menu_;
      menu_ = -1;
      if (id >= 0 && control_) control_->edit(id, editMode::set, double(ev.Item));
      break;
    }
    case tessel::panel::KeyPress: {
      if (!control_) break;
      const ditherKey k{ev.Key, static_cast<char32_t>(ev.KeyRune), ev.Keypad, ev.Mods};
      // A Control combination that clipboardKey does not take still goes to the model as an
      // ordinary key.
      if ((k.mods & tessel::panel::ModControl) == 0 || !clipboardKey(k, true)) {
        if (control_) control_->key(k, true);
      }
      break;
    }
    case tessel::panel::PasteText:
      finishPaste(ev);
      break;
    case tessel::panel::Press:
    case tessel::panel::Release:
    case tessel::panel::Motion:
    case tessel::panel::Enter:
    case tessel::panel::Leave:
    case tessel::panel::Wheel:
      pointer(ev);
      break;
    default:
      break;
  }
}

void ditherX11::pointer(const tessel::panel::Event& ev) {
  if (!control_) return;
  const ditherPointer p{size_, ev.Button, ev.Mods, ev.X, ev.Y};
  switch (ev.Kind) {
    case tessel::panel::Press:
      if (ev.Button == tessel::panel::ButtonLeft || ev.Button == tessel::panel::ButtonRight) {
        // pointerDown may call the menu hook, and openMenu reads this flag to choose between the
        // pointer's position and the list's lower edge.
        flagScope pressing(pointerPress_);
        control_->pointerDown(p);
      }
      break;
    case tessel::panel::Wheel:
      // The hover comes first so that the model knows the pointer's position before the wheel
      // turns; control_ is tested again because that call may have removed the editor.
      control_->pointerHover(p);
      if (control_) control_->OnWheel(static_cast<float>(ev.WheelY));
      break;
    case tessel::panel::Release:
      control_->pointerUp(p);
      break;
    case tessel::panel::Motion:
      control_->pointerMove(p);
      break;
    case tessel::panel::Enter:
      control_->pointerHover(p);
      break;
    case tessel::panel::Leave:
      control_->pointerLeave();
      break;
    default:
      break;
  }
}

void ditherX11::draw() {
  if (!control_ || holdDraw_) return;
  const ditherPanelState& state = control_->panel();
  // A frame that came out empty does not count as painted, so the next draw tries again.
  if (!pixels_.empty() && state == painted_) return;
  pixels_ = ditherPanel(size_, base_, state, captionPainter(font_.get()));
  painted_ = state;
  if (window_) window_->Draw(pixels_);
}

void ditherX11::openMenu(int id) {
  if (!window_ || !control_) return;
  // The menu event carries just an item, so handle needs this to know which parameter the choice
  // belongs to.
  menu_ = id;
  const bool shaper = id == int(kShapeID);
  const listMenu& m = shaper ? kShaperMenu : kDitherMenu;
  std::span<const std::string_view> texts =
      shaper ? std::span<const std::string_view>(noiseShaperTexts)
             : std::span<const std::string_view>(ditherTypeTexts);
  std::optional<tessel::panel::Menu>& menu = menus_[shaper ? 1 : 0];
  // Built on first use with this attachment's font and the unscaled list width, then reused until
  // Remove empties menus_.
  if (!menu) menu = makeMenu(font_.get(), m.list.right - m.list.left, texts);
  const std::vector<std::string> items(texts.begin(), texts.end());
  const double shown = control_->panel().values[shaper ? kShapeID : kDitherTypeID];
  // A press opens the menu at the pointer; a key opens it below its list, wherever the pointer is.
  std::optional<tessel::panel::Point> at;
  if (!pointerPress_) {
    const panelRect list =
        scaledRect(m.list, double(size_.Width) / base_.Width, double(size_.Height) / base_.Height);
    // With the window at twice the base size, a list whose bottom is at 50 gets its menu at 100.
    at = tessel::panel::Point{list.left, list.bottom};
  }
  window_->OpenMenu(m.title, menu->Width, static_cast<int>(shown), menu->RGB, items, 0, at);
}

bool ditherX11::clipboardKey(const ditherKey& key, bool down) {
  if (!control_ || !control_->active() || !window_ || control_->panel().focus != int(kDepthID)) {
    return false;
  }
  if (isCopyKey(key.rune)) {
    // The key's release is reported as handled too, so the model does not receive a release whose
    // press it was not given.
    if (!down) return true;
    const ditherPanelState& p = control_->panel();
    const size_t first = std::min(p.caret, p.anchor);
    // Clamped to the text: caret 5 and anchor 1 over "24" give 1 and 2, which copies "4". An empty
    // range leaves the clipboard alone but still consumes the key.
    const size_t last = std::min(std::max(p.caret, p.anchor), p.depth.size());
    if (first >= last) return true;
    const std::string selected = p.depth.substr(first, last - first);
    // The selection is deleted only after the copy succeeded, so a failed cut loses no text.
    if (window_->CopyToClipboard(selected) && isCutKey(key.rune) && control_) {
      control_->replaceDepth(first, last, "");
    }
    return true;
  }
  if (isPasteKey(key.rune)) {
    if (!down) return true;
    // The text arrives later as a PasteText event; this snapshot lets finishPaste see whether the
    // field changed in between.
    paste_ = control_->panel();
    pasting_ = true;
    window_->RequestPaste();
    return true;
  }
  return false;
}

void ditherX11::finishPaste(const tessel::panel::Event& ev) {
  const bool outstanding = pasting_;
  // The request is closed before any test, so a further PasteText without a new request is
  // dropped.
  const ditherPanelState snapshot = std::move(paste_);
  pasting_ = false;
  paste_ = {};
  if (!outstanding || !ev.HasText || !control_) return;
  const ditherPanelState& now = control_->panel();
  if (snapshot.focus != int(kDepthID) || now.focus != int(kDepthID) ||
      now.depth != snapshot.depth || now.caret != snapshot.caret || now.anchor != snapshot.anchor) {
    return;
  }
  std::string_view text = ev.Text;
  // Keeps what precedes the first NUL; without one, find gives npos and the whole text stays.
  text = text.substr(0, text.find('\0'));
  const size_t first = std::min(now.caret, now.anchor);
  const size_t last = std::max(now.caret, now.anchor);
  // Replaces the selection; with caret and anchor equal the range is empty and the text is
  // inserted there. Malformed UTF-8 is repaired before it reaches the field.
  control_->replaceDepth(first, last, tessel::utf8::MakeValid(text));
}

}  // namespace quillon

// ditherControl: pointer, wheel and key input turned into bit-depth text edits and parameter
// gestures.
#include "quillon/editor_control.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "quillon/editor_paint.h"
#include "quillon/format.h"

namespace quillon {
namespace {

namespace utf8 = tessel::utf8;
using tessel::plugin::EditorSize;
using namespace tessel::panel;
using namespace std::chrono_literals;

constexpr auto kSpinDelay = 400ms;
constexpr auto kSpinRepeat = 80ms;
// The most repeat steps one tick makes: the steps due since a tick 100 ms earlier (the slowest
// tick a host gives, an LV2 host idling at 10 Hz). A later tick, from a stalled host, drops the
// rest rather than running the depth away.
constexpr int kMaxSpinSteps = 2;
constexpr size_t kMaxDepthText = 65536;
constexpr size_t kMaxPlainDepthText = 5;  // without spinEditText: "32" and little more
constexpr int kMinDepth = 1;
constexpr int kMaxDepth = 32;
constexpr double kMaxPosition = 1000;

// The vertical drag distance in logical pixels that covers the dial.
constexpr double kDialTravel = 400;
// Characters of the bit-depth field: the first starts at x 101, each is 6 pixels wide.
constexpr int32_t kTextLeft = 101;
constexpr int32_t kCharWidth = 6;
// The spin buttons' upper half ends above this logical y.
constexpr int32_t kSpinSplit = 13;

bool isDigit(char32_t rune) {
  return rune >= '0' && rune <= '9';
}

}  // namespace

ditherControl::ditherControl(std::shared_ptr<ditherBinding> binding, ditherHooks hooks)
    : binding_(std::move(binding)),
      edition_(binding_->Edition()),
      base_(panelSizeOf(edition_)),
      hooks_(std::move(hooks)),
      now_([] { return clock::now(); }) {
  values_ = binding_->Values();
  panel_.values = values_;
  resetDepth();
}

std::unique_ptr<ditherControl> newDitherControl(std::shared_ptr<ditherBinding> binding,
                                                ditherHooks hooks) {
  return std::make_unique<ditherControl>(std::move(binding), std::move(hooks));
}

// The panel shows the nearest frequency position and the rounded depth; the parameters keep the
// host's values until the user edits them, so opening never sends an edit.
void ditherControl::open() {
  refresh();
}

void ditherControl::tick(clock::time_point now) {
  if (!active_) return;
  // The repeat follows time, not ticks: a tick makes every step that fell due since the last
  // one, so the button repeats every kSpinRepeat whether the host ticks every 10 or 100 ms.
  for (int steps = 0; panel_.spin != 0 && now >= repeatAt_ && steps < kMaxSpinSteps; ++steps) {
    repeatAt_ += kSpinRepeat;
    edit(kDepthID, editMode::step, panel_.spin);
    if (!active_) return;
  }
  if (panel_.spin != 0 && now >= repeatAt_) repeatAt_ = now + kSpinRepeat;
  refresh();
}

void ditherControl::refresh() {
  if (!active_) return;
  const std::array<double, kControlCount> v = binding_->Values();
  const bool depthChanged = v[kDepthID] != values_[kDepthID];
  values_ = v;
  if (depthChanged) resetDepth();
  panel_.values = v;
  draw();
}

void ditherControl::blur() {
  if (!active_) return;
  dropCapture();
  if (!active_) return;
  focus(-1);
  if (!active_) return;
  finishEdit();
}

void ditherControl::resetDepth() {
  const double depth = std::clamp(values_[kDepthID], 0.0, double(kMaxDepth));
  panel_.depth = std::to_string(static_cast<int>(roundHalfEven(depth)));
  panel_.caret = 0;
  panel_.anchor = 0;
}

void ditherControl::draw() {
  if (hooks_.draw) hooks_.draw();
}

void ditherControl::dropCapture() {
  const bool held = capture_ != -1;
  capture_ = -1;
  panel_.spin = 0;
  if (held && hooks_.release) hooks_.release();
}

void ditherControl::setHover(const ditherPointer& event) {
  // A window that reports no size is taken at the logical size rather than divided by.
  const double width = event.window.Width > 0 ? event.window.Width : base_.Width;
  const double height = event.window.Height > 0 ? event.window.Height : base_.Height;
  constexpr double limit = 1 << 24;
  const double x = std::clamp(std::floor(base_.Width * double(event.x) / width), -limit, limit);
  const double y = std::clamp(std::floor(base_.Height * double(event.y) / height), -limit, limit);
  hover_ = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

void ditherControl::pointerHover(const ditherPointer& event) {
  if (!active_) return;
  setHover(event);
}

void ditherControl::pointerLeave() {
  if (!active_) return;
  hover_ = {-1, -1};
}

size_t ditherControl::caretAt(int32_t logicalX) const {
  const int32_t index = std::max(0, (logicalX - kTextLeft) / kCharWidth);
  // The division truncates towards zero, which only differs from the floor below 0.
  return utf8::Offset(panel_.depth, static_cast<size_t>(index));
}

void ditherControl::pointerDown(const ditherPointer& event) {
  if (!active_) return;
  setHover(event);
  if (capture_ != -1) return;
  const int32_t x = hover_.x;
  const int32_t y = hover_.y;
  auto grab = [this] { return hooks_.capture && hooks_.capture(); };
  auto askFocus = [this] {
    if (hooks_.focus) hooks_.focus();
    return active_;
  };

  if (dialBounds.contains(x, y)) {
    if (grab() && active_) {
      capture_ = kAmplitudeID;
      button_ = event.button;
      lastY_ = event.y;
      dialGapEnd_ = -1;
    }
    if (active_ && (event.mods & ModControl)) edit(kAmplitudeID, editMode::set, 1);
    return;
  }
  if (event.button != ButtonLeft) return;

  if (spinBounds.contains(x, y)) {
    const int direction = y < kSpinSplit ? 1 : -1;
    if (grab() && active_) {
      capture_ = kDepthID;
      button_ = ButtonLeft;
      panel_.spin = direction;
      repeatAt_ = now_() + kSpinDelay;
    }
    if (active_) edit(kDepthID, editMode::step, direction);
    return;
  }
  if (depthBounds.contains(x, y)) {
    if (!askFocus()) return;
    focus(kDepthID);
    if (!active_) return;
    panel_.caret = caretAt(x);
    if (!(event.mods & ModShift)) panel_.anchor = panel_.caret;
    if (grab() && active_) {
      capture_ = kDepthID;
      button_ = ButtonLeft;
    }
    return;
  }
  if (limitBounds.contains(x, y)) {
    if (!askFocus()) return;
    focus(kLimitID);
    if (!active_) return;
    if (grab() && active_) {
      capture_ = kLimitID;
      button_ = ButtonLeft;
    }
    return;
  }
  if (pdfBounds.contains(x, y)) {
    if (askFocus()) openMenu(kDitherTypeID);
    return;
  }
  if (isFIR() && shapingBounds.contains(x, y)) {
    if (askFocus()) openMenu(kShapeID);
  }
}

void ditherControl::pointerMove(const ditherPointer& event) {
  if (!active_) return;
  setHover(event);
  if (capture_ == int(kDepthID) && panel_.spin == 0) {
    panel_.caret = caretAt(hover_.x);  // the anchor stays: dragging selects
    return;
  }
  if (capture_ != int(kAmplitudeID)) return;
  if (button_ == ButtonLeft) {
    const int64_t delta = int64_t{lastY_} - event.y;
    lastY_ = event.y;
    if (delta == 0) return;
    const double height = event.window.Height > 0 ? event.window.Height : base_.Height;
    double change = base_.Height * double(delta) / (height * kDialTravel);
    if (event.mods & ModShift) change /= 10;
    edit(kAmplitudeID, editMode::drag, change);
    return;
  }
  // Any other button turns the dial to where the pointer is, through the painter's curve: the
  // angle from the dial's painted centre to the pointer's pixel centre, in window pixels.
  const double width = event.window.Width > 0 ? event.window.Width : base_.Width;
  const double height = event.window.Height > 0 ? event.window.Height : base_.Height;
  const panelRect dial = scaledRect(dialBounds, width / base_.Width, height / base_.Height);
  const double dx =
      event.x + 0.5 - (dial.left + std::nearbyint((dial.right - dial.left) / 2.0) + 0.5);
  const double dy =
      event.y + 0.5 - (dial.top + std::nearbyint((dial.bottom - dial.top) / 2.0) + 0.5);
  if (dx == 0 && dy == 0) return;
  const double angle = std::atan2(dy, dx) * 180 / std::numbers::pi;
  const double swept = std::fmod(angle - kDialStartAngle + 720, 360);  // clockwise from 0's end
  double amplitude;
  if (swept <= kDialSweep) {
    const double p = swept / kDialSweep;
    amplitude = 4 * p * p;
    dialGapEnd_ = -1;
  } else {
    // In the gap at the bottom the dial stays at the nearer end; a drag that came into the gap
    // keeps that end until the pointer is back over the dial's range, so crossing the bottom
    // does not throw the amplitude from one end to the other.
    if (dialGapEnd_ < 0) dialGapEnd_ = swept < kDialSweep + (360 - kDialSweep) / 2 ? 4 : 0;
    amplitude = dialGapEnd_;
  }
  edit(kAmplitudeID, editMode::track, amplitude);
}

void ditherControl::pointerUp(const ditherPointer& event) {
  if (!active_) return;
  setHover(event);
  if (capture_ == -1 || event.button != button_) return;
  const int released = capture_;
  dropCapture();
  if (!active_) return;
  finishEdit();
  if (!active_) return;
  if (released == int(kLimitID) && limitBounds.contains(hover_.x, hover_.y)) {
    edit(kLimitID, editMode::set, 1 - values_[kLimitID]);
  }
}

bool ditherControl::OnWheel(float distance) {
  if (!active_) return false;
  if (!dialBounds.contains(hover_.x, hover_.y) || distance == 0 || !std::isfinite(distance)) {
    return false;
  }
  edit(kAmplitudeID, editMode::step, double(distance) / kDialTravel);
  return true;
}

bool ditherControl::OnKey(tessel::plugin::EditorKey key, bool down) {
  if (!active_) return false;
  return this->key(hostKey(key), down);
}

bool ditherControl::key(const ditherKey& k, bool down) {
  if (!active_) return false;
  // Of the keypad only the digits and Enter act (as the main keys do): its other keys, with Num
  // Lock on or off, are none of the panel's.
  if (k.keypad && k.key != KeyEnter && !isDigit(k.rune)) return false;
  if (k.key == KeyTab || k.key == KeyBackTab) {
    if (down) tab((k.mods & ModShift) || k.key == KeyBackTab);
    return true;
  }
  switch (panel_.focus) {
    case int(kDepthID):
      return textKey(k, down);
    case int(kLimitID):
      if (k.key != KeySpace) return false;
      if (down) edit(kLimitID, editMode::set, 1 - values_[kLimitID]);
      return true;
    case int(kDitherTypeID):
      return comboKey(kDitherTypeID, int(ditherTypeTexts.size()), k, down);
    case int(kShapeID):
      if (isFIR()) return comboKey(kShapeID, int(noiseShaperTexts.size()), k, down);
      return frequencyKey(k, down);
    default:
      return false;
  }
}

void ditherControl::tab(bool backwards) {
  static constexpr std::array<int, 4> shelfOrder = {0, 1, 2, 4};
  static constexpr std::array<int, 4> firOrder = {4, 0, 1, 2};
  const std::array<int, 4>& order = isFIR() ? firOrder : shelfOrder;
  const auto at = std::find(order.begin(), order.end(), panel_.focus);
  int next;
  if (at == order.end()) {
    next = backwards ? order.back() : order.front();
  } else {
    const size_t i = static_cast<size_t>(at - order.begin());
    next = order[(i + (backwards ? order.size() - 1 : 1)) % order.size()];
  }
  focus(next);
}

bool ditherControl::textKey(const ditherKey& k, bool down) {
  std::string& text = panel_.depth;
  const bool shift = (k.mods & ModShift) != 0;
  const bool control = (k.mods & ModControl) != 0;
  if (k.rune == 'a' || k.rune == 'A') {
    if (!control) return false;
    if (down) {
      panel_.anchor = 0;
      panel_.caret = text.size();
    }
    return true;
  }
  switch (k.key) {
    case KeyEscape:
      if (down) resetDepth();
      return true;
    case KeyEnter:
      if (down && !hooks_.spinEditText) resetDepth();
      return true;
    case KeyHome:
    case KeyEnd:
    case KeyLeft:
    case KeyRight: {
      if (!down) return true;
      size_t& caret = panel_.caret;
      const bool selection = caret != panel_.anchor;
      if (k.key == KeyHome) {
        caret = 0;
      } else if (k.key == KeyEnd) {
        caret = text.size();
      } else if (selection && !shift) {
        caret = k.key == KeyLeft ? std::min(caret, panel_.anchor) : std::max(caret, panel_.anchor);
      } else {
        caret = k.key == KeyLeft ? utf8::Before(text, caret) : utf8::After(text, caret);
      }
      if (!shift) panel_.anchor = caret;
      return true;
    }
    case KeyUp:
    case KeyDown:
      if (down) edit(kDepthID, editMode::step, k.key == KeyUp ? 1 : -1);
      return true;
    default:
      break;
  }
  const bool typed =
      k.key == KeyBackspace || k.key == KeyDelete ||
      (!control && (isDigit(k.rune) || (hooks_.spinEditText && (k.rune == '+' || k.rune == '-'))));
  if (!typed) return false;
  if (down) typeDepth(k);
  return true;
}

void ditherControl::typeDepth(const ditherKey& k) {
  const std::string& text = panel_.depth;
  const size_t first = std::min(panel_.caret, panel_.anchor);
  const size_t last = std::max(panel_.caret, panel_.anchor);
  const bool erase = k.key == KeyBackspace || k.key == KeyDelete;
  const std::string typed = erase ? std::string() : std::string(1, static_cast<char>(k.rune));
  if (first != last) {
    replaceDepth(first, last, typed);
  } else if (k.key == KeyBackspace) {
    if (first > 0) replaceDepth(utf8::Before(text, first), first, "");
  } else if (k.key == KeyDelete) {
    if (first < text.size()) replaceDepth(first, utf8::After(text, first), "");
  } else {
    replaceDepth(first, first, typed);
  }
}

void ditherControl::replaceDepth(size_t first, size_t last, std::string_view text) {
  if (!active_) return;
  const std::string& old = panel_.depth;
  first = utf8::Start(old, first);
  last = utf8::Start(old, last);
  if (first > last) std::swap(first, last);
  const size_t limit = hooks_.spinEditText ? kMaxDepthText : kMaxPlainDepthText;
  if (text.size() > limit || old.size() - (last - first) > limit - text.size()) return;

  std::string typed = old.substr(0, first);
  typed.append(text);
  typed.append(old, last, std::string::npos);
  const size_t caret = first + text.size();
  panel_.depth = typed;
  panel_.caret = panel_.anchor = caret;

  const std::optional<int32_t> number = spinEditNumber(typed);
  const bool inRange = number && *number >= kMinDepth && *number <= kMaxDepth;
  if (!hooks_.spinEditText && !inRange) return;
  // Text that is not a number (an emptied field, a lone sign, "abc") leaves the depth as it is; a
  // number outside 1..32, however long, sets the nearer end.
  if (!number) return;
  const double value = std::clamp(*number, kMinDepth, kMaxDepth);
  const uint64_t generation = depthBlurGeneration_;
  edit(kDepthID, editMode::set, value);
  // The edit's refresh shows the new depth's digits; the field keeps what was typed.
  if (active_ && values_[kDepthID] == value && depthBlurGeneration_ == generation) {
    panel_.depth = std::move(typed);
    panel_.caret = panel_.anchor = caret;
    refresh();
  }
}

void ditherControl::focus(int id) {
  if (!active_) return;
  if (id != int(kDepthID) && id != int(kLimitID) && id != int(kDitherTypeID) &&
      id != int(kShapeID)) {
    id = -1;  // the dial and anything else take no focus
  }
  if (id == panel_.focus) return;
  if (panel_.focus == int(kDepthID)) {
    // Leaving the field shows the depth that applies, unless the text already reads as it ("+5").
    const tessel::Result<int32_t> parsed = spinEditValue(panel_.depth);
    const bool applies = parsed.ok() && parsed.value >= kMinDepth && parsed.value <= kMaxDepth &&
                         parsed.value == values_[kDepthID];
    if (!hooks_.spinEditText || !applies) {
      ++depthBlurGeneration_;
      resetDepth();
    }
  }
  panel_.focus = id;
  if (id == int(kDepthID)) {
    panel_.anchor = 0;
    panel_.caret = panel_.depth.size();
  }
}

bool ditherControl::comboKey(int id, int count, const ditherKey& k, bool down) {
  if (k.key == KeySpace || k.key == KeyEnter) {
    if (down) openMenu(id);
    return true;
  }
  const double current = roundHalfEven(values_[static_cast<size_t>(id)]);
  return stepKey(id, k, down, {current, double(count - 1), 1, 0});
}

bool ditherControl::frequencyKey(const ditherKey& k, bool down) {
  return stepKey(kShapeID, k, down, {values_[kShapeID], kMaxPosition, 10, 100});
}

bool ditherControl::stepKey(int id, const ditherKey& k, bool down, const keySteps& steps) {
  double target;
  switch (k.key) {
    case KeyHome:
      target = 0;
      break;
    case KeyEnd:
      target = steps.last;
      break;
    case KeyLeft:
    case KeyUp:
      target = steps.current - steps.step;
      break;
    case KeyRight:
    case KeyDown:
      target = steps.current + steps.step;
      break;
    case KeyPageUp:
    case KeyPageDown:
      if (steps.page == 0) return false;
      target = steps.current + (k.key == KeyPageUp ? -steps.page : steps.page);
      break;
    default:
      return false;
  }
  if (down) edit(id, editMode::set, std::clamp(target, 0.0, steps.last));
  return true;
}

void ditherControl::openMenu(int id) {
  if (!active_) return;
  focus(id);
  if (!active_) return;
  if (hooks_.menu) hooks_.menu(id);
}

void ditherControl::edit(int id, editMode mode, double plain) {
  if (!active_) return;
  const bool tracking = isTrackingMode(mode);
  if (!(tracking && editing_ == id)) finishEdit();
  if (!active_) return;
  const processor::editorChangeResult change = binding_->Change(id, mode, plain, values_[kDepthID]);
  if (change.changed) {
    if (editing_ < 0) {
      editing_ = id;
      if (binding_->BeginEdit(static_cast<uint32_t>(id))) {
        editing_ = -1;
        return;
      }
      if (!active_) return;
    }
    // A refused value changes nothing; the gesture closes as usual.
    (void)binding_->PerformEdit(static_cast<uint32_t>(id), change.normalized);
    if (!active_) return;
    refresh();
    if (!active_) return;
  }
  if (!tracking) finishEdit();
}

void ditherControl::finishEdit() {
  if (editing_ < 0) return;
  const int id = editing_;
  editing_ = -1;
  (void)binding_->EndEdit(static_cast<uint32_t>(id));
}

}  // namespace quillon

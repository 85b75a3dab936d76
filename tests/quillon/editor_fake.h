// A parameter service that records an editor's edits and checks their gesture protocol, and a
// rig of a processor, that service, recording hooks and a ditherControl, for tests without a
// window.
#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/param.h"
#include "plugin/editor.h"
#include "quillon/editor_control.h"
#include "quillon/processor.h"
#include "vst3/errors.h"

namespace quillon::testing {

struct editCall {
  char kind;  // 'b' begin, 'p' perform, 'e' end
  uint32_t id;
  double value;  // perform's normalised value, else 0
  bool operator==(const editCall&) const = default;
};

// Sets values as the component sets an editor's (the parameter, then the processor's controller
// notification, also for a value that does not move) and notes every break of the
// begin/perform/end protocol in `faults`.
class fakeParameters : public tessel::plugin::EditorParameterTarget {
 public:
  explicit fakeParameters(processor& p) : proc_(p) {}

  tessel::Error BeginEdit(uint32_t id) override {
    if (id >= kControlCount || refuseBegin) return tessel::vst3::ErrInvalidArgument;
    calls.push_back({'b', id, 0});
    if (open >= 0) fault("begin " + std::to_string(id) + " inside gesture " + std::to_string(open));
    open = static_cast<int>(id);
    if (onCall) onCall('b', id);
    return {};
  }

  tessel::Error PerformEdit(uint32_t id, double normalized) override {
    if (id >= kControlCount || !std::isfinite(normalized)) return tessel::vst3::ErrInvalidArgument;
    calls.push_back({'p', id, normalized});
    if (open != static_cast<int>(id))
      fault("perform " + std::to_string(id) + " outside its gesture");
    if (!(normalized >= 0 && normalized <= 1)) fault("perform outside 0..1");
    proc_.Control(id).SetNormalized(normalized);
    proc_.ControllerParameterChanged(id, proc_.Control(id).GetNormalized());
    if (onCall) onCall('p', id);
    return {};
  }

  tessel::Error EndEdit(uint32_t id) override {
    if (id >= kControlCount) return tessel::vst3::ErrInvalidArgument;
    calls.push_back({'e', id, 0});
    if (open != static_cast<int>(id)) fault("end " + std::to_string(id) + " of no open gesture");
    open = -1;
    if (onCall) onCall('e', id);
    return {};
  }

  // The calls since the last take.
  std::vector<editCall> take() {
    std::vector<editCall> out;
    out.swap(calls);
    return out;
  }

  std::vector<editCall> calls;
  std::vector<std::string> faults;
  int open = -1;  // the id of the open gesture
  bool refuseBegin = false;
  std::function<void(char kind, uint32_t id)> onCall;

 private:
  void fault(std::string what) { faults.push_back(std::move(what)); }
  processor& proc_;
};

// What the hooks were asked.
struct hookLog {
  int draws = 0;
  int focusRequests = 0;
  int captures = 0;
  int releases = 0;
  std::vector<int> menus;
  bool grant = true;  // what the capture hook answers
};

struct editorRig {
  using clock = ditherControl::clock;

  explicit editorRig(int edition, bool spinEditText = true)
      : proc(static_cast<editionKind>(edition)), params(std::make_shared<fakeParameters>(proc)) {
    ditherHooks hooks;
    hooks.draw = [this] { ++log.draws; };
    hooks.focus = [this] { ++log.focusRequests; };
    hooks.capture = [this] {
      ++log.captures;
      return log.grant;
    };
    hooks.release = [this] { ++log.releases; };
    hooks.menu = [this](int id) { log.menus.push_back(id); };
    hooks.spinEditText = spinEditText;
    control = newDitherControl(
        std::make_shared<processorBinding>(proc, tessel::plugin::EditorParameters(params)),
        std::move(hooks));
    control->setClock([this] { return now; });
    window = control->base();
  }

  // Buttons by number: 1 left, 2 middle, 3 right.
  ditherPointer at(int32_t x, int32_t y, int button = 1, bool shift = false,
                   bool ctrl = false) const {
    const tessel::panel::Modifiers mods =
        (shift ? tessel::panel::ModShift : 0) | (ctrl ? tessel::panel::ModControl : 0);
    return ditherPointer{window, static_cast<tessel::panel::Button>(button), mods, x, y};
  }
  void press(int32_t x, int32_t y, int button = 1, bool shift = false, bool ctrl = false) {
    control->pointerDown(at(x, y, button, shift, ctrl));
  }
  void move(int32_t x, int32_t y, int button = 1, bool shift = false) {
    control->pointerMove(at(x, y, button, shift));
  }
  void release(int32_t x, int32_t y, int button = 1) { control->pointerUp(at(x, y, button)); }
  // A key down and up; whether the down was handled.
  bool key(ditherKey k) {
    const bool handled = control->key(k, true);
    control->key(k, false);
    return handled;
  }
  // A named key, as the window gives it (the space key with its character).
  bool key(tessel::panel::Key named, bool shift = false, bool ctrl = false) {
    return key(ditherKey{named, named == tessel::panel::KeySpace ? U' ' : 0, false,
                         modifiers(shift, ctrl)});
  }
  // A character key.
  bool key(char32_t rune, bool shift = false, bool ctrl = false) {
    return key(ditherKey{tessel::panel::KeyNone, rune, false, modifiers(shift, ctrl)});
  }
  void type(const std::string& text) {
    for (char c : text) key(static_cast<char32_t>(static_cast<unsigned char>(c)));
  }
  static tessel::panel::Modifiers modifiers(bool shift, bool ctrl) {
    return (shift ? tessel::panel::ModShift : 0) | (ctrl ? tessel::panel::ModControl : 0);
  }
  // Advances the clock by `step` and ticks, `count` times.
  void ticks(int count, std::chrono::milliseconds step = std::chrono::milliseconds(30)) {
    for (int i = 0; i < count; ++i) {
      now += step;
      control->tick(now);
    }
  }
  double plain(uint32_t id) const { return proc.Control(id).GetPlain(); }
  double normalized(uint32_t id) const { return proc.Control(id).GetNormalized(); }

  processor proc;
  std::shared_ptr<fakeParameters> params;
  hookLog log;
  std::unique_ptr<ditherControl> control;
  tessel::plugin::EditorSize window;
  clock::time_point now{std::chrono::seconds(1000)};
};

}  // namespace quillon::testing

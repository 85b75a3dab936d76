// ditherControl: the editor's model and controller. It holds what the panel shows, the bit-depth
// text field, focus, pointer capture and the spin button's auto-repeat, and turns pointer, wheel
// and key input into parameter edits. It knows no window system: the view reaches it through
// the calls below and it reaches the view through ditherHooks.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "plugin/editor.h"
#include "quillon/editor_binding.h"
#include "quillon/editor_model.h"
#include "quillon/processor.h"

namespace quillon {

// Every call is for the host's UI thread. Once deactivated (the view removed the editor) every
// call does nothing, except finishEdit, which the view uses to close a drag's gesture.
class ditherControl {
 public:
  using clock = std::chrono::steady_clock;

  // Reads the values and shows the decimal depth; nothing focused or captured.
  ditherControl(std::shared_ptr<ditherBinding> binding, ditherHooks hooks);
  ditherControl(const ditherControl&) = delete;
  ditherControl& operator=(const ditherControl&) = delete;

  // Once the view is ready: shows the values; sends nothing.
  void open();
  // Every view timer tick, however far apart (up to 100 ms): the spin button's auto-repeat by the
  // clock, then refresh.
  void tick(clock::time_point now);
  // Re-reads the values and asks for a repaint.
  void refresh();
  // The panel lost the keyboard focus: drops the capture, the focus and the open gesture.
  void blur();

  void pointerDown(const ditherPointer& event);
  void pointerMove(const ditherPointer& event);
  void pointerUp(const ditherPointer& event);
  // Only moves the hover position (an enter, or a wheel button).
  void pointerHover(const ditherPointer& event);
  // The pointer left the window.
  void pointerLeave();

  // A host wheel turn: handled only over the dial.
  bool OnWheel(float distance);
  // A host key, taken as hostKey gives it.
  bool OnKey(tessel::plugin::EditorKey key, bool down);
  // A key of the window or the host. Acts on key down; a handled key's key up is handled too.
  bool key(const ditherKey& k, bool down);

  // An edit of control `id`.
  void edit(int id, editMode mode, double plain);
  // Moves the keyboard focus to control `id` (-1 for none). Leaving the bit-depth field shows
  // the depth that applies.
  void focus(int id);
  // Replaces bytes first..last of the bit-depth text (cut and paste use it too) and sets the
  // depth it reads as, kept inside 1..32; text that is not a number sets nothing.
  void replaceDepth(size_t first, size_t last, std::string_view text);
  // Focuses a list and asks the view to open its menu.
  void openMenu(int id);
  // Ends the open gesture, if any; also after deactivation.
  void finishEdit();
  // The view removed the editor: nothing reaches the parameters any more.
  void deactivate() { active_ = false; }

  const ditherPanelState& panel() const { return panel_; }
  const std::array<double, kControlCount>& values() const { return values_; }
  tessel::plugin::EditorSize base() const { return base_; }
  bool active() const { return active_; }
  int editing() const { return editing_; }
  int capture() const { return capture_; }
  uint64_t depthBlurGeneration() const { return depthBlurGeneration_; }
  struct point {
    int32_t x, y;
  };
  point hover() const { return hover_; }

  // The time source of the spin repeat's first delay; steady_clock unless a test sets one.
  void setClock(std::function<clock::time_point()> now) { now_ = std::move(now); }

 private:
  bool isFIR() const { return edition_ == editionKind::fir; }
  void setHover(const ditherPointer& event);
  void resetDepth();
  void draw();
  void dropCapture();
  size_t caretAt(int32_t logicalX) const;
  void typeDepth(const ditherKey& k);
  bool textKey(const ditherKey& k, bool down);
  bool comboKey(int id, int count, const ditherKey& k, bool down);
  bool frequencyKey(const ditherKey& k, bool down);
  // Home, End, the arrows and (with a page) Page Up and Page Down move a value in 0..last.
  struct keySteps {
    double current, last, step, page;
  };
  bool stepKey(int id, const ditherKey& k, bool down, const keySteps& steps);
  void tab(bool backwards);

  std::shared_ptr<ditherBinding> binding_;
  editionKind edition_;
  tessel::plugin::EditorSize base_;
  ditherHooks hooks_;
  std::array<double, kControlCount> values_{};
  ditherPanelState panel_;
  uint64_t depthBlurGeneration_ = 0;
  bool active_ = true;
  int editing_ = -1;
  int capture_ = -1;
  tessel::panel::Button button_ = tessel::panel::ButtonNone;
  int32_t lastY_ = 0;
  int dialGapEnd_ = -1;  // the end (0 or 4) a right-button drag holds in the dial's gap, or -1
  clock::time_point repeatAt_{};
  point hover_{-1, -1};
  std::function<clock::time_point()> now_;
};

// A control over the plug-in's values, read and edited through `binding`.
std::unique_ptr<ditherControl> newDitherControl(std::shared_ptr<ditherBinding> binding,
                                                ditherHooks hooks);

}  // namespace quillon

// ditherX11: the processor's editor on X11. It opens the panel window inside the host's window,
// runs the editor model on the host's 30 ms timer (a VST3 host's run loop, an LV2 host's idle
// calls), repaints the panel when its state changed, opens the list menus and handles copy, cut
// and paste in the bit-depth field.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "panel/menu.h"
#include "panel/window.h"
#include "panel/x11font.h"
#include "plugin/editor.h"
#include "quillon/editor_control.h"
#include "quillon/editor_model.h"
#include "quillon/processor.h"

namespace quillon {

inline constexpr tessel::Sentinel errInvalidAttachment{"invalid Quillon X11 attachment"};
inline constexpr tessel::Sentinel errOpenEditor{"could not open Quillon X11 editor"};
inline constexpr tessel::Sentinel errRemovedDuringTimer{
    "Quillon X11 editor was removed during timer registration"};
inline constexpr tessel::Sentinel errRemovedDuringAttach{
    "Quillon X11 editor was removed during attachment"};
inline constexpr tessel::Sentinel errFixedSize{"fixed Quillon editor size"};
inline constexpr tessel::Sentinel errResizeEditor{"could not resize Quillon X11 editor"};
inline constexpr tessel::Sentinel errInvalidScale{"invalid Quillon editor scale"};

// The timer interval and the most window events one tick takes.
inline constexpr std::chrono::milliseconds kEditorTick{30};
inline constexpr int kEventsPerTick = 128;

// Every call is for the host's UI thread: the view calls and the timer's ticks. States: detached
// (after creation and Remove) and attached (after a successful Attach).
class ditherX11 final : public tessel::plugin::EditorView,
                        public tessel::plugin::ScalableEditor,
                        public tessel::plugin::EditorInput,
                        public tessel::plugin::NativeWindowEditor {
 public:
  // The processor must outlive the editor.
  ditherX11(processor& proc, tessel::plugin::EditorContext context);
  ~ditherX11() override;
  ditherX11(const ditherX11&) = delete;
  ditherX11& operator=(const ditherX11&) = delete;

  // [UI thread, detached] Opens the panel in the X11 window parent and starts the timer.
  tessel::Error Attach(tessel::plugin::EditorPlatform type, uintptr_t parent) override;
  // [UI thread] The size the editor asks for.
  tessel::plugin::EditorSize InitialSize() override { return target_; }
  // [UI thread] Closes the panel, ends an open gesture and stops the timer; detached: nothing.
  void Remove() override;
  // [UI thread] Only the size asked for is taken.
  tessel::Error Resize(tessel::plugin::EditorSize size) override;
  bool SupportsPlatform(tessel::plugin::EditorPlatform type) override;
  // [UI thread] 0.5 to 8: asks the host for the scaled panel size while attached.
  tessel::Error SetScaleFactor(float factor) override;
  // [UI thread, attached]
  void OnFocus(bool focused) override;
  bool OnKey(tessel::plugin::EditorKey key, bool down) override;
  bool OnWheel(float distance) override;
  // [UI thread] The panel's X window; 0 while detached.
  uintptr_t NativeWindow() override { return window_ ? window_->NativeWindow() : 0; }

  // What tools and tests look at: the open window, the model, the last frame, the sizes.
  tessel::panel::Window* window() const { return window_.get(); }
  const ditherControl* control() const { return control_.get(); }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  tessel::plugin::EditorSize size() const { return size_; }
  tessel::plugin::EditorSize target() const { return target_; }
  // [UI thread, attached] One timer tick now, as the host's run loop gives it.
  void tickNow() { tick(attachment_); }

 private:
  // Attach's steps once the window is open.
  tessel::Error attachOpened(uint64_t attachment);
  void tick(uint64_t attachment);
  void handle(const tessel::panel::Event& ev);
  void pointer(const tessel::panel::Event& ev);
  void draw();
  void openMenu(int id);
  void closeMenu();
  // Copy, cut or paste by a key with Control held; whether it was one.
  bool clipboardKey(const ditherKey& key, bool down);
  void finishPaste(const tessel::panel::Event& ev);
  bool current(uint64_t attachment) const { return window_ && attachment_ == attachment; }

  std::unique_ptr<ditherControl> control_;
  std::unique_ptr<tessel::panel::x11font::Painter> font_;
  std::array<std::optional<tessel::panel::Menu>, 2> menus_;
  processor* processor_;
  tessel::plugin::EditorContext context_;
  std::unique_ptr<tessel::panel::Window> window_;
  tessel::plugin::EditorTimerStop stop_;
  tessel::plugin::EditorSize base_;
  tessel::plugin::EditorSize size_;
  tessel::plugin::EditorSize target_;
  ditherPanelState painted_;
  std::vector<uint8_t> pixels_;
  int menu_ = -1;
  bool ticking_ = false;
  bool pointerPress_ = false;  // a pointer press is being handled (a menu it opens goes there)
  bool pasting_ = false;
  ditherPanelState paste_;

  // Counts attachments and removals: a tick of an earlier attachment finds it changed.
  uint64_t attachment_ = 0;
  // While a tick takes its events, repaints wait for the tick's end.
  bool holdDraw_ = false;
  // Models of earlier attachments: a removal from inside a model call (a host answering an edit
  // by removing the view) must not free the model under that call.
  std::vector<std::unique_ptr<ditherControl>> retired_;
};

// The editor a processor makes for one plug view.
std::unique_ptr<ditherX11> newDitherX11(processor& proc,
                                        const tessel::plugin::EditorContext& context);

}  // namespace quillon

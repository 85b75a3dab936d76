// One LV2 UI instance: a processor of its own whose parameters mirror the plug-in's control
// ports, the editor it makes, attached to the host's parent window, and the editor's timers,
// which the host's idle calls run.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/processor.h"
#include "lv2/detail/ui_host.h"
#include "lv2/ui.h"
#include "plugin/editor.h"

namespace tessel::lv2 {

// Stages: open (after Create) and closed (after Close, or once the editor closed its window
// itself: its timers stopped). Every call is for the host's UI thread.
class uiInstance : public std::enable_shared_from_this<uiInstance> {
 public:
  using clock = std::chrono::steady_clock;

  // A UI for entry's plug-in, its editor attached to features.parent and shown at the options'
  // scale; the host has been told its size. Null with the reason in *why when the parent is
  // missing, pluginURI names another plug-in, or the editor cannot be made or attached.
  static std::shared_ptr<uiInstance> Create(const UIEntry& entry, const char* pluginURI,
                                            LV2UI_Write_Function write, LV2UI_Controller controller,
                                            const LV2_Feature* const* features, std::string* why);
  ~uiInstance();
  uiInstance(const uiInstance&) = delete;
  uiInstance& operator=(const uiInstance&) = delete;

  // The editor's X11 window, the UI's widget; 0 once closed.
  uintptr_t Widget();
  // A control port's new value (format 0, one float). A port that is not a control input, another
  // size, format or a null buffer is reported and ignored; NaN and infinities change nothing.
  void PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
  // One idle call: the editor's timers that are due tick. 0 while open, 1 once closed.
  int Idle();
  // Removes the editor (its window closes, an open gesture ends) and stops its timers. Calls
  // into the editor may still be on the stack: the editor itself lives until the instance does.
  void Close();

 private:
  struct control {
    uint32_t port = 0;
    param::Parameter* parameter = nullptr;
  };
  struct timer {
    std::chrono::nanoseconds interval{};
    plugin::EditorTick tick;
    clock::time_point last{};
  };
  class parameters;

  uiInstance() = default;
  plugin::EditorContext context();
  Result<plugin::EditorTimerStop> startTimer(std::chrono::nanoseconds interval,
                                             plugin::EditorTick tick);
  Error resize(plugin::EditorSize size);
  const control* controlOf(uint32_t parameterID) const;

  uiHost host_;
  std::unique_ptr<plugin::Processor> processor_;
  plugin::AutomationParameterProcessor* automation_ = nullptr;
  plugin::ControllerParameterProcessor* controller_ = nullptr;
  std::vector<control> controls_;
  std::vector<std::shared_ptr<timer>> timers_;
  // A port event arrived since the last idle call: the next one ticks every timer.
  bool refresh_ = false;
  bool open_ = false;
  bool removed_ = false;  // Close has removed the editor
  // Last, so it goes first: the editor uses the processor and calls the host.
  std::unique_ptr<plugin::EditorView> view_;
};

}  // namespace tessel::lv2

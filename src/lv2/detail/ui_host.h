// The one door between a UI and its host: the features instantiate hands over, and every call
// the UI makes to the host (a port write, a touch, a size). Each says what a missing or faulty
// feature gives, so nothing else in the UI glue reads a feature or calls a host function.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>

#include "base/error.h"

namespace tessel::lv2 {

inline constexpr Sentinel errHostRefusedSize{"lv2: the host refused the UI's size"};
inline constexpr Sentinel errNoHostResize{"lv2: the host offers no ui:resize"};

// What a host offers a UI, from instantiate's feature list. A feature given twice counts once,
// the first time; one whose data is null counts as missing (the parent: a window id 0). The
// ui:idleInterface feature carries nothing to read: whether the host offers it or not, its idle
// calls drive the UI.
struct uiFeatures {
  uintptr_t parent = 0;  // ui:parent, the host's X11 window
  const LV2UI_Resize* resize = nullptr;
  const LV2UI_Touch* touch = nullptr;
  const LV2_URID_Map* map = nullptr;
  const LV2_Options_Option* options = nullptr;  // terminated by an option with key 0
};

// Reads a null-terminated feature list; features may be null (no features).
uiFeatures readUIFeatures(const LV2_Feature* const* features);

// The options' ui:scaleFactor when the host gives one as a finite float through urid:map and
// options; none otherwise.
std::optional<float> scaleFactorOf(const uiFeatures& features);

// The host's functions for one UI instance. [UI thread]
class uiHost {
 public:
  uiHost() = default;
  uiHost(LV2UI_Write_Function write, LV2UI_Controller controller, const uiFeatures& features)
      : write_(write), controller_(controller), touch_(features.touch), resize_(features.resize) {}

  // Sends a control port's new plain value (ui:floatProtocol); nothing without a write function.
  void Write(uint32_t port, float value) const {
    if (write_) write_(controller_, port, sizeof value, 0, &value);
  }
  // The user grabbed (true) or released (false) the port's control; nothing without ui:touch.
  void Touch(uint32_t port, bool grabbed) const {
    if (touch_ && touch_->touch) touch_->touch(touch_->handle, port, grabbed);
  }
  // Tells the host the UI's size in pixels: errNoHostResize without ui:resize, errHostRefusedSize
  // when the host answers non-zero.
  Error Resize(int32_t width, int32_t height) const {
    if (!resize_ || !resize_->ui_resize) return errNoHostResize;
    if (resize_->ui_resize(resize_->handle, width, height) != 0) return errHostRefusedSize;
    return {};
  }

 private:
  LV2UI_Write_Function write_ = nullptr;
  LV2UI_Controller controller_ = nullptr;
  const LV2UI_Touch* touch_ = nullptr;
  const LV2UI_Resize* resize_ = nullptr;
};

}  // namespace tessel::lv2

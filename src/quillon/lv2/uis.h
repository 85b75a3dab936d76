// Quillon's LV2 UIs: each plug-in's panel, the VST3 editor hosted by the LV2 UI glue.
#pragma once

#include <span>

#include "lv2/ui.h"

namespace quillon {

// The UIs of editions 0, 1 and 2 in that order (kLV2UIURIs), each over the plug-in of
// LV2Plugins() with the same index and a processor that offers the X11 editor.
std::span<const tessel::lv2::UIEntry> LV2UIs();

}  // namespace quillon

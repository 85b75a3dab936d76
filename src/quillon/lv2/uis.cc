// Quillon's LV2 UIs: the editions' processors with their X11 editor, one UI per plug-in.
#include "quillon/lv2/uis.h"

#include <array>
#include <memory>

#include "quillon/lv2/plugins.h"
#include "quillon/product.h"

namespace quillon {

namespace {

template <int Edition>
std::unique_ptr<tessel::plugin::Processor> create() {
  return edition(Edition).CreateProcessor();
}

}  // namespace

std::span<const tessel::lv2::UIEntry> LV2UIs() {
  // Made on the first call, from the UI module's start-up, after every constant it points to.
  static const std::array<tessel::lv2::UIEntry, 3> uis = {{
      {kLV2UIURIs[0], &LV2Plugins()[0], &create<0>},
      {kLV2UIURIs[1], &LV2Plugins()[1], &create<1>},
      {kLV2UIURIs[2], &LV2Plugins()[2], &create<2>},
  }};
  return uis;
}

}  // namespace quillon

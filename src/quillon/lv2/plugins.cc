// Quillon's LV2 plug-ins: each edition's processor (without an editor) and its control ports.
#include "quillon/lv2/plugins.h"

#include <array>
#include <memory>

#include "quillon/processor.h"

namespace quillon {

namespace {

using tessel::lv2::ControlEntry;
using tessel::lv2::ControlStyle;

// Builds the static table that ties each edition's URI to a processor factory and a list of
// control ports. LV2Plugins returns a view of that table, whose index is the edition number, so
// its order has to match kLV2URIs and kLV2UIURIs.
constexpr const char* kHz = "http://lv2plug.in/ns/extensions/units#hz";

constexpr std::array<ControlEntry, kControlCount> shelfControls = {{
    {kDepthID, "bit_depth", ControlStyle::Integer},
    {kLimitID, "limit", ControlStyle::Toggled},
    {kDitherTypeID, "dither_type", ControlStyle::Enumeration},
    {kAmplitudeID, "dither_amplitude", ControlStyle::Continuous},
    {kShapeID, "frequency", ControlStyle::Continuous, kHz},
}};

constexpr std::array<ControlEntry, kControlCount> firControls = {{
    {kDepthID, "bit_depth", ControlStyle::Integer},
    {kLimitID, "limit", ControlStyle::Toggled},
    {kDitherTypeID, "dither_type", ControlStyle::Enumeration},
    {kAmplitudeID, "dither_amplitude", ControlStyle::Continuous},
    {kShapeID, "noise_shaper", ControlStyle::Enumeration},
}};

// The edition is a template argument so that each instance is a plain function whose address fits
// the table; it calls newProcessor, so these processors have no editor.
template <int Edition>
std::unique_ptr<tessel::plugin::Processor> create() {
  return newProcessor(Edition);
}

const std::array<tessel::lv2::PluginEntry, 3> plugins = {{
    {kLV2URIs[0], &create<0>, shelfControls},
    {kLV2URIs[1], &create<1>, shelfControls},
    {kLV2URIs[2], &create<2>, firControls},
}};

}  // namespace

std::span<const tessel::lv2::PluginEntry> LV2Plugins() {
  return plugins;
}

}  // namespace quillon

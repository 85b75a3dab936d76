// ditherPanel: paints the whole editor panel from the model's panel state into a new RGBA frame,
// in the classic Orrin look, with the texts handed to a caption painter.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "panel/captions.h"
#include "plugin/editor.h"
#include "quillon/editor_model.h"
#include "renderer/context.h"

namespace quillon {

// Paints captions into a frame of `size` pixels; label boxes are in frame pixels, laid out for a
// panel of `logical` size.
using ditherCaptionPainter = std::function<void(
    std::span<uint8_t> frame, tessel::plugin::EditorSize size, tessel::plugin::EditorSize logical,
    std::span<const tessel::panel::Label> labels)>;
// How far that painter's pen moves over a text it draws unfitted (the field's), in 26.6 frame
// pixels (64 a pixel).
using ditherTextAdvance = std::function<int64_t(
    tessel::plugin::EditorSize size, tessel::plugin::EditorSize logical, std::string_view text)>;

// The captions of a panel: how they are painted and how far their text reaches, so that the
// field's caret and selection sit between its glyphs. Without `advance` they sit 6 logical pixels
// a character apart; without `paint` no caption is drawn.
struct ditherCaptions {
  ditherCaptionPainter paint;
  ditherTextAdvance advance;
};

// The panel at `size` pixels (width × height × 4 bytes, rows top to bottom). A size the drawing
// context cannot hold gives an empty frame, and so does a logical size below 1 by 1.
std::vector<uint8_t> ditherPanel(tessel::plugin::EditorSize size,
                                 tessel::plugin::EditorSize logical, const ditherPanelState& state,
                                 const ditherCaptions& captions);

// The labels ditherPanel hands to the caption painter, in painting order.
std::vector<tessel::panel::Label> ditherLabels(tessel::plugin::EditorSize size,
                                               tessel::plugin::EditorSize logical,
                                               const ditherPanelState& state);

// A layout rectangle at the frame's scale: corners rounded half away from zero, then ordered.
panelRect scaledRect(panelRect r, double xScale, double yScale);
// Every side moved inwards by n; a rectangle too small for that collapses to its centre.
panelRect insetRect(panelRect r, int n);

// The drawing primitives, on the drawing context the panel is painted with.
void ditherRect(tessel::renderer::Context& c, panelRect r, uint8_t shade);
void ditherEdge(tessel::renderer::Context& c, panelRect bounds, uint8_t topLeft,
                uint8_t bottomRight);
void ditherWell(tessel::renderer::Context& c, panelRect bounds);
void ditherButton(tessel::renderer::Context& c, panelRect bounds, bool pressed);
void ditherArrow(tessel::renderer::Context& c, int x, int y, int scale, bool up);
// A list: its well and, inside the well's right edge, a drop-down button 17 pixels wide at scale
// 1 (xScale times that at others) with its arrow.
void ditherCombo(tessel::renderer::Context& c, panelRect bounds, double xScale);
// The drop-down button of a list's scaled rectangle.
panelRect comboButton(panelRect bounds, double xScale);
void ditherDial(tessel::renderer::Context& c, panelRect bounds, int lineWidth, double amplitude);

}  // namespace quillon

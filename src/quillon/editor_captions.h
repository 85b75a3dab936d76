// The editor's captions on Linux: drawn with the system font when one was found, else with the
// panel kit's built-in caption fonts; and the list menus' item bitmaps painted with them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "panel/captions.h"
#include "panel/menu.h"
#include "panel/x11font.h"
#include "plugin/editor.h"
#include "quillon/editor_paint.h"

namespace quillon {

// The caption font's pixel size for a frame of `size` laid out at `logical`: 11 pixels at
// scale 1, never below 1.
int captionFontSize(tessel::plugin::EditorSize size, tessel::plugin::EditorSize logical);

// Paints labels (boxes in frame pixels) into the RGBA frame of `size`: with font at the caption
// size when it takes that size, else with the built-in caption fonts. font may be null.
void paintCaptions(tessel::panel::x11font::Painter* font, std::span<uint8_t> frame,
                   tessel::plugin::EditorSize size, tessel::plugin::EditorSize logical,
                   std::span<const tessel::panel::Label> labels);

// paintCaptions over font, as the panel painter takes it. font may be null and must outlive
// the painter.
ditherCaptionPainter captionPainter(tessel::panel::x11font::Painter* font);

// A list menu's item bitmap for a popup `width` pixels wide: each item's text painted at 12
// points on white, 17 rows an item.
tessel::panel::Menu makeMenu(tessel::panel::x11font::Painter* font, int width,
                             std::span<const std::string_view> items);

}  // namespace quillon

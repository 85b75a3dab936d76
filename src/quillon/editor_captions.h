// The editor's captions on Linux: drawn dark with the system font when one was found, else with
// the built-in face; and the list menus' item bitmaps painted with them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panel/captions.h"
#include "panel/menu.h"
#include "panel/x11font.h"
#include "plugin/editor.h"
#include "quillon/editor_paint.h"

namespace quillon {

// The caption font's pixel size for a frame of `size` laid out at `logical`: 11 pixels at
// scale 1, never below 1.
int captionFontSize(tessel::plugin::EditorSize size, tessel::plugin::EditorSize logical);

// The face an editor draws its captions with: the system face Open finds, else the built-in
// Liberation Sans Regular, drawn by the same dark-text painter. The fallback prints the panel
// kit's fallback warning, once per process.
std::unique_ptr<tessel::panel::x11font::Painter> openCaptionFont();

// How a label is drawn: its text at a pixel size, with the baseline where the caption size
// puts it.
struct fittedLabel {
  std::string text;
  int pixels = 0;
};
// The label at the caption size `pixels`; when its text is wider than its box, as the label's
// Fit asks: at the largest size (down to 1) at which it fits, or cut after the most characters
// that fit with "…" after them (spaces before the "…" dropped; "…" alone when nothing else
// fits). Leaves font at any size.
fittedLabel fitLabel(tessel::panel::x11font::Painter& font, const tessel::panel::Label& label,
                     int pixels);

// How paintCaptions draws labels at the caption size `pixels`: each fitted to its box, except
// that the captions that may shrink share one size, the largest at which all of them fit.
std::vector<fittedLabel> fitLabels(tessel::panel::x11font::Painter& font,
                                   std::span<const tessel::panel::Label> labels, int pixels);

// Paints labels (boxes in frame pixels) into the RGBA frame of `size` with font at the caption
// size, fitted by fitLabels. A null font, or one that takes no such size, paints nothing.
void paintCaptions(tessel::panel::x11font::Painter* font, std::span<uint8_t> frame,
                   tessel::plugin::EditorSize size, tessel::plugin::EditorSize logical,
                   std::span<const tessel::panel::Label> labels);

// paintCaptions over font and font's advances at the caption size, as the panel painter takes
// them. font must outlive them; a null font paints nothing and leaves the advances out.
ditherCaptions captionPainter(tessel::panel::x11font::Painter* font);

// A list menu's item bitmap: each item's text painted at the caption size on white, 17 rows an
// item. The popup is minWidth pixels wide (its list's width), or wider when its widest item
// needs it, up to the panel kit's limit.
tessel::panel::Menu makeMenu(tessel::panel::x11font::Painter* font, int minWidth,
                             std::span<const std::string_view> items);

}  // namespace quillon

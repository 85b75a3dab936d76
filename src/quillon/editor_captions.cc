// Caption painting with the system font or the built-in face, and the menus' bitmaps.
#include "quillon/editor_captions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "panel/fontstore.h"

namespace quillon {

using tessel::plugin::EditorSize;

namespace {

tessel::native::Size panelSize(EditorSize s) {
  return {s.Width, s.Height};
}

constexpr int kMenuRow = tessel::panel::menuRowHeight;
// The popup's frame and check-mark margin around the bitmap.
constexpr int kMenuMargin = 21;

}  // namespace

int captionFontSize(EditorSize size, EditorSize logical) {
  if (logical.Height <= 0) return 11;
  const double pixels = std::round(double(size.Height) / double(logical.Height) * 11);
  if (!(pixels >= 1)) return 1;
  return static_cast<int>(std::min(pixels, 1e6));
}

std::unique_ptr<tessel::panel::x11font::Painter> openCaptionFont() {
  if (auto font = tessel::panel::x11font::Open()) return font;
  tessel::panel::fontstore::Fallback("Orrin panel");
  return tessel::panel::x11font::BuiltIn();
}

void paintCaptions(tessel::panel::x11font::Painter* font, std::span<uint8_t> frame, EditorSize size,
                   EditorSize logical, std::span<const tessel::panel::Label> labels) {
  const int pixels = captionFontSize(size, logical);
  if (!tessel::panel::x11font::SetSize(font, pixels)) return;
  for (const tessel::panel::Label& l : labels) {
    const int64_t right = int64_t{l.X} + l.Width;
    const tessel::panel::Rect clip{
        {l.X, 0}, {static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX)), size.Height}};
    const int64_t baseline = int64_t{l.Y} + pixels;
    const tessel::panel::Point pen{l.X,
                                   static_cast<int32_t>(std::min<int64_t>(baseline, INT32_MAX))};
    font->DrawDarkText(frame, panelSize(size), clip, pen, l.Text);
  }
}

ditherCaptionPainter captionPainter(tessel::panel::x11font::Painter* font) {
  return [font](std::span<uint8_t> frame, EditorSize size, EditorSize logical,
                std::span<const tessel::panel::Label> labels) {
    paintCaptions(font, frame, size, logical, labels);
  };
}

tessel::panel::Menu makeMenu(tessel::panel::x11font::Painter* font, int width,
                             std::span<const std::string_view> items) {
  tessel::panel::Menu menu;
  menu.Width = width;
  const int columns = std::max(0, width - kMenuMargin);
  const int rows = kMenuRow * static_cast<int>(items.size());
  if (columns == 0 || rows == 0) return menu;
  const EditorSize size{columns, rows};
  std::vector<uint8_t> frame(static_cast<size_t>(columns) * rows * 4, 255);
  std::vector<tessel::panel::Label> labels;
  labels.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    tessel::panel::Label l;
    l.Text = std::string(items[i]);
    l.X = 0;
    l.Y = kMenuRow * static_cast<int>(i) + 2;
    l.Width = columns;
    l.Height = 13;
    l.Points = 12;
    labels.push_back(std::move(l));
  }
  paintCaptions(font, frame, size, size, labels);
  menu.RGB.resize(static_cast<size_t>(columns) * rows * 3);
  for (size_t p = 0, q = 0; p < frame.size(); p += 4, q += 3) {
    menu.RGB[q] = frame[p];
    menu.RGB[q + 1] = frame[p + 1];
    menu.RGB[q + 2] = frame[p + 2];
  }
  return menu;
}

}  // namespace quillon

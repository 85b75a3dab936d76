// Caption painting with the system font or the built-in face, and the menus' bitmaps.
#include "quillon/editor_captions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "panel/fontstore.h"

namespace quillon {

using tessel::plugin::EditorSize;

namespace {

// Fits caption texts to their boxes, draws them into RGBA frames and builds the list menus'
// bitmaps from the same painting. paintCaptions derives one caption size from the frame's scale,
// has fitLabels measure and adjust each label, then draws them one by one. makeMenu lays its items
// out as labels and sends them through paintCaptions at scale 1. One font object is shared by all
// of this and its pixel size is mutable state, so code sets the size again before it measures or
// draws.
tessel::native::Size panelSize(EditorSize s) {
  return {s.Width, s.Height};
}

constexpr int kMenuRow = tessel::panel::menuRowHeight;
// The popup's frame and check-mark margin around the bitmap.
constexpr int kMenuMargin = 21;
// What ends a list text cut to fit: U+2026.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// The caption size at scale 1.
constexpr int kCaptionPixels = 11;
// Room after the widest item's text, inside the bitmap.
constexpr int kMenuTextRoom = 8;

}  // namespace

int captionFontSize(EditorSize size, EditorSize logical) {
  if (logical.Height <= 0) return kCaptionPixels;
  // Only the heights set the scale: a frame 300 high laid out at 200 gives 1.5 * 11 = 16.5,
  // rounded to 17.
  const double pixels = std::round(double(size.Height) / double(logical.Height) * kCaptionPixels);
  if (!(pixels >= 1)) return 1;
  // The cap keeps the double within int range before the cast, however tall the frame.
  return static_cast<int>(std::min(pixels, 1e6));
}

std::unique_ptr<tessel::panel::x11font::Painter> openCaptionFont() {
  if (auto font = tessel::panel::x11font::Open()) return font;
  tessel::panel::fontstore::Fallback("Orrin panel");
  return tessel::panel::x11font::BuiltIn();
}

fittedLabel fitLabel(tessel::panel::x11font::Painter& font, const tessel::panel::Label& label,
                     int pixels) {
  using tessel::panel::Overflow;
  fittedLabel f{label.Text, pixels};
  if (label.Fit == Overflow::Clip || !font.SetSize(pixels)) return f;
  // Advances are in 64ths of a pixel, so the box width is scaled to match. A negative width counts
  // as no room.
  const int64_t room = int64_t{std::max(label.Width, 0)} * 64;
  const int64_t wide = font.Advance(label.Text);
  if (wide <= room) return f;
  if (label.Fit == Overflow::Ellipsis) {
    const std::string_view text = label.Text;
    const int64_t ellipsis = font.Advance(kEllipsis);
    // Cut after the last character that leaves room for the ellipsis.
    size_t end = 0;
    // The pen starts at the ellipsis's own width, so its room is reserved. With room 640, an
    // ellipsis of 192 and characters of 128, the pen reaches 576 after three characters and 704
    // after the fourth, so three are kept.
    for (int64_t pen = ellipsis; end < text.size();) {
      // Steps by whole UTF-8 characters, so the cut never splits a multi-byte sequence.
      const size_t next = tessel::utf8::After(text, end);
      pen += font.Advance(text.substr(end, next - end));
      if (pen > room) break;
      end = next;
    }
    while (end > 0 && text[end - 1] == ' ') --end;
    f.text = std::string(text.substr(0, end)) + std::string(kEllipsis);
    return f;
  }
  // At size 1 there is nothing smaller to try, and the clamp below would get an upper bound under
  // its lower one.
  if (pixels <= 1) return f;
  // Each test leaves the font at the size it tried. For 11 pixels, room 640 and a width of 880,
  // the search starts at 11 * 640 / 880 = 8.
  const auto fits = [&](int p) { return font.SetSize(p) && font.Advance(label.Text) <= room; };
  // Advances grow nearly in proportion to the size: start there, then step to the largest fit.
  int p = static_cast<int>(std::clamp<int64_t>(pixels * room / wide, 1, pixels - 1));
  while (p + 1 < pixels && fits(p + 1)) ++p;
  while (p > 1 && !fits(p)) --p;
  // Size 1 is accepted without a test, since the search can go no lower.
  f.pixels = p;
  return f;
}

std::vector<fittedLabel> fitLabels(tessel::panel::x11font::Painter& font,
                                   std::span<const tessel::panel::Label> labels, int pixels) {
  std::vector<fittedLabel> fitted;
  fitted.reserve(labels.size());
  // Starts at the full caption size, so the shared size can only go down. Shrinking captions that
  // fit at 11, 9 and 10 are all drawn at 9.
  int captions = pixels;
  for (const tessel::panel::Label& l : labels) {
    fitted.push_back(fitLabel(font, l, pixels));
    if (l.Fit == tessel::panel::Overflow::Shrink)
      captions = std::min(captions, fitted.back().pixels);
  }
  // A smaller size never makes a text wider, so each caption fits at the smallest one's size.
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i].Fit == tessel::panel::Overflow::Shrink) fitted[i].pixels = captions;
  return fitted;
}

void paintCaptions(tessel::panel::x11font::Painter* font, std::span<uint8_t> frame, EditorSize size,
                   EditorSize logical, std::span<const tessel::panel::Label> labels) {
  const int pixels = captionFontSize(size, logical);
  // Also turns away a null font, which makes the dereference below valid.
  if (!tessel::panel::x11font::SetSize(font, pixels)) return;
  const std::vector<fittedLabel> fitted = fitLabels(*font, labels, pixels);
  for (size_t i = 0; i < labels.size(); ++i) {
    const tessel::panel::Label& l = labels[i];
    const fittedLabel& f = fitted[i];
    // Fitting leaves the font at an arbitrary size, and neighbouring labels may differ, so the
    // size is set for each label.
    if (!font->SetSize(f.pixels)) continue;
    // Summed in 64 bits because X + Width may exceed int32_t; the result is capped before it is
    // narrowed.
    const int64_t right = int64_t{l.X} + l.Width;
    const tessel::panel::Rect clip{
        {l.X, 0}, {static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX)), size.Height}};
    // Uses the common caption size, not the fitted one, so a shrunk caption keeps its neighbours'
    // baseline: Y 20 at size 11 gives 31 even when the text is drawn at 9.
    const int64_t baseline = int64_t{l.Y} + pixels;
    const tessel::panel::Point pen{l.X,
                                   static_cast<int32_t>(std::min<int64_t>(baseline, INT32_MAX))};
    font->DrawDarkText(frame, panelSize(size), clip, pen, f.text);
  }
}

ditherCaptions captionPainter(tessel::panel::x11font::Painter* font) {
  ditherCaptions captions;
  captions.paint = [font](std::span<uint8_t> frame, EditorSize size, EditorSize logical,
                          std::span<const tessel::panel::Label> labels) {
    paintCaptions(font, frame, size, logical, labels);
  };
  if (font) {
    captions.advance = [font](EditorSize size, EditorSize logical, std::string_view text) {
      // Sets the size on every call, because painting in between may have left the font at another
      // one.
      return font->SetSize(captionFontSize(size, logical)) ? font->Advance(text) : int64_t{0};
    };
  }
  return captions;
}

tessel::panel::Menu makeMenu(tessel::panel::x11font::Painter* font, int minWidth,
                             std::span<const std::string_view> items) {
  tessel::panel::Menu menu;
  const int rows = kMenuRow * static_cast<int>(items.size());
  // The items are painted unscaled, at the caption size of scale 1.
  int64_t widest = 0;
  // Without a usable font widest stays 0, and the width then comes from minWidth and the limits
  // alone.
  if (tessel::panel::x11font::SetSize(font, kCaptionPixels)) {
    for (const std::string_view item : items) widest = std::max(widest, font->Advance(item));
  }
  // Rounds the 64ths up to whole pixels: 6401 becomes 101, and with 8 and 21 added the popup needs
  // 130.
  const int64_t needed = (widest + 63) / 64 + kMenuTextRoom + kMenuMargin;
  const int width = static_cast<int>(std::clamp<int64_t>(std::max<int64_t>(minWidth, needed),
                                                         tessel::panel::menuMinWidth,
                                                         tessel::panel::menuMaxWidth));
  menu.Width = width;
  const int columns = width - kMenuMargin;
  // An empty list gets a width but no bitmap.
  if (rows == 0) return menu;
  const EditorSize size{columns, rows};
  // Filling with 255 makes the frame opaque white, the background the dark text is drawn on.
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
    l.Fit = tessel::panel::Overflow::Ellipsis;  // only a menu at the kit's width limit needs it
    labels.push_back(std::move(l));
  }
  // Passing the same size as frame and layout gives scale 1, the size the items were measured at.
  paintCaptions(font, frame, size, size, labels);
  menu.RGB.resize(static_cast<size_t>(columns) * rows * 3);
  // Copies the colour bytes and drops alpha, so p moves four bytes for every three of q.
  for (size_t p = 0, q = 0; p < frame.size(); p += 4, q += 3) {
    menu.RGB[q] = frame[p];
    menu.RGB[q + 1] = frame[p + 1];
    menu.RGB[q + 2] = frame[p + 2];
  }
  return menu;
}

}  // namespace quillon

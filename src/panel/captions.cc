// Caption fonts prepared from the built-in face, label layout and the box-filtered painter.
#include "panel/captions.h"

#include <algorithm>

#include "base/utf8.h"
#include "panel/fontstore.h"

namespace tessel::panel {

namespace {

// Draws text labels into an RGBA frame through a mask with several samples per pixel.
// colorCaptionFonts prepares tinted glyph cells once; for a label, paintCaptions picks a font, has
// layout place the cells in a mask of the label's box, then averages 16 mask samples into a frame
// pixel. Cells carry an 8-sample margin on both sides, and captionCell and layout must agree on
// it. sizePoints, sizeIndex and the chunk lists share one order, so a change to one needs the
// others.
constexpr int sizePoints[3] = {10, 12, 13};

// Texts prepared whole, per point size. This product's captions are all 12-point texts drawn
// from single characters, so no size needs any.
const std::vector<std::string> chunks10, chunks12, chunks13;

int sizeIndex(int points) {
  return points == 12 ? 1 : points == 13 ? 2 : 0;
}

constexpr auto characterSet = [] {
  // The count is 9 signs, 10 digits, a colon, 26 capitals, 2 brackets, 26 small letters and 0xB5.
  // One more without a larger array fails to compile.
  std::array<uint8_t, 75> set{};
  size_t n = 0;
  for (const char c : std::string_view(" !&()+-./")) set[n++] = static_cast<uint8_t>(c);
  for (char c = '0'; c <= '9'; c++) set[n++] = static_cast<uint8_t>(c);
  set[n++] = ':';
  for (char c = 'A'; c <= 'Z'; c++) set[n++] = static_cast<uint8_t>(c);
  set[n++] = '[';
  set[n++] = ']';
  for (char c = 'a'; c <= 'z'; c++) set[n++] = static_cast<uint8_t>(c);
  set[n++] = 0xB5;
  return set;
}();

}  // namespace

std::span<const uint8_t> captionCharacters() {
  return characterSet;
}

const captionFont& captionFonts::pick(int density, int points) const {
  return fonts[density == 2 ? 1 : 0][sizeIndex(points)];
}

double captionPixelSize(int points, int density) {
  return static_cast<double>(points) * density * 4 * 96 / 72;
}

captionGlyph captionCell(const captionFont& font, std::string_view text, double pixelSize) {
  const std::string drawn = utf8::FromLatin1(text);
  const int advance = fontstore::Advance(drawn, pixelSize, false);
  const int ascent = fontstore::Metrics(pixelSize, false).Ascent;
  captionGlyph g;
  g.advance = g.drawAdvance = advance;
  const std::vector<uint8_t> mask =
      fontstore::Cell(drawn, pixelSize, false, advance + 16, font.height, 8, ascent, 1);
  g.pixels.resize(mask.size() * 3);
  // Colour is stored already scaled by coverage: a mask value of 128 gives 128 * 222 / 255 = 111
  // in red.
  for (size_t i = 0; i < mask.size(); i++)
    for (int c = 0; c < 3; c++)
      g.pixels[i * 3 + c] = static_cast<uint8_t>(mask[i] * captionInk[c] / 255);
  return g;
}

captionFont makeCaptionFont(int density, int points, std::span<const std::string> chunks) {
  const double s = captionPixelSize(points, density);
  const fontstore::VMetrics m = fontstore::Metrics(s, false);
  captionFont font;
  // captionCell reads font.height as the cell height, so it must be set before any cell is made.
  font.height = m.Ascent + m.Descent;
  font.channels = 3;
  // Other sizes get no single-character glyphs, so text in them draws only where a prepared chunk
  // matches.
  if (points == 12) {
    for (const uint8_t c : characterSet) {
      const char text[1] = {static_cast<char>(c)};
      font.glyphs[c] = captionCell(font, std::string_view(text, 1), s);
    }
  }
  for (const std::string& text : chunks) font.chunks[text] = captionCell(font, text, s);
  return font;
}

const captionFonts& colorCaptionFonts() {
  // Warns once per process (Fallback remembers), before the first fonts are made.
  fontstore::Fallback("Orrin panel");
  // Allocated and not freed, so the returned reference stays valid during static destruction.
  static const captionFonts* fonts = [] {
    auto* f = new captionFonts;
    const std::vector<std::string>* lists[3] = {&chunks10, &chunks12, &chunks13};
    for (int d = 1; d <= 2; d++)
      for (int i = 0; i < 3; i++) f->fonts[d - 1][i] = makeCaptionFont(d, sizePoints[i], *lists[i]);
    return f;
  }();
  return *fonts;
}

std::vector<uint8_t> layout(const captionFont& font, const Label& label, int density) {
  const int64_t mw = static_cast<int64_t>(label.Width) * density * 4;
  const int64_t mh = static_cast<int64_t>(label.Height) * density * 4;
  if (mw <= 0 || mh <= 0) return {};
  const int ch = font.channels;
  std::vector<uint8_t> mask(static_cast<size_t>(mw * mh * ch));

  std::vector<const captionGlyph*> seq;
  const std::string_view text = label.Text;
  if (auto whole = font.chunks.find(text); whole != font.chunks.end()) {
    seq.push_back(&whole->second);
  } else {
    const captionGlyph* suffix = nullptr;
    size_t prefix = text.size();
    // Keys come in sorted order and the first that ends the text is used, not the longest; the
    // characters before it are drawn singly.
    for (const auto& [chunk, glyph] : font.chunks) {
      if (!chunk.empty() && text.ends_with(chunk)) {
        suffix = &glyph;
        prefix = text.size() - chunk.size();
        break;
      }
    }
    // Without the cast, a byte such as 0xB5 would be a negative index where char is signed.
    for (size_t i = 0; i < prefix; i++) seq.push_back(&font.glyphs[static_cast<uint8_t>(text[i])]);
    if (suffix) seq.push_back(suffix);
  }

  int64_t measured = 0;
  for (const captionGlyph* g : seq) measured += g->advance;
  // Text wider than the box gets a negative start, cutting both ends alike: a box of 80 samples
  // and a text of 100 give x = -10.
  int64_t x = label.Center ? (mw - measured) / 2 : 0;
  const int64_t y = label.Middle ? (mh - font.height) / 2 : 0;
  for (const captionGlyph* g : seq) {
    const int64_t gw = g->advance + 16;
    if (g->pixels.empty() || g->pixels.size() != static_cast<size_t>(gw * font.height * ch))
      continue;
    for (int64_t row = std::max<int64_t>(y, 0); row < std::min<int64_t>(y + font.height, mh);
         row++) {
      const uint8_t* src = g->pixels.data() + (row - y) * gw * ch;
      uint8_t* dst = mask.data() + row * mw * ch;
      // Neighbouring cells overlap by their margins, so the larger value is kept and a later
      // cell's blank margin cannot erase ink already drawn. At j = x - 8 the source column is 0.
      for (int64_t j = std::max<int64_t>(0, x - 8); j < std::min<int64_t>(x + g->advance + 8, mw);
           j++)
        for (int c = 0; c < ch; c++)
          dst[j * ch + c] = std::max(dst[j * ch + c], src[(j - x + 8) * ch + c]);
    }
    x += g->drawAdvance;
  }
  return mask;
}

void paintCaptions(std::span<uint8_t> pixels, native::Size size, native::Size logical,
                   std::span<const Label> labels, const captionFonts& fonts) {
  if (size.Width <= 0 || size.Height <= 0 || logical.Width <= 0 || logical.Height <= 0) return;
  const int64_t W = size.Width, H = size.Height, lw = logical.Width, lh = logical.Height;
  if (pixels.size() < static_cast<size_t>(W * H * 4)) return;
  const int d = logical.Height < size.Height ? 2 : 1;
  for (const Label& label : labels) {
    const captionFont& font = fonts.pick(d, label.Points);
    const std::vector<uint8_t> mask = layout(font, label, d);
    if (mask.empty()) continue;
    const int ch = font.channels;
    const int64_t mw = static_cast<int64_t>(label.Width) * d * 4;
    // Adding half the divisor rounds to nearest: X = 10 with W = 150 and lw = 100 gives 1550 / 100
    // = 15.
    const int64_t left = (label.X * W + lw / 2) / lw;
    const int64_t top = (label.Y * H + lh / 2) / lh;
    const int64_t columns = (label.Width * W + lw / 2) / lw;
    const int64_t rows = (label.Height * H + lh / 2) / lh;
    if (columns <= 0 || rows <= 0) continue;
    const int64_t x0 = std::max<int64_t>(0, -left), x1 = std::min(W - left, columns);
    if (x1 <= x0) continue;
    // The mask columns of every output column's four samples, as byte offsets.
    std::vector<int64_t> srcCol(static_cast<size_t>((x1 - x0) * 4));
    // Samples are spread over the mask width: 10 logical pixels at d = 1 drawn 15 wide put the
    // first sample of x = 1 at 40 / 15 = 2 and the last of x = 14 at 590 / 15 = 39, inside the 40
    // columns.
    for (int64_t x = x0; x < x1; x++)
      for (int dx = 0; dx < 4; dx++)
        srcCol[(x - x0) * 4 + dx] = label.Width * d * (4 * x + dx) / columns * ch;
    for (int64_t y = std::max<int64_t>(0, -top); y < std::min(H - top, rows); y++) {
      const uint8_t* srcRow[4];
      // Dividing by rows comes before multiplying by mw, so the offset lands on the start of a
      // mask row.
      for (int dy = 0; dy < 4; dy++)
        srcRow[dy] = mask.data() + label.Height * d * (4 * y + dy) / rows * mw * ch;
      for (int64_t x = x0; x < x1; x++) {
        int sum[3] = {};
        const int64_t* cols = &srcCol[(x - x0) * 4];
        for (int dy = 0; dy < 4; dy++)
          for (int dx = 0; dx < 4; dx++)
            for (int c = 0; c < ch && c < 3; c++) sum[c] += srcRow[dy][cols[dx] + c];
        uint8_t* px = pixels.data() + ((top + y) * W + left + x) * 4;
        // The average replaces the pixel instead of blending with it; a zero sum leaves the
        // background, and alpha is not touched. Eight of 16 samples at 222 give 1776 / 16 = 111.
        for (int c = 0; c < ch && c < 3; c++)
          if (sum[c] != 0) px[c] = static_cast<uint8_t>(sum[c] / 16);
      }
    }
  }
}

void PaintColorCaptions(std::span<uint8_t> pixels, native::Size size, native::Size logical,
                        std::span<const Label> labels) {
  paintCaptions(pixels, size, logical, labels, colorCaptionFonts());
}

}  // namespace tessel::panel

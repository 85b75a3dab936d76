// The kit's caption fonts, label layout and the box-filtered caption painter.
#include "panel/captions.h"

#include <gtest/gtest.h>

#include <set>

#include "panel/fontstore.h"

namespace tessel::panel {
namespace {

// The alpha of 77 is deliberately not 255, so a painter that wrote an opaque alpha would be
// noticed.
constexpr uint8_t face[4] = {245, 245, 245, 77};

std::vector<uint8_t> faceFrame(native::Size s) {
  std::vector<uint8_t> f(size_t(s.Width) * s.Height * 4);
  for (size_t i = 0; i < f.size(); i++) f[i] = face[i % 4];
  return f;
}

// Compares all four bytes, so a pixel whose alpha alone has changed counts too.
size_t changedPixels(const std::vector<uint8_t>& f) {
  size_t n = 0;
  for (size_t i = 0; i < f.size(); i += 4)
    if (!std::equal(f.begin() + i, f.begin() + i + 4, face)) n++;
  return n;
}

TEST(Captions, TheCharacterSetHas75Bytes) {
  const auto set = captionCharacters();
  EXPECT_EQ(set.size(), 75u);
  // A set drops duplicates, so the same count of 75 here means that no byte is listed twice.
  EXPECT_EQ(std::set<uint8_t>(set.begin(), set.end()).size(), 75u);
  // The last byte is the Latin-1 micro sign. Reading the characters as uint8_t keeps it at 181
  // where a signed char would make it negative.
  for (const uint8_t c : std::string_view(" !&()+-./09:AZ[]az\xB5"))
    EXPECT_NE(std::find(set.begin(), set.end(), c), set.end()) << int(c);
  for (const uint8_t c : std::string_view("#%,;<=>?@_{}|~\"'*"))
    EXPECT_EQ(std::find(set.begin(), set.end(), c), set.end()) << int(c);
}

TEST(Captions, ColourFontsFillOnlyThe12PointGlyphsAndTintThemWithTheInk) {
  // Captions are laid out with four samples per frame pixel in each direction at density 1, so 64
  // samples stand for 16 frame pixels.
  EXPECT_EQ(captionPixelSize(12, 1), 64);
  const captionFonts& fonts = colorCaptionFonts();
  for (int d = 1; d <= 2; d++) {
    for (const int points : {10, 12, 13}) {
      const captionFont& f = fonts.pick(d, points);
      const auto m = fontstore::Metrics(captionPixelSize(points, d), false);
      EXPECT_EQ(f.height, m.Ascent + m.Descent);
      EXPECT_EQ(f.channels, 3);
      EXPECT_TRUE(f.chunks.empty());
      const auto set = captionCharacters();
      for (int c = 0; c < 256; c++) {
        const captionGlyph& g = f.glyphs[c];
        // The 10 and 13 point fonts exist and have a height, but no glyph pixels; those sizes can
        // draw only what they are given as chunks.
        const bool want = points == 12 && std::find(set.begin(), set.end(), c) != set.end();
        ASSERT_EQ(!g.pixels.empty(), want) << d << " " << points << " " << c;
        if (!want) continue;
        EXPECT_EQ(g.advance, g.drawAdvance);
        EXPECT_EQ(g.advance,
                  fontstore::RenderGlyph(char32_t(c), captionPixelSize(12, d), false).Advance);
        // Each glyph bitmap is 16 samples wider than its advance, with three bytes per sample.
        ASSERT_EQ(g.pixels.size(), size_t(g.advance + 16) * f.height * 3);
        for (size_t i = 0; i < g.pixels.size(); i += 3) {
          // Each sample is one coverage value scaled by the three ink channels.
          ASSERT_LE(g.pixels[i], captionInk[0]);
          ASSERT_GE(g.pixels[i], g.pixels[i + 1]);
          ASSERT_GE(g.pixels[i + 1], g.pixels[i + 2]);
        }
      }
    }
  }
  // Solid coverage becomes the ink itself.
  const auto& a = fonts.pick(1, 12).glyphs['I'].pixels;
  bool solid = false;
  for (size_t i = 0; i < a.size(); i += 3)
    solid |= a[i] == 222 && a[i + 1] == 219 && a[i + 2] == 217;
  EXPECT_TRUE(solid);
  // Any point size other than 12 and 13 selects the 10-point font.
  EXPECT_EQ(&fonts.pick(1, 7), &fonts.pick(1, 10));
  EXPECT_EQ(&fonts.pick(2, 0), &fonts.pick(2, 10));
}

TEST(Captions, FallbackPathDraws12PointCharactersAndNothingFor10Or13Points) {
  const native::Size size{241, 56};
  std::string all;
  for (const uint8_t c : captionCharacters()) all.push_back(char(c));
  for (const int points : {10, 13}) {
    auto frame = faceFrame(size);
    const Label l{"Dither Type", 4, 4, 200, 13, points, false, false};
    PaintColorCaptions(frame, size, size, std::span(&l, 1));
    EXPECT_EQ(changedPixels(frame), 0u) << points;
  }
  auto frame = faceFrame(size);
  // The 75 characters are split into 37 and 38 over two lines, at y = 2 and y = 20.
  const Label l{all.substr(0, 37), 0, 2, 241, 13, 12, false, false};
  const Label l2{all.substr(37), 0, 20, 241, 13, 12, false, false};
  const Label labels[] = {l, l2};
  PaintColorCaptions(frame, size, size, labels);
  EXPECT_GT(changedPixels(frame), 200u);

  // Each character of the set has ink of its own (the space only moves the pen).
  for (const uint8_t c : captionCharacters()) {
    const auto mask =
        layout(colorCaptionFonts().pick(1, 12), {std::string(1, char(c)), 0, 0, 30, 13, 12}, 1);
    const bool ink = std::any_of(mask.begin(), mask.end(), [](uint8_t v) { return v != 0; });
    EXPECT_EQ(ink, c != ' ') << int(c);
  }

  // Bytes outside the set are skipped without advancing.
  const captionFont& f = colorCaptionFonts().pick(1, 12);
  // Neither # nor ~ is in the character set, so the text lays out exactly as AB does. The space on
  // the next line is in the set and moves B to the right, although it has no ink.
  EXPECT_EQ(layout(f, {"A#B~", 0, 0, 60, 13, 12}, 1), layout(f, {"AB", 0, 0, 60, 13, 12}, 1));
  EXPECT_NE(layout(f, {"A B", 0, 0, 60, 13, 12}, 1), layout(f, {"AB", 0, 0, 60, 13, 12}, 1));
}

TEST(Captions, PaintingReplacesOnlyInkedChannelsAndKeepsAlpha) {
  const native::Size size{120, 30};
  auto frame = faceFrame(size);
  const Label l{"Limit 16", 10, 5, 100, 13, 12};
  PaintColorCaptions(frame, size, size, std::span(&l, 1));
  bool dark = false;
  for (int y = 0; y < size.Height; y++) {
    for (int x = 0; x < size.Width; x++) {
      const uint8_t* p = &frame[(y * size.Width + x) * 4];
      ASSERT_EQ(p[3], 77);
      const bool changed = p[0] != 245 || p[1] != 245 || p[2] != 245;
      if (!changed) continue;
      // Inside the label's box only, and never lighter than the ink.
      ASSERT_TRUE(x >= 10 && x < 110 && y >= 5 && y < 18) << x << "," << y;
      ASSERT_LE(p[0], 222);
      dark |= p[0] < 100;
    }
  }
  EXPECT_TRUE(dark);  // thin strokes filter towards black: ink replaces, it does not blend
}

TEST(Captions, PaintingPicksDensityTwoWhenTheFrameIsTallerThanTheLayout) {
  captionFonts fonts;  // only the density-2, 12-point font has glyphs
  // The first index is the density less one and the second the point size, so this is the font
  // that pick(2, 12) returns. The others stay empty and draw nothing, which shows which density
  // was chosen.
  fonts.fonts[1][1] = makeCaptionFont(2, 12, {});
  const Label l{"Amp", 2, 2, 40, 13, 12};
  const native::Size logical{50, 20}, doubled{100, 40};
  auto same = faceFrame(logical);
  // Frame and layout have the same height, so density 1 is picked and its empty font leaves the
  // frame unchanged.
  paintCaptions(same, logical, logical, std::span(&l, 1), fonts);
  EXPECT_EQ(changedPixels(same), 0u);
  auto big = faceFrame(doubled);
  // The frame is 40 rows high against 20 in the layout, which selects density 2, and the label's
  // corner moves from (2, 2) to (4, 4).
  paintCaptions(big, doubled, logical, std::span(&l, 1), fonts);
  EXPECT_GT(changedPixels(big), 20u);
  // The box maps to frame pixels with rounding: nothing left of x = 4 or above y = 4.
  for (int y = 0; y < doubled.Height; y++)
    for (int x = 0; x < doubled.Width; x++)
      if (x < 4 || y < 4) {
        ASSERT_EQ(big[(y * doubled.Width + x) * 4], 245) << x << "," << y;
      }
}

TEST(Captions, ChunksAreUsedWholeOrAsASuffix) {
  // Both chunks end in Hz, so a text ending in kHz matches either of them, and the check below
  // accepts whichever is drawn.
  const std::string chunks[] = {"kHz", "Hz"};
  const captionFont f = makeCaptionFont(1, 10, chunks);
  const auto blank = [](const std::vector<uint8_t>& m) {
    return std::all_of(m.begin(), m.end(), [](uint8_t v) { return v == 0; });
  };
  EXPECT_FALSE(blank(layout(f, {"Hz", 0, 0, 60, 13, 10}, 1)));
  // A 10-point prefix has no glyphs: "20 kHz" draws exactly one of its suffix chunks.
  const auto suffix = layout(f, {"20 kHz", 0, 0, 60, 13, 10}, 1);
  EXPECT_TRUE(suffix == layout(f, {"kHz", 0, 0, 60, 13, 10}, 1) ||
              suffix == layout(f, {"Hz", 0, 0, 60, 13, 10}, 1));
  // A chunk counts only at the end of the text. Hzk contains Hz but does not end with it, and k is
  // no chunk, so with no 10-point glyphs to fall back on both stay blank.
  EXPECT_TRUE(blank(layout(f, {"Hzk", 0, 0, 60, 13, 10}, 1)));
  EXPECT_TRUE(blank(layout(f, {"k", 0, 0, 60, 13, 10}, 1)));
}

TEST(Captions, CenterAndMiddleShiftTheText) {
  const captionFont& f = colorCaptionFonts().pick(1, 12);
  // Finds the first column or row with a nonzero first channel in a mask of three bytes per
  // sample. A blank mask gives w or h, one past the last valid index.
  const auto firstInk = [](const std::vector<uint8_t>& m, int w, bool columns) {
    const int h = int(m.size() / 3 / w);
    int best = columns ? w : h;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (m[(y * w + x) * 3] != 0) best = std::min(best, columns ? x : y);
    return best;
  };
  const int w = 60 * 4, h = 30 * 4;
  const auto plain = layout(f, {"Hi", 0, 0, 60, 30, 12, false, false}, 1);
  const auto centred = layout(f, {"Hi", 0, 0, 60, 30, 12, true, true}, 1);
  ASSERT_EQ(plain.size(), size_t(w * h * 3));
  const int measured = f.glyphs['H'].advance + f.glyphs['i'].advance;
  // Taking the difference cancels the glyph's own left margin and leaves only the shift: half of
  // what remains of 240 samples after the advances of H and i.
  EXPECT_EQ(firstInk(centred, w, true) - firstInk(plain, w, true), (w - measured) / 2);
  EXPECT_EQ(firstInk(centred, w, false) - firstInk(plain, w, false), (h - f.height) / 2);
}

TEST(Captions, OddArgumentsPaintNothingAndDoNotFault) {
  const native::Size size{40, 20};
  // The first three boxes stick out of the 40x20 frame and keep 5 columns, 3 rows and a 2x2 corner
  // inside it. The next two have no area, and the last is far taller than the frame and centred
  // both ways.
  const Label labels[] = {
      {"Off left", -30, 2, 35, 13, 12}, {"Off top", 2, -10, 30, 13, 12},
      {"Beyond", 38, 18, 60, 13, 12},   {"Empty", 2, 2, 0, 13, 12},
      {"Negative", 2, 2, -5, -13, 12},  {"Huge", 2, 2, 30, 400, 12, true, true},
  };
  auto frame = faceFrame(size);
  PaintColorCaptions(frame, size, size, labels);
  auto untouched = faceFrame(size);
  // A zero layout size gives no scale from label boxes to frame pixels, so nothing is painted.
  PaintColorCaptions(untouched, size, {0, 0}, labels);
  EXPECT_EQ(changedPixels(untouched), 0u);
  // One byte short of the 3200 the size calls for. The whole call is then skipped, and not just
  // the last pixel, so every byte keeps the value 9.
  std::vector<uint8_t> shortFrame(40 * 20 * 4 - 1, 9);
  PaintColorCaptions(shortFrame, size, size, labels);
  EXPECT_EQ(std::count(shortFrame.begin(), shortFrame.end(), 9), long(shortFrame.size()));
}

}  // namespace
}  // namespace tessel::panel

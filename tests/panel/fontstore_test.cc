// The font store: built-in faces, glyphs and metrics, drawing into masks, the warning, manifests.
#include "panel/fontstore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace tessel::panel::fontstore {
namespace {

// A path that can't be opened gives an empty vector and no error, because the stream then yields
// its end iterator at once. Callers have to check for emptiness themselves.
std::vector<uint8_t> readFile(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST(FontStore, EmbedsTheInstalledLiberationSansFaces) {
  const struct {
    std::span<const uint8_t> data;
    const char* path;
  } cases[] = {
      {RegularData(), "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
      {BoldData(), "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = readFile(c.path);
    // Stops here with the path when the font is not installed, so that a missing file is not
    // mistaken for embedded data that differs from it.
    ASSERT_FALSE(file.empty()) << c.path;
    EXPECT_EQ(c.data.size(), file.size()) << c.path;
    // The form of std::equal that takes both ends returns false for unequal lengths instead of
    // reading past the shorter range, so it stays valid after the size check above has failed.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), c.data.begin(), c.data.end())) << c.path;
  }
}

TEST(FontStore, MetricsRoundTheFaceExtentsUp) {
  // Liberation Sans: ascender 1854 and descender 434 of 2048 units.
  const struct {
    double size;
    int ascent, descent;
  } cases[] = {{64, 58, 14}, {128, 116, 28}, {2048, 1854, 434}};
  // The extent is size * units / 2048, rounded up. At 64 the ascender is 57.94 and becomes 58. At
  // 128 the descender is 27.125 and becomes 28, where rounding to nearest would give 27. Size 2048
  // is exact and must not gain a pixel.
  for (const auto& c : cases) {
    const VMetrics m = Metrics(c.size, false);
    EXPECT_EQ(m.Ascent, c.ascent) << c.size;
    EXPECT_EQ(m.Descent, c.descent) << c.size;
  }
  EXPECT_GT(Metrics(64, true).Ascent, 50);
  // Sizes outside what a face can take are clamped, never a fault.
  for (const double odd : {0.0, -5.0, 1e300, std::nan(""), 1.0 / 0.0})
    EXPECT_GT(Metrics(odd, false).Ascent, 0) << odd;
}

TEST(FontStore, RenderGlyphGivesInkAdvanceAndTheQuestionMarkForMissingCharacters) {
  const Glyph a = RenderGlyph(U'A', 64, false);
  EXPECT_EQ(a.Advance, 43);  // 1366 units at 64 pixels, hinted
  ASSERT_GT(a.Bounds.Width(), 0);
  EXPECT_LT(a.Bounds.MinY, 0);  // above the baseline
  // Coverage holds one byte per pixel of the bounding box, with no padding between rows.
  EXPECT_EQ(a.Coverage.size(), size_t(a.Bounds.Width() * a.Bounds.Height()));
  EXPECT_EQ(*std::max_element(a.Coverage.begin(), a.Coverage.end()), 255);

  // A blank glyph still moves the pen, but its coverage is an empty vector rather than a box of
  // zeros, so drawing code can't assume there is a first byte.
  const Glyph space = RenderGlyph(U' ', 64, false);
  EXPECT_GT(space.Advance, 0);
  EXPECT_TRUE(space.Coverage.empty());

  const Glyph q = RenderGlyph(U'?', 64, false);
  // The three values are a CJK character that the face lacks, the last Unicode code point, and a
  // number beyond Unicode. Each must give exactly the question mark's advance, box and coverage.
  for (const char32_t missing : {char32_t(0x4E00), char32_t(0x10FFFF), char32_t(0xFFFFFFFF)}) {
    const Glyph g = RenderGlyph(missing, 64, false);
    EXPECT_EQ(g.Advance, q.Advance);
    EXPECT_EQ(g.Bounds, q.Bounds);
    EXPECT_EQ(g.Coverage, q.Coverage);
  }
  EXPECT_GT(RenderGlyph(U'A', 64, true).Advance, a.Advance);  // Bold is wider
}

TEST(FontStore, DrawMergesByMaximumClipsAndReturnsTheAdvance) {
  const int w = 60, h = 40;
  std::vector<uint8_t> mask(w * h, 0);
  const int adv = Draw(mask, w, h, 2, 30, "AV", 32, false);
  EXPECT_EQ(adv, Advance("AV", 32, false));
  // The text's advance is the plain sum of its glyphs' advances. "AV" is a pair that fonts
  // commonly kern, so pair kerning would show up here as a smaller total.
  EXPECT_EQ(adv, RenderGlyph(U'A', 32, false).Advance + RenderGlyph(U'V', 32, false).Advance);
  EXPECT_NE(*std::max_element(mask.begin(), mask.end()), 0);

  // Drawing again over the same place changes nothing: coverage merges by maximum.
  std::vector<uint8_t> again = mask;
  Draw(again, w, h, 2, 30, "AV", 32, false);
  EXPECT_EQ(again, mask);

  // Pens far outside the mask, and masks shorter than stride x rows, draw nothing and do not fault.
  std::vector<uint8_t> empty(w * h, 0);
  for (const auto& [x, baseline] : {std::pair{-500, 30}, {500, 30}, {2, -500}, {2, 500}})
    Draw(empty, w, h, x, baseline, "AVW", 32, false);
  EXPECT_EQ(std::count(empty.begin(), empty.end(), 0), w * h);
  // One byte too few for 60 x 40 makes Draw leave the whole mask alone, yet it still returns the
  // full advance, so layout does not depend on whether the drawing took place.
  std::vector<uint8_t> shortMask(w * h - 1, 0);
  EXPECT_EQ(Draw(shortMask, w, h, 2, 30, "AV", 32, false), adv);
  EXPECT_EQ(std::count(shortMask.begin(), shortMask.end(), 0), w * h - 1);

  // Partly outside: the visible part is drawn.
  std::vector<uint8_t> edge(w * h, 0);
  // The pen starts 10 pixels left of the mask and the baseline is at row 10, so the glyph is cut
  // at both the left and the top edge while part of it remains inside.
  Draw(edge, w, h, -10, 10, "A", 32, false);
  EXPECT_NE(*std::max_element(edge.begin(), edge.end()), 0);
}

TEST(FontStore, CellRepeatsCoveragePerChannel) {
  const auto one = Cell("Hi", 20, false, 30, 24, 2, 18, 1);
  const auto three = Cell("Hi", 20, false, 30, 24, 2, 18, 3);
  ASSERT_EQ(one.size(), 30u * 24);
  ASSERT_EQ(three.size(), one.size() * 3);
  for (size_t i = 0; i < one.size(); i++)
    for (int c = 0; c < 3; c++) ASSERT_EQ(three[i * 3 + c], one[i]);
  // A cell without width gives an empty vector.
  EXPECT_TRUE(Cell("Hi", 20, false, 0, 24, 2, 18, 1).empty());
}

TEST(FontStore, Latin1CharactersAreDrawn) {
  // The µ of a Latin-1 caption is drawn, not replaced.
  EXPECT_NE(RenderGlyph(0xB5, 64, false).Coverage, RenderGlyph(U'?', 64, false).Coverage);
}

TEST(FontStore, InvalidUtf8DrawsQuestionMarks) {
  // Neither byte forms a valid sequence, and each one is replaced on its own, hence two question
  // marks rather than one for the pair.
  EXPECT_EQ(Advance("\xFF\xC0", 40, false), 2 * RenderGlyph(U'?', 40, false).Advance);
}

TEST(FontStore, FallbackWarnsOncePerProduct) {
  // The record of products already warned about outlives a single call, so it is cleared first to
  // keep the result independent of what ran earlier in the process.
  forgetFallbackWarnings();
  testing::internal::CaptureStderr();
  Fallback("Alpha");
  Fallback("Alpha");
  Fallback("Beta");
  // Alpha stays silent even after Beta has come between, so remembering just the last product
  // would not be enough.
  Fallback("Alpha");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Alpha: built without the tessel_fonts tag; captions use the Liberation Sans fallback "
            "(see FONTS.md)\n"
            "Beta: built without the tessel_fonts tag; captions use the Liberation Sans fallback "
            "(see FONTS.md)\n");
}

TEST(FontStore, RenderingFromManyThreadsAgrees) {
  const Glyph want = RenderGlyph(U'g', 29, false);
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; i++) {
        // Measures at sizes 20 to 26, alternating regular and bold, between renders at 29. If
        // calls shared a face's size setting without guarding it, one thread's size would leak
        // into another's glyph and change its coverage or advance.
        Metrics(20 + (i + t) % 7, (i & 1) != 0);
        const Glyph g = RenderGlyph(U'g', 29, false);
        if (g.Coverage != want.Coverage || g.Advance != want.Advance) bad++;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad, 0);
}

const std::string digest(64, 'a');

TEST(FontStore, ParseManifestReadsEntriesAndSkipsCommentsAndBlankLines) {
  // Mixes the accepted forms: runs of spaces, tabs as separators, an indented comment, upper-case
  // hex, a size of 0, a CRLF ending, and a last line without a newline.
  const std::string text = "# fonts\n\n   \n" + digest + " 410712 store/a.ttf  staged/a.ttf\n" +
                           "\t#x\n" + std::string(64, 'F') + "\t0 b c\r\n" + digest + " 7 d e";
  const auto r = ParseManifest(text);
  ASSERT_FALSE(r.err) << r.err.Text();
  const std::vector<Entry> want = {{digest, 410712, "store/a.ttf", "staged/a.ttf"},
                                   {std::string(64, 'F'), 0, "b", "c"},
                                   {digest, 7, "d", "e"}};
  EXPECT_EQ(r.value, want);
  EXPECT_TRUE(ParseManifest("").value.empty());
  EXPECT_NO_THROW(Manifest());
}

TEST(FontStore, ParseManifestNamesTheFailingLine) {
  const std::string want4 = "want SHA-256, size, store path and staged path";
  const struct {
    std::string text, error;
  } cases[] = {
      {"# c\n\n" + digest + " 1 a\n", "fontstore: manifest line 3: " + want4},
      {digest + " 1 a b c\n", "fontstore: manifest line 1: " + want4},
      {"\n" + std::string(63, 'a') + " 1 a b\n", "fontstore: manifest line 2: " + want4},
      {std::string(64, 'g') + " 1 a b\n", "fontstore: manifest line 1: " + want4},
      {"#\n" + digest + " 12x a b", "fontstore: manifest line 2: parsing \"12x\": invalid syntax"},
      {digest + " 99999999999999999999 a b",
       "fontstore: manifest line 1: parsing \"99999999999999999999\": value out of range"},
  };
  for (const auto& c : cases) {
    const auto r = ParseManifest(c.text);
    EXPECT_EQ(r.err.Text(), c.error) << c.text;
    EXPECT_TRUE(r.value.empty());
  }
}

}  // namespace
}  // namespace tessel::panel::fontstore

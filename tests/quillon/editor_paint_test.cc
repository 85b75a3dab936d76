// The panel painter: the spin buttons and arrows, the scaled check box and list buttons, the caret
// band, the label lists, and whole frames of both layouts against reviewed reference pictures.
#include "quillon/editor_paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "png_file.h"

namespace quillon {
namespace {

using tessel::plugin::EditorSize;

struct frame {
  EditorSize size;
  std::vector<uint8_t> pixels;
  // The grey level at (x, y); -1 when the pixel is not grey or not opaque.
  int at(int x, int y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * size.Width + x) * 4];
    if (p[0] != p[1] || p[1] != p[2] || p[3] != 255) return -1;
    return p[0];
  }
};

EditorSize scaled(EditorSize logical, double factor) {
  return {static_cast<int32_t>(std::round(logical.Width * factor)),
          static_cast<int32_t>(std::round(logical.Height * factor))};
}

ditherPanelState plainState() {
  ditherPanelState s;
  s.values = {16, 1, 2, 1, 0};
  s.depth = "16";
  return s;
}

frame paint(EditorSize logical, double factor, const ditherPanelState& state) {
  frame f{scaled(logical, factor), {}};
  f.pixels = ditherPanel(f.size, logical, state, {});
  return f;
}

TEST(PanelPaint, SpinButtonsAndArrowsAtScaleOne) {
  const frame f = paint(kShelfPanelSize, 1, plainState());
  ASSERT_EQ(f.pixels.size(), 241u * 56 * 4);
  // Upper button (131,6)-(146,14): light top-left edge, dark far corner, light inner edge.
  EXPECT_EQ(f.at(131, 6), 227);
  EXPECT_EQ(f.at(145, 6), 106);  // top-right corner keeps the dark shade
  EXPECT_EQ(f.at(132, 7), 255);
  EXPECT_EQ(f.at(133, 8), 245);
  // The lower button (131,13)-(146,23) is drawn second over the shared row 13.
  EXPECT_EQ(f.at(131, 13), 227);
  EXPECT_EQ(f.at(140, 22), 106);
  // Up arrow of scale 1 at (138, 9): widths 1, 3, 5, 7 from the top.
  EXPECT_EQ(f.at(138, 9), 0);
  EXPECT_NE(f.at(137, 9), 0);
  EXPECT_NE(f.at(139, 9), 0);
  EXPECT_EQ(f.at(135, 12), 0);
  EXPECT_EQ(f.at(141, 12), 0);
  EXPECT_NE(f.at(142, 12), 0);
  // Down arrow at (138, 16): widths 7, 5, 3, 1.
  EXPECT_EQ(f.at(135, 16), 0);
  EXPECT_EQ(f.at(141, 16), 0);
  EXPECT_EQ(f.at(138, 19), 0);
  EXPECT_NE(f.at(137, 19), 0);
}

TEST(PanelPaint, PressedSpinButtonSinksAndMovesItsArrow) {
  ditherPanelState s = plainState();
  s.spin = 1;
  const frame f = paint(kShelfPanelSize, 1, s);
  EXPECT_EQ(f.at(131, 6), 106);
  EXPECT_EQ(f.at(132, 7), 166);
  EXPECT_EQ(f.at(139, 10), 0);  // the arrow's tip moved one pixel right and down
  EXPECT_NE(f.at(138, 9), 0);
}

TEST(PanelPaint, ArrowsOfScaleTwo) {
  const frame f = paint(kShelfPanelSize, 2, plainState());
  // Spin rectangle (262,12)-(292,46), upper button to row 27; arrow tip at (277, 17), 2 × 2.
  for (int y : {17, 18}) {
    EXPECT_EQ(f.at(277, y), 0);
    EXPECT_EQ(f.at(278, y), 0);
    EXPECT_NE(f.at(276, y), 0);
    EXPECT_NE(f.at(279, y), 0);
  }
  EXPECT_EQ(f.at(271, 23), 0);
  EXPECT_EQ(f.at(284, 24), 0);
  EXPECT_NE(f.at(285, 24), 0);
}

// The bounding box of the black pixels inside r, and how many there are.
struct ink {
  panelRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  int count = 0;
};
ink blackIn(const frame& f, panelRect r) {
  ink k;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (f.at(x, y) == 0) {
        ++k.count;
        k.box = {std::min(k.box.left, x), std::min(k.box.top, y), std::max(k.box.right, x + 1),
                 std::max(k.box.bottom, y + 1)};
      }
  return k;
}

bool operator==(const panelRect& a, const panelRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The check box grows with the panel; at scale 1 it is the 13-pixel box it has always been.
TEST(PanelPaint, TheCheckBoxScalesWithThePanel) {
  const struct {
    double factor;
    panelRect box, mark;  // the well and its mark's extent
    int markPixels;
    int limitText;  // where the caption "Limit" starts
  } cases[] = {
      {1, {187, 7, 200, 20}, {190, 10, 197, 17}, 16, 203},   // rows of 1, 2, 3, 1, 4, 3, 2
      {2, {374, 14, 400, 40}, {380, 20, 394, 34}, 64, 406},  // blocks of 2 by 2
      {8, {1496, 56, 1600, 160}, {1520, 80, 1576, 136}, 1024, 1624},
      {0.5, {94, 4, 100, 10}, {95, 5, 99, 9}, 6, 102},  // every other row of the mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    for (double limit : {1.0, 0.0}) {
      ditherPanelState s = plainState();
      s.values[1] = limit;
      const frame f = paint(kShelfPanelSize, c.factor, s);
      // Grey top-left edge, white bottom-right edge, the face around it.
      EXPECT_EQ(f.at(c.box.left, c.box.top), 166);
      EXPECT_EQ(f.at(c.box.right - 1, c.box.bottom - 1), 255);
      EXPECT_EQ(f.at(c.box.left - 1, c.box.top), 245);
      EXPECT_EQ(f.at(c.box.right, c.box.bottom - 1), 245);
      EXPECT_EQ(f.at(c.box.left, c.box.bottom), 245);
      const ink mark = blackIn(f, c.box);
      EXPECT_EQ(mark.count, limit != 0 ? c.markPixels : 0);
      if (limit != 0) {
        EXPECT_TRUE(mark.box == c.mark);
      }
    }
    const auto labels =
        ditherLabels(scaled(kShelfPanelSize, c.factor), kShelfPanelSize, plainState());
    EXPECT_EQ(labels[3].X, c.limitText);
  }
}

// A list's drop-down button and its arrow grow with the panel; at scale 1 they are the 17-pixel
// button they have always been.
TEST(PanelPaint, TheListButtonScalesWithThePanel) {
  const struct {
    double factor;
    panelRect button, arrow;  // the dither list's button and its arrow's extent
    int arrowPixels;
  } cases[] = {
      {1, {154, 34, 171, 51}, {159, 41, 166, 45}, 16},
      {2, {310, 66, 344, 104}, {320, 82, 334, 90}, 64},
      {8, {1246, 258, 1382, 422}, {1286, 325, 1342, 357}, 1024},
      {0.5, {76, 18, 85, 25}, {77, 20, 84, 24}, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    const frame f = paint(kShelfPanelSize, c.factor, plainState());
    EXPECT_EQ(f.at(c.button.left, c.button.top), 227);
    EXPECT_EQ(f.at(c.button.right - 1, c.button.bottom - 1), 106);
    EXPECT_EQ(f.at(c.button.left - 1, c.button.top + 3), 255);  // the list's white field
    const ink arrow = blackIn(f, c.button);
    EXPECT_EQ(arrow.count, c.arrowPixels);
    EXPECT_TRUE(arrow.box == c.arrow);
    const auto labels =
        ditherLabels(scaled(kShelfPanelSize, c.factor), kShelfPanelSize, plainState());
    EXPECT_EQ(labels[6].X + labels[6].Width, c.button.left - 1);  // the list text ends before it
  }
}

TEST(PanelPaint, SelectionBandAndCaret) {
  ditherPanelState s = plainState();
  s.focus = 0;
  s.caret = 2;
  s.anchor = 0;
  for (double factor : {1.0, 2.0}) {
    const frame f = paint(kShelfPanelSize, factor, s);
    const int fx = static_cast<int>(std::round(100 * factor));
    const int fy = static_cast<int>(std::round(4 * factor));
    const int fontHeight = static_cast<int>(std::round(11 * factor));
    const int xa = fx + 4;
    const int xb = fx + 4 + static_cast<int>(std::round(12 * factor));
    EXPECT_EQ(f.at(xa, fy + 3), 190) << factor;
    EXPECT_EQ(f.at(xb - 1, fy + 2 + fontHeight), 190) << factor;
    EXPECT_EQ(f.at(xb, fy + 3), 255) << factor;
    EXPECT_EQ(f.at(xa - 1, fy + 3), 255) << factor;
    EXPECT_EQ(f.at(xa, fy + 3 + fontHeight), 255) << factor;
  }
  s.anchor = 2;  // caret after "16", no selection: a one-pixel black column
  const frame f = paint(kShelfPanelSize, 1, s);
  EXPECT_EQ(f.at(116, 7), 0);
  EXPECT_EQ(f.at(116, 17), 0);
  EXPECT_EQ(f.at(115, 7), 255);
  EXPECT_EQ(f.at(117, 7), 255);
}

TEST(PanelPaint, LabelsOfBothLayouts) {
  ditherPanelState s = plainState();
  s.values[4] = 10;
  const auto shelf = ditherLabels(kShelfPanelSize, kShelfPanelSize, s);
  ASSERT_EQ(shelf.size(), 7u);
  const char* texts[] = {"Final Bit Depth:", "16",   "Bit",       "Limit",
                         "Dither Type:",     "Amp:", "Triangular"};
  // The captions may be drawn smaller to fit; the field's and the list's texts never are.
  const bool shrinks[] = {true, false, true, true, true, true, false};
  for (size_t i = 0; i < shelf.size(); ++i) {
    EXPECT_EQ(shelf[i].Text, texts[i]);
    EXPECT_EQ(shelf[i].Height, 13);
    EXPECT_EQ(shelf[i].Points, 12);
    EXPECT_EQ(shelf[i].Fit == tessel::panel::Overflow::Shrink, shrinks[i]) << texts[i];
  }
  // The captions reach to 2 pixels before the next control: the field, the check box, the
  // panel's edge, the list and the dial.
  const struct {
    size_t label;
    int left, right;
  } captions[] = {{0, 4, 98}, {2, 156, 185}, {3, 203, 239}, {4, 8, 72}, {5, 182, 208}};
  for (const auto& c : captions) {
    EXPECT_EQ(shelf[c.label].X, c.left) << texts[c.label];
    EXPECT_EQ(shelf[c.label].X + shelf[c.label].Width, c.right) << texts[c.label];
  }
  EXPECT_EQ(shelf[1].X, 104);  // field left + 4
  EXPECT_EQ(shelf[1].Width, 27);
  EXPECT_EQ(shelf[3].X, 203);  // switch left + 16
  EXPECT_EQ(shelf[3].Y, 6 + (17 - 11) / 2 - 2);
  EXPECT_EQ(shelf[6].Width, 99 - 24);

  const auto fir = ditherLabels(kFIRPanelSize, kFIRPanelSize, s);
  ASSERT_EQ(fir.size(), 9u);
  EXPECT_EQ(fir[7].Text, "Noiseshaper Type:");
  EXPECT_EQ(fir[8].Text, "Sony \"Super Bit Mapping\"");
  const auto doubled = ditherLabels(scaled(kFIRPanelSize, 2), kFIRPanelSize, s);
  EXPECT_EQ(doubled[7].X, 16);
  EXPECT_EQ(doubled[7].Y, 124);
  EXPECT_EQ(doubled[7].Width, 188);  // to 2 x (104 - 2)
}

TEST(PanelPaint, CaptionPainterGetsTheFrameAndItsLabels) {
  int calls = 0;
  const EditorSize size{482, 112};
  ditherCaptions captions;
  captions.paint = [&](std::span<uint8_t> f, EditorSize s, EditorSize logical,
                       std::span<const tessel::panel::Label> labels) {
    ++calls;
    EXPECT_EQ(f.size(), 482u * 112 * 4);
    EXPECT_EQ(s.Width, size.Width);
    EXPECT_EQ(logical.Height, 56);
    EXPECT_EQ(labels.size(), 7u);
    f[0] = 1;  // the painter's ink lands in the returned frame
  };
  auto frame = ditherPanel(size, kShelfPanelSize, plainState(), captions);
  EXPECT_EQ(calls, 1);
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(frame[0], 1);
}

TEST(PanelPaint, DegenerateSizesGiveNoFrame) {
  EXPECT_TRUE(ditherPanel({0, 56}, kShelfPanelSize, plainState(), {}).empty());
  EXPECT_TRUE(ditherPanel({241, 56}, {0, 0}, plainState(), {}).empty());
  // Tiny but valid frames are painted without a dial outline and do not crash.
  EXPECT_EQ(ditherPanel({3, 2}, kFIRPanelSize, plainState(), {}).size(), 3u * 2 * 4);
}

// Whole frames, captions left out (the view's caption painter draws them), against reference
// pictures that were reviewed by eye. QUILLON_WRITE_REFERENCES=1 rewrites them.
std::filesystem::path referenceDir() {
  return std::filesystem::path(QUILLON_TEST_DIR) / "references";
}

TEST(PanelPaint, ReferencePictures) {
  ditherPanelState s = plainState();
  s.values = {16, 1, 2, 1.5, 10};
  s.focus = 0;
  s.caret = 2;
  s.anchor = 0;
  for (auto [name, logical] :
       {std::pair{"shelf", kShelfPanelSize}, std::pair{"fir", kFIRPanelSize}}) {
    for (double factor : {0.5, 1.0, 2.0, 8.0}) {
      const frame f = paint(logical, factor, s);
      const auto path = referenceDir() / ("panel_" + std::string(name) + "_x" +
                                          std::to_string(factor).substr(0, 3) + ".png");
      testsupport::CheckPicture(path, f.size.Width, f.size.Height, f.pixels);
    }
  }
}

}  // namespace
}  // namespace quillon

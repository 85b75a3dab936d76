// The rasterizer: cells and spans of small shapes, the fill rules, contour closing, edges on
// pixel boundaries, the cell limit, the scanline container, and the visible window giving
// the same coverage as the unrestricted walk.
#include "renderer/detail/rasterizer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "renderer/detail/scanline.h"

namespace tessel::renderer {
namespace {

struct SpanOut {
  int y, x;
  std::vector<int> covers;
  bool operator==(const SpanOut&) const = default;
};

using Contour = std::vector<PointD>;

void addContours(RasterizerScanlineAA& ras, const std::vector<Contour>& contours, bool close) {
  for (const Contour& c : contours) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      ras.AddVertex(c[i].X, c[i].Y, i == 0 ? PathCmdMoveTo : PathCmdLineTo);
    }
    if (close) ras.AddVertex(0, 0, PathCmdEndPoly | PathFlagsClose);
  }
}

std::vector<SpanOut> sweepAll(RasterizerScanlineAA& ras, int minX = INT32_MIN,
                              int maxX = INT32_MAX) {
  std::vector<SpanOut> out;
  if (!ras.RewindScanlines()) return out;
  ScanlineU8 sl;
  sl.Reset(std::max(ras.MinX(), minX), std::min(ras.MaxX(), maxX));
  while (ras.SweepScanline(sl)) {
    for (const auto& s : sl) out.push_back({sl.Y(), s.X, {s.Covers, s.Covers + s.Len}});
  }
  return out;
}

std::vector<SpanOut> rasterize(const std::vector<Contour>& contours, FillingRule rule = FillNonZero,
                               bool close = true) {
  RasterizerScanlineAA ras;
  ras.FillRule(rule);
  addContours(ras, contours, close);
  return sweepAll(ras);
}

const Contour kSquare2x2 = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};

TEST(Rasterizer, IntegerSquareGivesFullSpans) {
  EXPECT_EQ(rasterize({kSquare2x2}),
            (std::vector<SpanOut>{{1, 1, {255, 255}}, {2, 1, {255, 255}}}));
  // Its cells: the right edge +256 and the left edge −256 per row, all with area 0.
  RasterizerScanlineAA ras;
  addContours(ras, {kSquare2x2}, true);
  ASSERT_TRUE(ras.RewindScanlines());
  for (int y : {1, 2}) {
    const auto cells = ras.Cells().ScanlineCellsView(y);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(std::tie(cells[0]->X, cells[0]->Cover, cells[0]->Area), std::make_tuple(1, -256, 0));
    EXPECT_EQ(std::tie(cells[1]->X, cells[1]->Cover, cells[1]->Area), std::make_tuple(3, 256, 0));
  }
  EXPECT_TRUE(ras.Cells().ScanlineCellsView(0).empty());
  EXPECT_TRUE(ras.Cells().ScanlineCellsView(3).empty());
}

TEST(Rasterizer, HalfPixelSquareGivesTwoHalfCells) {
  const Contour square = {{0.5, 0}, {1.5, 0}, {1.5, 1}, {0.5, 1}};
  EXPECT_EQ(rasterize({square}), (std::vector<SpanOut>{{0, 0, {128, 128}}}));
  RasterizerScanlineAA ras;
  addContours(ras, {square}, true);
  ASSERT_TRUE(ras.RewindScanlines());
  const auto cells = ras.Cells().ScanlineCellsView(0);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(std::tie(cells[0]->X, cells[0]->Cover, cells[0]->Area),
            std::make_tuple(0, -256, -65536));
  EXPECT_EQ(std::tie(cells[1]->X, cells[1]->Cover, cells[1]->Area), std::make_tuple(1, 256, 65536));
}

TEST(Rasterizer, OverlapUnderBothFillRules) {
  const Contour a = {{0, 0}, {4, 0}, {4, 1}, {0, 1}};
  const Contour b = {{2, 0}, {6, 0}, {6, 1}, {2, 1}};
  EXPECT_EQ(rasterize({a, b}, FillNonZero),
            (std::vector<SpanOut>{{0, 0, {255, 255, 255, 255, 255, 255}}}));
  EXPECT_EQ(rasterize({a, b}, FillEvenOdd),
            (std::vector<SpanOut>{{0, 0, {255, 255}}, {0, 4, {255, 255}}}));
  // Opposite windings cancel under non-zero too.
  const Contour bReversed = {{2, 0}, {2, 1}, {6, 1}, {6, 0}};
  EXPECT_EQ(rasterize({a, bReversed}, FillNonZero),
            (std::vector<SpanOut>{{0, 0, {255, 255}}, {0, 4, {255, 255}}}));
}

TEST(Rasterizer, OpenContoursAreClosedAndEdgelessPathsGiveNothing) {
  // Closed by the next move-to, and the last one by the sweep.
  const Contour a = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const Contour b = {{4, 0}, {6, 0}, {6, 2}, {4, 2}};
  EXPECT_EQ(rasterize({a, b}, FillNonZero, false), rasterize({a, b}, FillNonZero, true));
  EXPECT_EQ(rasterize({a}, FillNonZero, false).size(), 2u);

  for (const std::vector<Contour>& nothing : std::vector<std::vector<Contour>>{
           {{{3, 3}}},                        // a lone move-to
           {{{0, 1}, {5, 1}}},                // a horizontal edge there and back
           {{{0, 1.5}, {5, 1.5}, {9, 1.5}}},  // horizontal edges only
           {{{2, 2}, {2, 2}, {2, 2}}},        // one point
       }) {
    RasterizerScanlineAA ras;
    addContours(ras, nothing, false);
    EXPECT_FALSE(ras.RewindScanlines());
  }
}

TEST(Rasterizer, EdgeOnPixelBoundaryLeavesNoPartialCell) {
  // Vertical edges at x = 2 and 5 exactly; the rows between are fully covered with no
  // partial pixel, unlike the same square shifted by a quarter pixel.
  const auto spans = rasterize({{{2, 0}, {5, 0}, {5, 3}, {2, 3}}});
  ASSERT_EQ(spans.size(), 3u);
  for (const SpanOut& s : spans) EXPECT_EQ(s, (SpanOut{s.y, 2, {255, 255, 255}}));
  const auto shifted = rasterize({{{2.25, 0}, {5.25, 0}, {5.25, 3}, {2.25, 3}}});
  ASSERT_EQ(shifted.size(), 3u);
  EXPECT_EQ(shifted[0], (SpanOut{0, 2, {192, 255, 255, 64}}));
}

TEST(Rasterizer, SlopedEdgesCoverageIsExact) {
  // A right triangle over 4 × 4 pixels: the diagonal halves the pixels it crosses, and the
  // row sums equal the exact area × 255 to within one step per pixel.
  const auto spans = rasterize({{{0, 0}, {4, 4}, {0, 4}}});
  ASSERT_EQ(spans.size(), 4u);
  for (int y = 0; y < 4; ++y) {
    ASSERT_EQ(spans[y].x, 0);
    ASSERT_EQ(static_cast<int>(spans[y].covers.size()), y + 1);
    for (int x = 0; x < y; ++x) EXPECT_EQ(spans[y].covers[x], 255);
    EXPECT_EQ(spans[y].covers[y], 128);
  }
}

TEST(Rasterizer, CellLimitStopsAddingCellsAndStillRenders) {
  RasterizerScanlineAA ras;
  // Zigzag edges over 1000 rows: each full-height edge leaves about a thousand cells.
  constexpr int kEdges = 1400;
  ras.MoveToD(0.5, 0);
  for (int i = 1; i <= kEdges; ++i) ras.LineToD(0.5 + i * 0.37, (i % 2) ? 1000 : 0);
  const auto spans = sweepAll(ras);
  EXPECT_EQ(ras.Cells().TotalCells(), 1048576u);
  EXPECT_FALSE(spans.empty());
  // Adding more to a full store changes nothing and costs nothing more.
  RasterizerCellsAASimple cells;
  for (int i = 0; i < kEdges + 200; ++i) {
    cells.Line(i * 97, 0, i * 97 + 50, 1000 * 256);
  }
  cells.SortCells();
  EXPECT_EQ(cells.TotalCells(), 1048576u);
}

TEST(Rasterizer, GammaTableMapsCoverage) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  RasterizerScanlineAA ras;
  ras.Gamma(table);
  addContours(ras, {{{0.5, 0}, {1.5, 0}, {1.5, 1}, {0.5, 1}}}, true);
  EXPECT_EQ(sweepAll(ras), (std::vector<SpanOut>{{0, 0, {127, 127}}}));
}

TEST(Scanline, CellsAndSpansMergeAndClipToTheCovers) {
  ScanlineU8 sl;
  sl.Reset(10, 20);  // covers for x 10..21
  sl.ResetSpans();
  sl.AddCell(9, 50);        // left of the covers: ignored
  sl.AddSpan(5, 7, 60);     // 5..11 → 10..11
  sl.AddCell(12, 70);       // continues the span
  sl.AddCell(14, 80);       // a gap: a new span
  sl.AddSpan(15, 100, 90);  // clipped at the end of the covers
  sl.AddSpan(40, 3, 1);     // beyond: nothing
  sl.Finalize(7);
  std::vector<SpanOut> got;
  for (const auto& s : sl) got.push_back({sl.Y(), s.X, {s.Covers, s.Covers + s.Len}});
  EXPECT_EQ(got, (std::vector<SpanOut>{{7, 10, {60, 60, 70}},
                                       {7, 14, {80, 90, 90, 90, 90, 90, 90, 90}}}));
}

// The visible window only drops work that cannot reach the window: the covers inside it are
// those of the unrestricted walk, for random paths reaching far outside.
TEST(Rasterizer, VisibleWindowKeepsTheCoverageInside) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> nearby(-30, 60);
  // Far enough to split long edges and skip many rows, near enough that the unrestricted
  // walk stays under the cell limit.
  std::uniform_real_distribution<double> farX(-3e4, 3e4);
  std::uniform_real_distribution<double> farY(-8e3, 8e3);
  std::bernoulli_distribution pickFar(0.3);
  constexpr int kX1 = 3, kY1 = 2, kX2 = 27, kY2 = 19;
  int compared = 0;
  for (int round = 0; round < 150; ++round) {
    std::vector<Contour> contours(1 + round % 2);
    for (Contour& c : contours) {
      const int n = 2 + static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) {
        c.push_back(
            {pickFar(rng) ? farX(rng) : nearby(rng), pickFar(rng) ? farY(rng) : nearby(rng)});
      }
    }
    const FillingRule rule = round % 2 ? FillEvenOdd : FillNonZero;
    std::map<std::pair<int, int>, int> want, got;
    bool full = false;
    for (bool windowed : {false, true}) {
      RasterizerScanlineAA ras;
      ras.FillRule(rule);
      if (windowed) ras.SetVisibleWindow(kX1, kY1, kX2, kY2);
      addContours(ras, contours, true);
      auto& into = windowed ? got : want;
      const auto spans = sweepAll(ras, kX1, kX2);
      if (!windowed) full = ras.Cells().TotalCells() == 1048576u;
      for (const SpanOut& s : spans) {
        if (s.y < kY1 || s.y > kY2) continue;
        for (std::size_t i = 0; i < s.covers.size(); ++i) {
          const int x = s.x + static_cast<int>(i);
          if (x >= kX1 && x <= kX2) into[{s.y, x}] = s.covers[i];
        }
      }
    }
    if (full) continue;
    ++compared;
    ASSERT_EQ(got, want) << "round " << round;
  }
  EXPECT_GT(compared, 120);
}

}  // namespace
}  // namespace tessel::renderer

// The anti-aliased rasterizer: edges accumulated into subpixel cells, sorted, and swept into
// scanlines of 8-bit coverage through a fill rule and a gamma table.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "renderer/basics.h"

namespace tessel::renderer {

// One pixel cell: the signed vertical extent of the edge pieces in it (Cover, subpixels,
// positive downward) and the sum of those extents times twice their mean x in the cell (Area).
struct CellAA {
  int32_t X;
  int32_t Y;
  int32_t Cover;
  int32_t Area;
};
static_assert(sizeof(CellAA) == 16, "a block of 4096 cells is 64 KiB");

// The cell store. Cells live in blocks of 4096; at most cellBlockLimit blocks are used per path
// and cells beyond are dropped, so a path draws incompletely instead of growing without bound.
class RasterizerCellsAASimple {
 public:
  static constexpr uint32_t kCellBlockShift = 12;
  static constexpr uint32_t kCellBlockSize = 1u << kCellBlockShift;
  static constexpr uint32_t kCellBlockMask = kCellBlockSize - 1;
  static constexpr uint32_t kCellBlockPool = 256;
  static constexpr uint32_t kDefaultBlockLimit = 256;

  explicit RasterizerCellsAASimple(uint32_t cellBlockLimit = kDefaultBlockLimit);

  void Reset();
  // An edge in subpixel coordinates.
  void Line(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  void SortCells();
  // The sorted cells of row y; empty outside the rows or before sorting.
  std::span<const CellAA* const> ScanlineCellsView(int y) const;

  // Limits the work to the cells that can change pixels inside the given pixel rectangle
  // (inclusive bounds): cells in other rows are not stored, edges wholly above or below it
  // are not walked, and edges wholly left or right of it become vertical edges just beside
  // it, which give each row the same covers; cells right of it are kept in the one column
  // after it. The sweep's coverage inside the rectangle is unchanged (for gamma tables that
  // map 0 to 0, as every table the drawing object builds does), so hostile coordinates cost
  // work in proportion to the visible rows only.
  void SetVisibleWindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void ClearVisibleWindow() { window_ = false; }

  uint32_t TotalCells() const { return numCells_; }
  bool Sorted() const { return sorted_; }
  int32_t MinX() const { return minX_; }
  int32_t MinY() const { return minY_; }
  int32_t MaxX() const { return maxX_; }
  int32_t MaxY() const { return maxY_; }
  // The rows the sweep visits: the extents, narrowed to the visible window when one is set.
  int32_t SweepMinY() const { return sortMinY_; }
  int32_t SweepMaxY() const { return sortMaxY_; }

 private:
  struct SortedY {
    uint32_t Start;
    uint32_t Num;
  };
  struct CurrentCell {
    int32_t X;
    int32_t Y;
    int64_t Cover;
    int64_t Area;
  };

  void lineClamped(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  void walk(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  void hline(int64_t ey, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  void setCurrCell(int64_t x, int64_t y);
  void addCurrCell();
  void widen(int64_t x, int64_t y);
  // The next row to walk after skipping rows outside the window, for a walk towards ey2.
  int64_t skipRows(int64_t row, int64_t ey2, int incr) const;

  std::vector<std::unique_ptr<CellAA[]>> blocks_;
  uint32_t cellBlockLimit_;
  uint32_t numCells_ = 0;
  CurrentCell curr_{0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
  std::vector<const CellAA*> sortedCells_;
  std::vector<SortedY> sortedY_;
  int32_t minX_ = 0x7FFFFFFF;
  int32_t minY_ = 0x7FFFFFFF;
  int32_t maxX_ = -0x7FFFFFFF - 1;
  int32_t maxY_ = -0x7FFFFFFF - 1;
  int32_t sortMinY_ = 0;
  int32_t sortMaxY_ = -1;
  bool sorted_ = false;

  bool window_ = false;
  int32_t winX1_ = 0, winY1_ = 0, winX2_ = 0, winY2_ = 0;
};

// The pass-through clipper: lines go to the cell store unchanged.
class RasterizerSlNoClip {
 public:
  void ResetClipping() {}
  void ClipBox(int32_t, int32_t, int32_t, int32_t) {}
  void MoveTo(int32_t x, int32_t y) {
    x1_ = x;
    y1_ = y;
  }
  template <class Sink>
  void LineTo(Sink& sink, int32_t x, int32_t y) {
    sink.Line(x1_, y1_, x, y);
    x1_ = x;
    y1_ = y;
  }

 private:
  int32_t x1_ = 0;
  int32_t y1_ = 0;
};

enum FillingRule : int { FillNonZero = 0, FillEvenOdd = 1 };

class RasterizerScanlineAA {
 public:
  RasterizerScanlineAA();

  void Reset();
  void ClipBox(double x1, double y1, double x2, double y2);
  void FillRule(FillingRule rule) { fillingRule_ = rule; }
  FillingRule FillRule() const { return fillingRule_; }
  void AutoClose(bool on) { autoClose_ = on; }
  // The coverage-to-alpha table, 256 entries.
  void Gamma(const uint8_t table[256]);
  const uint8_t* GammaTable() const { return gamma_; }
  void SetVisibleWindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    outline_.SetVisibleWindow(x1, y1, x2, y2);
  }
  void ClearVisibleWindow() { outline_.ClearVisibleWindow(); }

  // Pixel coordinates.
  void MoveToD(double x, double y);
  void LineToD(double x, double y);
  // Subpixel coordinates.
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  void ClosePolygon();
  void AddVertex(double x, double y, uint32_t cmd);

  bool RewindScanlines();
  template <class Scanline>
  bool SweepScanline(Scanline& sl);

  int32_t MinX() const { return outline_.MinX(); }
  int32_t MinY() const { return outline_.MinY(); }
  int32_t MaxX() const { return outline_.MaxX(); }
  int32_t MaxY() const { return outline_.MaxY(); }
  const RasterizerCellsAASimple& Cells() const { return outline_; }

  // The alpha of a cover × 512 − area value, as the fill rule and the gamma table give it.
  unsigned CalculateAlpha(int64_t area) const {
    int64_t cover = area >> 9;
    if (cover < 0) cover = -cover;
    if (fillingRule_ == FillEvenOdd) {
      cover &= 511;
      if (cover > 256) cover = 512 - cover;
    }
    if (cover > 255) cover = 255;
    return gamma_[cover];
  }

 private:
  enum Status { statusInitial, statusMoveTo, statusLineTo, statusClosed };

  RasterizerCellsAASimple outline_;
  RasterizerSlNoClip clipper_;
  uint8_t gamma_[256];
  FillingRule fillingRule_ = FillNonZero;
  bool autoClose_ = true;
  int32_t startX_ = 0;
  int32_t startY_ = 0;
  Status status_ = statusInitial;
  int32_t scanY_ = 0;
};

template <class Scanline>
bool RasterizerScanlineAA::SweepScanline(Scanline& sl) {
  for (;;) {
    if (scanY_ > outline_.SweepMaxY()) return false;
    sl.ResetSpans();
    const std::span<const CellAA* const> cells = outline_.ScanlineCellsView(scanY_);
    std::size_t i = 0;
    const std::size_t n = cells.size();
    int64_t cover = 0;
    while (i < n) {
      const CellAA* cur = cells[i];
      int32_t x = cur->X;
      int64_t area = cur->Area;
      cover += cur->Cover;
      // Cells with the same x are one pixel.
      while (++i < n) {
        cur = cells[i];
        if (cur->X != x) break;
        area += cur->Area;
        cover += cur->Cover;
      }
      if (area != 0) {
        const unsigned alpha = CalculateAlpha(cover * 512 - area);
        if (alpha != 0) sl.AddCell(x, alpha);
        ++x;
      }
      if (i < n && cur->X > x) {
        const unsigned alpha = CalculateAlpha(cover * 512);
        if (alpha != 0) sl.AddSpan(x, cur->X - x, alpha);
      }
    }
    if (sl.NumSpans() != 0) break;
    ++scanY_;
  }
  sl.Finalize(scanY_);
  ++scanY_;
  return true;
}

}  // namespace tessel::renderer

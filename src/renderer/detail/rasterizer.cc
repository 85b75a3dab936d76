// The cell store's exact integer edge walk and sort, and the rasterizer's contour handling.
#include "renderer/detail/rasterizer.h"

#include <algorithm>
#include <cstring>

namespace tessel::renderer {
namespace {

// Division and remainder rounded towards minus infinity.
inline int64_t floorDiv(int64_t p, int64_t d) {
  int64_t q = p / d;
  // Division in C++ truncates towards zero, so a negative remainder means q is one too high: −7 /
  // 2 gives −3, corrected to −4, and floorMod gives 1, so that −4 · 2 + 1 = −7. The divisor must
  // be positive.
  if (p % d < 0) --q;
  return q;
}
inline int64_t floorMod(int64_t p, int64_t d) {
  int64_t r = p % d;
  if (r < 0) r += d;
  return r;
}

inline int64_t clampSubpixel(int64_t v) {
  return std::clamp<int64_t>(v, -kSubpixelLimit, kSubpixelLimit);
}

inline int32_t saturate32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

constexpr int64_t kDxLimit = int64_t{16384} << kSubpixelShift;

}  // namespace

RasterizerCellsAASimple::RasterizerCellsAASimple(uint32_t cellBlockLimit)
    : cellBlockLimit_(cellBlockLimit) {}

void RasterizerCellsAASimple::Reset() {
  // The blocks stay allocated for the next path, and the visible window stays set. The inverted
  // extents let the first widen() set both ends, and the empty row range 0 to −1 gives a sweep
  // nothing to visit.
  numCells_ = 0;
  curr_ = {0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
  sorted_ = false;
  minX_ = minY_ = 0x7FFFFFFF;
  maxX_ = maxY_ = -0x7FFFFFFF - 1;
  sortMinY_ = 0;
  sortMaxY_ = -1;
}

void RasterizerCellsAASimple::SetVisibleWindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  window_ = true;
  winX1_ = x1;
  winY1_ = y1;
  winX2_ = x2;
  winY2_ = y2;
}

void RasterizerCellsAASimple::widen(int64_t x, int64_t y) {
  const auto x32 = static_cast<int32_t>(x), y32 = static_cast<int32_t>(y);
  minX_ = std::min(minX_, x32);
  maxX_ = std::max(maxX_, x32);
  minY_ = std::min(minY_, y32);
  maxY_ = std::max(maxY_, y32);
}

void RasterizerCellsAASimple::addCurrCell() {
  if ((curr_.Area | curr_.Cover) == 0) return;
  int32_t x = curr_.X;
  if (window_) {
    if (curr_.Y < winY1_ || curr_.Y > winY2_) return;
    // Right of the window only the presence of a cell matters (it ends the span before it).
    if (x > winX2_) x = winX2_ + 1;
  }
  const uint32_t block = numCells_ >> kCellBlockShift;
  // A block is looked for only when its first slot is due: cell 5000 goes to slot 904 of block 1.
  // Once the limit is hit numCells_ no longer moves, so this test drops each later cell too, until
  // Reset().
  if ((numCells_ & kCellBlockMask) == 0) {
    if (block >= cellBlockLimit_) return;  // the store is full: the cell is dropped
    if (block >= blocks_.size()) {
      if (blocks_.capacity() == blocks_.size()) blocks_.reserve(blocks_.size() + kCellBlockPool);
      blocks_.push_back(std::make_unique<CellAA[]>(kCellBlockSize));
    }
  }
  blocks_[block][numCells_ & kCellBlockMask] = {x, curr_.Y, saturate32(curr_.Cover),
                                                saturate32(curr_.Area)};
  ++numCells_;
  widen(x, curr_.Y);
}

void RasterizerCellsAASimple::setCurrCell(int64_t x, int64_t y) {
  // A cell is stored only when the position changes. An edge that comes back to a pixel later
  // makes a second cell with the same X and Y, which the sweep adds up.
  if (curr_.X != x || curr_.Y != y) {
    addCurrCell();
    curr_ = {static_cast<int32_t>(x), static_cast<int32_t>(y), 0, 0};
  }
}

int64_t RasterizerCellsAASimple::skipRows(int64_t row, int64_t ey2, int incr) const {
  if (!window_) return row;
  if (incr > 0) {
    if (row < winY1_) return std::min<int64_t>(winY1_, ey2);
    if (row > winY2_) return ey2;
  } else {
    if (row > winY2_) return std::max<int64_t>(winY2_, ey2);
    if (row < winY1_) return ey2;
  }
  return row;
}

void RasterizerCellsAASimple::hline(int64_t ey, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  // y1 and y2 are offsets within row ey, and the current cell must already be the one of x1,
  // because cover is added to it without a check.
  const int64_t ex1 = x1 >> kSubpixelShift;
  const int64_t ex2 = x2 >> kSubpixelShift;
  const int64_t fx1 = x1 & kSubpixelMask;
  const int64_t fx2 = x2 & kSubpixelMask;

  if (y1 == y2) {
    setCurrCell(ex2, ey);
    return;
  }
  if (window_) {
    if (ey < winY1_ || ey > winY2_) {
      setCurrCell(ex2, ey);
      return;
    }
    if (std::max(ex1, ex2) < winX1_ || std::min(ex1, ex2) > winX2_) {
      curr_.Cover += y2 - y1;
      setCurrCell(ex2, ey);
      return;
    }
  }
  if (ex1 == ex2) {
    curr_.Cover += y2 - y1;
    // With 256 subpixels to a pixel, a vertical edge at offset 64 through a full row downward
    // gives cover 256 and area 128 · 256 = 32768. The sweep's (256 · 512 − 32768) >> 9 is 192, the
    // three quarters of the pixel right of the edge.
    curr_.Area += (fx1 + fx2) * (y2 - y1);
    return;
  }

  // A run across several cells in this row.
  int64_t p = (kSubpixelScale - fx1) * (y2 - y1);
  int64_t first = kSubpixelScale;
  int64_t incr = 1;
  int64_t dx = x2 - x1;
  if (dx < 0) {
    p = fx1 * (y2 - y1);
    first = 0;
    incr = -1;
    dx = -dx;
  }
  // Example at scale 256: x from 128 to 704 and y from 0 to 100 give dx = 576 and p = 12800, so
  // the first cell gets 22 with remainder 128. The middle cell gets 44 and the last one 34, which
  // together make 100.
  int64_t delta = floorDiv(p, dx);
  int64_t mod = floorMod(p, dx);
  curr_.Cover += delta;
  curr_.Area += (fx1 + first) * delta;
  int64_t ex = ex1 + incr;
  setCurrCell(ex, ey);
  y1 += delta;
  if (ex != ex2) {
    // y1 has already moved by delta, so y2 − y1 + delta is the full height of the run again.
    p = kSubpixelScale * (y2 - y1 + delta);
    const int64_t lift = floorDiv(p, dx);
    const int64_t rem = floorMod(p, dx);
    // Keeping mod between −dx and −1 turns the carry test into a comparison with zero.
    mod -= dx;
    while (ex != ex2) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dx;
        ++delta;
      }
      curr_.Cover += delta;
      curr_.Area += kSubpixelScale * delta;
      y1 += delta;
      ex += incr;
      setCurrCell(ex, ey);
    }
  }
  delta = y2 - y1;
  curr_.Cover += delta;
  curr_.Area += (fx2 + kSubpixelScale - first) * delta;
}

void RasterizerCellsAASimple::Line(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  lineClamped(clampSubpixel(x1), clampSubpixel(y1), clampSubpixel(x2), clampSubpixel(y2));
}

void RasterizerCellsAASimple::lineClamped(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const int64_t ex1 = x1 >> kSubpixelShift, ey1 = y1 >> kSubpixelShift;
  const int64_t ex2 = x2 >> kSubpixelShift, ey2 = y2 >> kSubpixelShift;
  if (window_) {
    if (std::max(ey1, ey2) < winY1_ || std::min(ey1, ey2) > winY2_) {
      widen(ex1, ey1);
      widen(ex2, ey2);
      setCurrCell(ex2, ey2);
      return;
    }
    const bool left = std::max(ex1, ex2)<winX1_, right = std::min(ex1, ex2)> winX2_;
    if (left || right) {
      // Beside the window only the covers per row matter, and they do not depend on x:
      // a vertical edge just beside the window gives the same ones.
      widen(ex1, ey1);
      widen(ex2, ey2);
      const int64_t column = left ? int64_t{winX1_} - 1 : int64_t{winX2_} + 1;
      // On the column's left border the offset is 0, so Area stays 0 and the full cover passes to
      // the pixels after it.
      const int64_t x = column << kSubpixelShift;
      setCurrCell(column, ey1);
      walk(x, y1, x, y2);
      return;
    }
  }
  const int64_t dx = x2 - x1;
  if (dx >= kDxLimit || dx <= -kDxLimit) {
    const int64_t cx = (x1 + x2) >> 1;
    const int64_t cy = (y1 + y2) >> 1;
    // Both halves share the midpoint, so no gap opens, and each is tested against the window
    // again. A width of 40,000 pixels splits into four pieces of 10,000.
    lineClamped(x1, y1, cx, cy);
    lineClamped(cx, cy, x2, y2);
    return;
  }
  widen(ex1, ey1);
  widen(ex2, ey2);
  // This has to come before walk(), which adds to the current cell without looking at its
  // position.
  setCurrCell(ex1, ey1);
  walk(x1, y1, x2, y2);
}

// The edge's cells, the current cell being the one of its start.
void RasterizerCellsAASimple::walk(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const int64_t ex1 = x1 >> kSubpixelShift;
  int64_t ey1 = y1 >> kSubpixelShift;
  const int64_t ey2 = y2 >> kSubpixelShift;
  const int64_t fy1 = y1 & kSubpixelMask;
  const int64_t fy2 = y2 & kSubpixelMask;

  if (ey1 == ey2) {
    hline(ey1, x1, fy1, x2, fy2);
    return;
  }

  const int64_t dx = x2 - x1;
  int64_t dy = y2 - y1;
  int incr = 1;

  if (dx == 0) {
    // A vertical edge: whole rows in between get the full cover.
    const int64_t twoFx = (x1 - (ex1 << kSubpixelShift)) << 1;
    int64_t first = kSubpixelScale;
    if (dy < 0) {
      first = 0;
      incr = -1;
    }
    int64_t delta = first - fy1;
    curr_.Cover += delta;
    curr_.Area += twoFx * delta;
    ey1 = skipRows(ey1 + incr, ey2, incr);
    setCurrCell(ex1, ey1);
    delta = first + first - kSubpixelScale;
    const int64_t area = twoFx * delta;
    while (ey1 != ey2) {
      curr_.Cover = delta;
      curr_.Area = area;
      ey1 = skipRows(ey1 + incr, ey2, incr);
      setCurrCell(ex1, ey1);
    }
    delta = fy2 - kSubpixelScale + first;
    curr_.Cover += delta;
    curr_.Area += twoFx * delta;
    return;
  }

  // Several rows: one horizontal run per row, the x of each row boundary by exact steps.
  int64_t p0 = (kSubpixelScale - fy1) * dx;
  int64_t first = kSubpixelScale;
  if (dy < 0) {
    p0 = fy1 * dx;
    first = 0;
    incr = -1;
    dy = -dy;
  }
  const int64_t rowStep = kSubpixelScale * dx;
  int64_t delta = floorDiv(p0, dy);
  int64_t mod = floorMod(p0, dy);
  int64_t xFrom = x1 + delta;
  hline(ey1, x1, fy1, xFrom, first);
  int64_t rows = 0;  // whole rows passed since the first one
  // Skipping rows outside the window: the boundary x after k whole rows has a closed form.
  auto skip = [&](int64_t next) {
    const int64_t target = skipRows(next, ey2, incr);
    if (target == next) return next;
    rows += target > next ? target - next : next - target;
    // The boundary is worked out from the first row and not from the last step, so skipped rows
    // lose no precision. At scale 256 with dx = 301, dy = 1024 and fy1 = 0, p0 and rowStep are
    // 77056; after two whole rows n = 231168 gives an offset of 225 and a remainder of 768, as
    // single steps would.
    const int64_t n = p0 + rows * rowStep;
    xFrom = x1 + floorDiv(n, dy);
    mod = floorMod(n, dy);
    return target;
  };
  const int64_t start = ey1 + incr;
  ey1 = skip(start);
  setCurrCell(xFrom >> kSubpixelShift, ey1);
  if (ey1 != ey2) {
    const int64_t lift = floorDiv(rowStep, dy);
    const int64_t rem = floorMod(rowStep, dy);
    mod -= dy;
    while (ey1 != ey2) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dy;
        ++delta;
      }
      const int64_t xTo = xFrom + delta;
      hline(ey1, xFrom, kSubpixelScale - first, xTo, first);
      xFrom = xTo;
      ++rows;
      const int64_t next = ey1 + incr;
      ey1 = skip(next);
      // skip() leaves mod between 0 and dy − 1 when it jumps, so it is shifted back to the
      // negative range the carry test expects. Without a jump it is already there.
      if (ey1 != next) mod -= dy;
      setCurrCell(xFrom >> kSubpixelShift, ey1);
    }
  }
  hline(ey1, xFrom, kSubpixelScale - first, x2, fy2);
}

void RasterizerCellsAASimple::SortCells() {
  if (sorted_) return;
  // The last cell is still only in curr_ and would be missing from the sweep without this.
  addCurrCell();
  curr_ = {0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
  if (numCells_ == 0 || minY_ > maxY_) {
    sortedCells_.clear();
    sortedY_.clear();
    sortMinY_ = 0;
    sortMaxY_ = -1;
    return;
  }
  sortMinY_ = minY_;
  sortMaxY_ = maxY_;
  if (window_) {
    // The window must not be narrowed between the first edge and the sort: the row index below
    // counts on the stored cells lying within these rows.
    sortMinY_ = std::max(sortMinY_, winY1_);
    sortMaxY_ = std::min(sortMaxY_, winY2_);
  }
  const std::size_t rows = static_cast<std::size_t>(int64_t{sortMaxY_} - sortMinY_ + 1);
  sortedY_.assign(rows, SortedY{0, 0});
  sortedCells_.resize(numCells_);

  // Count per row, then give each row its start.
  for (uint32_t i = 0; i < numCells_; ++i) {
    const CellAA& c = blocks_[i >> kCellBlockShift][i & kCellBlockMask];
    // Start first holds the row's count and then becomes its offset: counts 3, 0, 2 turn into
    // starts 0, 3, 3.
    ++sortedY_[static_cast<std::size_t>(c.Y - sortMinY_)].Start;
  }
  uint32_t start = 0;
  for (SortedY& row : sortedY_) {
    const uint32_t count = row.Start;
    row.Start = start;
    start += count;
  }
  for (uint32_t i = 0; i < numCells_; ++i) {
    const CellAA* c = &blocks_[i >> kCellBlockShift][i & kCellBlockMask];
    SortedY& row = sortedY_[static_cast<std::size_t>(c->Y - sortMinY_)];
    sortedCells_[row.Start + row.Num] = c;
    ++row.Num;
  }
  for (const SortedY& row : sortedY_) {
    if (row.Num < 2) continue;
    const CellAA** begin = sortedCells_.data() + row.Start;
    const CellAA** end = begin + row.Num;
    if (row.Num <= 16) {
      for (const CellAA** i = begin + 1; i < end; ++i) {
        const CellAA* c = *i;
        const CellAA** j = i;
        for (; j > begin && (*(j - 1))->X > c->X; --j) *j = *(j - 1);
        *j = c;
      }
    } else {
      std::sort(begin, end, [](const CellAA* a, const CellAA* b) { return a->X < b->X; });
    }
  }
  sorted_ = true;
}

std::span<const CellAA* const> RasterizerCellsAASimple::ScanlineCellsView(int y) const {
  if (!sorted_ || y < sortMinY_ || y > sortMaxY_) return {};
  const SortedY& row = sortedY_[static_cast<std::size_t>(y - sortMinY_)];
  return {sortedCells_.data() + row.Start, row.Num};
}

RasterizerScanlineAA::RasterizerScanlineAA() {
  for (int i = 0; i < 256; ++i) gamma_[i] = static_cast<uint8_t>(i);
}

void RasterizerScanlineAA::Reset() {
  outline_.Reset();
  status_ = statusInitial;
}

void RasterizerScanlineAA::ClipBox(double x1, double y1, double x2, double y2) {
  Reset();
  clipper_.ClipBox(Upscale(x1), Upscale(y1), Upscale(x2), Upscale(y2));
}

void RasterizerScanlineAA::Gamma(const uint8_t table[256]) {
  std::memcpy(gamma_, table, 256);
}

void RasterizerScanlineAA::MoveTo(int32_t x, int32_t y) {
  // After a sort the next contour begins a new path. Reset() comes first and sets the status to
  // initial, so ClosePolygon() then adds no edge from the old path; without a sort it closes the
  // contour before.
  if (outline_.Sorted()) Reset();
  if (autoClose_) ClosePolygon();
  startX_ = x;
  startY_ = y;
  clipper_.MoveTo(x, y);
  status_ = statusMoveTo;
}

void RasterizerScanlineAA::LineTo(int32_t x, int32_t y) {
  clipper_.LineTo(outline_, x, y);
  status_ = statusLineTo;
}

void RasterizerScanlineAA::MoveToD(double x, double y) {
  MoveTo(Upscale(x), Upscale(y));
}
void RasterizerScanlineAA::LineToD(double x, double y) {
  LineTo(Upscale(x), Upscale(y));
}

void RasterizerScanlineAA::ClosePolygon() {
  // The closed status keeps a second call from adding the edge again; a later LineTo() goes on
  // from the start point and opens the contour once more.
  if (status_ == statusMoveTo || status_ == statusLineTo) {
    clipper_.LineTo(outline_, startX_, startY_);
    status_ = statusClosed;
  }
}

void RasterizerScanlineAA::AddVertex(double x, double y, uint32_t cmd) {
  if (IsMoveTo(cmd)) {
    MoveToD(x, y);
  } else if (IsVertex(cmd)) {
    LineToD(x, y);
  } else if (CloseFlag(cmd) != 0) {
    ClosePolygon();
  }
}

bool RasterizerScanlineAA::RewindScanlines() {
  // Closing must come before the sort, which freezes the cells. A repeated call finds them sorted
  // and just restarts the sweep at the first row.
  if (autoClose_) ClosePolygon();
  outline_.SortCells();
  if (outline_.TotalCells() == 0) return false;
  scanY_ = outline_.SweepMinY();
  return true;
}

}  // namespace tessel::renderer

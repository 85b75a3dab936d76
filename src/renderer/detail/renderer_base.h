// The base renderer (a clip box over a pixel format) and the solid scanline renderer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "renderer/basics.h"

namespace tessel::renderer {

// Inclusive pixel bounds.
struct RectI {
  int X1 = 0;
  int Y1 = 0;
  int X2 = 0;
  int Y2 = 0;
};

template <class PixFmt>
class RendererBase {
 public:
  explicit RendererBase(PixFmt& pixfmt)
      : pixfmt_(&pixfmt), clip_{0, 0, pixfmt.Width() - 1, pixfmt.Height() - 1} {}

  PixFmt& Ren() { return *pixfmt_; }
  int Width() const { return pixfmt_->Width(); }
  int Height() const { return pixfmt_->Height(); }
  const RectI& ClipBoxRect() const { return clip_; }

  // Narrows the box to the buffer; a box that is not at least two pixels each way is refused
  // and leaves nothing drawable.
  bool ClipBox(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    RectI cb{std::max(0, x1), std::max(0, y1), std::min(Width() - 1, x2),
             std::min(Height() - 1, y2)};
    if (cb.X1 < cb.X2 && cb.Y1 < cb.Y2) {
      clip_ = cb;
      return true;
    }
    clip_ = {1, 1, 0, 0};
    return false;
  }

  void Clear(Color c) {
    for (int y = 0; y < Height(); ++y) pixfmt_->CopyHline(0, y, Width(), c);
  }

  void BlendSolidHspan(int x, int y, int len, Color c, const uint8_t* covers,
                       std::size_t numCovers) {
    if (y < clip_.Y1 || y > clip_.Y2) return;
    if (x < clip_.X1) {
      const int cut = clip_.X1 - x;
      len -= cut;
      if (len <= 0) return;
      if (covers != nullptr) {
        if (static_cast<std::size_t>(cut) >= numCovers) return;
        covers += cut;
        numCovers -= static_cast<std::size_t>(cut);
      }
      x = clip_.X1;
    }
    if (static_cast<int64_t>(x) + len > static_cast<int64_t>(clip_.X2) + 1) {
      if (x > clip_.X2) return;
      len = clip_.X2 - x + 1;
    }
    pixfmt_->BlendSolidHspan(x, y, len, c, covers, numCovers);
  }

  // Inclusive ends, in either order.
  void BlendHline(int x1, int y, int x2, Color c, uint8_t cover) {
    if (x1 > x2) std::swap(x1, x2);
    if (y < clip_.Y1 || y > clip_.Y2 || x1 > clip_.X2 || x2 < clip_.X1) return;
    x1 = std::max(x1, clip_.X1);
    x2 = std::min(x2, clip_.X2);
    pixfmt_->BlendHline(x1, y, x2 - x1 + 1, c, cover);
  }

  void BlendPixel(int x, int y, Color c, uint8_t cover) {
    if (inBox(x, y)) pixfmt_->BlendPixel(x, y, c, cover);
  }
  void CopyPixel(int x, int y, Color c) {
    if (inBox(x, y)) pixfmt_->CopyPixel(x, y, c);
  }

 private:
  bool inBox(int x, int y) const {
    return x >= clip_.X1 && y >= clip_.Y1 && x <= clip_.X2 && y <= clip_.Y2;
  }

  PixFmt* pixfmt_;
  RectI clip_;
};

// Blends every span of one scanline with a solid colour.
template <class Scanline, class BaseRenderer>
void RenderScanlineAASolid(const Scanline& sl, BaseRenderer& ren, Color c) {
  const int y = sl.Y();
  for (const auto& span : sl) {
    if (span.Len > 0) {
      ren.BlendSolidHspan(span.X, y, span.Len, c, span.Covers, static_cast<std::size_t>(span.Len));
    } else {
      ren.BlendHline(span.X, y, span.X - span.Len - 1, c, *span.Covers);
    }
  }
}

}  // namespace tessel::renderer

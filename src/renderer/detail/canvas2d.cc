// The drawing object's attach, fill, stroke and solid rendering.
#include "renderer/detail/canvas2d.h"

#include <algorithm>
#include <cmath>

namespace tessel::renderer {
namespace {

// The integer part of v, held to the int range (NaN gives 0).
int truncToInt(double v) {
  // NaN would slip through both range tests below and reach the cast, which is undefined for it.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace

// The converters keep pointers to path_, convCurve_ and strokeGen_, members of this same object.
// It therefore cannot be copied member by member.
Canvas2D::Canvas2D() : convCurve_(path_), convStroke_(convCurve_, strokeGen_) {
  updateGamma();
}

void Canvas2D::Attach(std::span<uint8_t> buf, int width, int height, int stride) {
  rbuf_.Attach(buf, width, height, stride);

  // With the renderers dropped first, a buffer of no pixels leaves renBase_ empty, which is the
  // state fill and stroke test before drawing.
  renBase_.reset();
  pixfmt_.reset();
  renBaseFixed_.reset();
  pixfmtFixed_.reset();

  transform_ = TransAffine{};
  lineWidth_ = 1;
  LineColor({0, 0, 0, 255});
  FillColor({255, 255, 255, 255});
  ClipBox(0, 0, width, height);
  lineCap_ = CapRound;
  lineJoin_ = JoinRound;
  masterAlpha_ = 1;
  antiAliasGamma_ = 1;

  if (width > 0 && height > 0) {
    pixfmt_.emplace(rbuf_);
    renBase_.emplace(*pixfmt_);
    pixfmtFixed_.emplace(rbuf_);
    renBaseFixed_.emplace(*pixfmtFixed_);
    // The earlier ClipBox call ran while no renderer existed and reached only clipBox_ and the
    // rasterizer; this one gives the new renderers the same box.
    ClipBox(0, 0, width, height);
    rasterizer_.Reset();
  }
  // Master alpha and gamma were reset above, so the table must follow. The anti-alias switch, the
  // even-odd flag and the blender choice survive an attach.
  updateGamma();
}

void Canvas2D::ClearAll(Color c) {
  if (pixfmt_) pixfmt_->Clear(c);
  ResetPath();
}

void Canvas2D::ClipBox(double x1, double y1, double x2, double y2) {
  clipBox_ = {x1, y1, x2, y2};
  const int ix1 = truncToInt(x1), iy1 = truncToInt(y1);
  const int ix2 = truncToInt(x2), iy2 = truncToInt(y2);
  if (renBase_) renBase_->ClipBox(ix1, iy1, ix2, iy2);
  if (renBaseFixed_) renBaseFixed_->ClipBox(ix1, iy1, ix2, iy2);
  rasterizer_.ClipBox(x1, y1, x2, y2);
}

RectI Canvas2D::RendererClipBox() const {
  // An inverted box stands for nothing drawable; feed checks for it.
  if (!renBase_) return {1, 1, 0, 0};
  return renBase_->ClipBoxRect();
}

void Canvas2D::MasterAlpha(double a) {
  // NaN fails the comparison and becomes 0.
  masterAlpha_ = a >= 0 ? std::min(a, 1.0) : 0;
  updateGamma();
}

void Canvas2D::AntiAliasGamma(double g) {
  antiAliasGamma_ = g;
  updateGamma();
}

void Canvas2D::AntiAliasOff(bool off) {
  antiAliasOff_ = off;
  updateGamma();
}

// Maps each coverage 0..255 to the one the rasterizer hands on, truncating the result. With gamma
// 2 and master alpha 1, coverage 64 becomes sqrt(64 / 255) × 255 = 127.75, stored as 127.
void Canvas2D::updateGamma() {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) {
    const double a = i / 255.0;
    double v;
    if (antiAliasOff_) {
      v = i == 0 ? 0 : masterAlpha_;
    } else if (a <= 0) {
      v = 0;
    } else if (a >= 1) {
      v = masterAlpha_;
    } else {
      v = std::pow(a, 1 / antiAliasGamma_) * masterAlpha_;
    }
    const double e = v * 255;
    table[i] = static_cast<uint8_t>(e >= 255 ? 255 : e > 0 ? static_cast<int>(e) : 0);
  }
  rasterizer_.Gamma(table);
}

void Canvas2D::DrawPath(DrawPathFlag flag) {
  // Curves and strokes are worked out before the transform is applied, so both need its scale to
  // choose enough points for the final size.
  const double scale = transform_.Scale();
  convCurve_.ApproximationScale(scale);
  strokeGen_.ApproximationScale(scale);
  switch (flag) {
    case FillOnly:
      fill(fillColor_);
      break;
    case StrokeOnly:
      stroke();
      break;
    case FillAndStroke:
      fill(fillColor_);
      stroke();
      break;
    case FillWithLineColor:
      fill(lineColor_);
      break;
  }
}

template <class Source>
void Canvas2D::feed(Source& source) {
  // Only cells that can reach the clip box are kept: see SetVisibleWindow.
  const RectI box = RendererClipBox();
  if (box.X1 > box.X2 || box.Y1 > box.Y2) return;  // nothing drawable
  rasterizer_.SetVisibleWindow(box.X1, box.Y1, box.X2, box.Y2);
  // The transform comes last, after any stroking, so it scales the line width along with the path.
  ConvTransform<Source> transformed(source, transform_);
  transformed.Rewind(0);
  double x = 0, y = 0;
  for (uint32_t cmd = transformed.Vertex(&x, &y); !IsStop(cmd); cmd = transformed.Vertex(&x, &y)) {
    rasterizer_.AddVertex(x, y, cmd);
  }
}

void Canvas2D::fill(Color c) {
  if (!renBase_) return;
  rasterizer_.Reset();
  rasterizer_.FillRule(evenOddFlag_ ? renderer::FillEvenOdd : renderer::FillNonZero);
  feed(convCurve_);
  renderSolid(c);
}

void Canvas2D::stroke() {
  if (!renBase_) return;
  rasterizer_.Reset();
  // Parts of a stroke's outline can overlap, and even-odd would leave holes there, so evenOddFlag_
  // is not consulted.
  rasterizer_.FillRule(renderer::FillNonZero);
  strokeGen_.Width(lineWidth_);
  strokeGen_.LineCap(lineCap_);
  strokeGen_.LineJoin(lineJoin_);
  feed(convStroke_);
  renderSolid(lineColor_);
}

void Canvas2D::renderSolid(Color c) {
  const int m = static_cast<int>(255 * masterAlpha_) & 0xFF;
  // c is a copy, so the stored colour keeps its own alpha. At master alpha 0.5, m is 127 and an
  // alpha of 200 becomes 99.
  c.A = static_cast<uint8_t>(c.A * m / 255);
  if (highPrecisionPlainBlend_) {
    // Neither renderer is checked here: Attach creates both together, and fill and stroke have
    // already returned if there are none.
    sweep(*renBaseFixed_, c);
  } else {
    sweep(*renBase_, c);
  }
}

template <class BaseRenderer>
void Canvas2D::sweep(BaseRenderer& ren, Color c) {
  if (!rasterizer_.RewindScanlines()) return;
  const RectI box = ren.ClipBoxRect();
  // Covers outside the clip box would be clipped away when blended; they are not kept.
  const int32_t minX = std::max(rasterizer_.MinX(), box.X1);
  const int32_t maxX = std::min(rasterizer_.MaxX(), box.X2);
  // The shape lies wholly to the left or right of the clip box, and the scanline must not be given
  // an inverted range.
  if (minX > maxX) return;
  scanline_.Reset(minX, maxX);
  while (rasterizer_.SweepScanline(scanline_)) RenderScanlineAASolid(scanline_, ren, c);
}

}  // namespace tessel::renderer

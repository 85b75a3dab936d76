// The drawing object: a path, its converters, the rasterizer and the pixel formats over an
// attached RGBA buffer, with the fill and stroke state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "renderer/basics.h"
#include "renderer/buffer.h"
#include "renderer/detail/conv.h"
#include "renderer/detail/path.h"
#include "renderer/detail/pixfmt.h"
#include "renderer/detail/rasterizer.h"
#include "renderer/detail/renderer_base.h"
#include "renderer/detail/scanline.h"
#include "renderer/detail/vcgen_stroke.h"

namespace tessel::renderer {

enum DrawPathFlag : int {
  FillOnly = 0,
  StrokeOnly = 1,
  FillAndStroke = 2,
  FillWithLineColor = 3,
};

// Clip rectangle in pixels, as given.
struct RectD {
  double X1 = 0;
  double Y1 = 0;
  double X2 = 0;
  double Y2 = 0;
};

class Canvas2D {
 public:
  Canvas2D();
  Canvas2D(const Canvas2D&) = delete;
  Canvas2D& operator=(const Canvas2D&) = delete;

  // Draws into buf from now on (rows of stride bytes, 4 bytes per pixel) and resets the
  // transform, colours, width, cap, join, clip box, master alpha and gamma. A buffer of no
  // pixels leaves nothing to draw into.
  void Attach(std::span<uint8_t> buf, int width, int height, int stride);

  // Every pixel becomes c, whatever the clip box; the path is emptied.
  void ClearAll(Color c);

  void ResetPath() { path_.RemoveAll(); }
  void MoveTo(double x, double y) { path_.MoveTo(x, y); }
  void LineTo(double x, double y) { path_.LineTo(x, y); }
  void ClosePolygon() { path_.ClosePolygon(); }
  void DrawPath(DrawPathFlag flag);

  void FillColor(Color c) { fillColor_ = c; }
  void LineColor(Color c) { lineColor_ = c; }
  void LineWidth(double w) { lineWidth_ = w; }
  void LineCap(renderer::LineCap c) { lineCap_ = c; }
  void LineJoin(renderer::LineJoin j) { lineJoin_ = j; }
  void FillEvenOdd(bool on) { evenOddFlag_ = on; }
  void Transform(const TransAffine& t) { transform_ = t; }
  void ResetTransformations() { transform_ = TransAffine{}; }
  void ClipBox(double x1, double y1, double x2, double y2);
  // Global opacity 0..1 (out-of-range values are clamped); rebuilds the gamma table.
  void MasterAlpha(double a);
  // The coverage ramp's gamma (positive); rebuilds the gamma table.
  void AntiAliasGamma(double g);
  // Coverage on/off instead of a ramp; rebuilds the gamma table.
  void AntiAliasOff(bool off);
  // Selects the fixed-point plain blender for fills and strokes.
  void HighPrecisionPlainBlend(bool on) { highPrecisionPlainBlend_ = on; }

  Color FillColor() const { return fillColor_; }
  Color LineColor() const { return lineColor_; }
  double LineWidth() const { return lineWidth_; }
  renderer::LineCap LineCap() const { return lineCap_; }
  renderer::LineJoin LineJoin() const { return lineJoin_; }
  bool FillEvenOdd() const { return evenOddFlag_; }
  const TransAffine& Transform() const { return transform_; }
  const RectD& ClipBox() const { return clipBox_; }
  double MasterAlpha() const { return masterAlpha_; }
  double AntiAliasGamma() const { return antiAliasGamma_; }
  const PathStorage& Path() const { return path_; }
  const RasterizerScanlineAA& Rasterizer() const { return rasterizer_; }
  const RenderingBuffer& Buffer() const { return rbuf_; }
  // The clip box the base renderer uses, in inclusive pixel bounds.
  RectI RendererClipBox() const;

 private:
  using CurveConv = ConvCurve<PathStorage>;
  using StrokeConv = ConvAdaptorVCGen<CurveConv, VCGenStroke>;

  void fill(Color c);
  void stroke();
  template <class Source>
  void feed(Source& source);
  void renderSolid(Color c);
  template <class BaseRenderer>
  void sweep(BaseRenderer& ren, Color c);
  void updateGamma();

  RenderingBuffer rbuf_;

  RectD clipBox_;
  ScanlineU8 scanline_;
  RasterizerScanlineAA rasterizer_;
  std::optional<PixFmtRGBA32Plain> pixfmt_;
  std::optional<RendererBase<PixFmtRGBA32Plain>> renBase_;
  std::optional<PixFmtRGBA32PlainFixed> pixfmtFixed_;
  std::optional<RendererBase<PixFmtRGBA32PlainFixed>> renBaseFixed_;
  double masterAlpha_ = 1;
  double antiAliasGamma_ = 1;
  bool antiAliasOff_ = false;
  bool highPrecisionPlainBlend_ = false;
  Color fillColor_{255, 255, 255, 255};
  Color lineColor_{0, 0, 0, 255};
  renderer::LineCap lineCap_ = CapRound;
  renderer::LineJoin lineJoin_ = JoinRound;
  double lineWidth_ = 1;
  bool evenOddFlag_ = false;
  PathStorage path_;
  TransAffine transform_;
  CurveConv convCurve_;
  VCGenStroke strokeGen_;
  StrokeConv convStroke_;
};

// A drawing object with its defaults, attached to nothing yet.
inline std::unique_ptr<Canvas2D> NewCanvas2D() {
  return std::make_unique<Canvas2D>();
}

}  // namespace tessel::renderer

// Whole pictures: the panel's dial (a filled and stroked polygon with a pointer) at its own
// size and at eight times that, compared pixel for pixel with reference PNGs
// (QUILLON_WRITE_REFERENCES=1 rewrites them).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "png_file.h"
#include "renderer/context.h"

namespace tessel::renderer {
namespace {

// The editor's dial in its bounds: a grey polygon of many points with a white outline, and a
// white pointer from the rim to the centre.
void drawDial(Context& ctx, int left, int top, int right, int bottom, double lineWidth,
              double amplitude) {
  const int w = right - left, h = bottom - top;
  const double r = static_cast<float>(0.45 * std::min(w, h) - std::floor(lineWidth / 2));
  const int steps = static_cast<int>(std::nearbyint(2 / std::asin(1 / r)));
  const double phi = std::numbers::pi * (135 + 270 * std::sqrt(amplitude / 4)) / 180;
  auto point = [&](double a, double* x, double* y) {
    *x = std::nearbyint(std::cos(a) * r + w / 2.0) + left + 0.5;
    *y = std::nearbyint(std::sin(a) * r + h / 2.0) + top + 0.5;
  };
  ctx.SetFillColor({166, 166, 166, 255});
  ctx.SetStrokeColor({255, 255, 255, 255});
  ctx.SetLineWidth(lineWidth);
  double x, y;
  ctx.BeginPath();
  point(phi, &x, &y);
  ctx.MoveTo(x, y);
  for (int k = 1; k < steps; ++k) {
    point(phi + 2 * std::numbers::pi * k / steps, &x, &y);
    ctx.LineTo(x, y);
  }
  ctx.ClosePath();
  ctx.Fill();
  ctx.Stroke();
  ctx.BeginPath();
  point(phi, &x, &y);
  ctx.MoveTo(x, y);
  ctx.LineTo(std::nearbyint(w / 2.0) + left + 0.5, std::nearbyint(h / 2.0) + top + 0.5);
  ctx.Stroke();
}

struct Picture {
  const char* file;
  int size;
  double lineWidth;
  double amplitude;
};

TEST(Picture, DialMatchesItsReference) {
  const Picture pictures[] = {
      {"dial_24.png", 24, 2, 1},
      {"dial_192.png", 192, 16, 2.5},
  };
  for (const Picture& p : pictures) {
    auto ctx = NewContext(p.size, p.size);
    ctx->Clear({245, 245, 245, 255});
    drawDial(*ctx, 0, 0, p.size, p.size, p.lineWidth, p.amplitude);
    testsupport::CheckPicture(std::string(RENDERER_REFERENCE_DIR) + "/" + p.file, p.size, p.size,
                              ctx->GetImage().Data);
  }
}

}  // namespace
}  // namespace tessel::renderer

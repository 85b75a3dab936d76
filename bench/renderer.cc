// Milliseconds per frame of a panel-like scene (ten rectangles, a filled and stroked
// 20-point polygon, a two-point stroke) at 1×, 2× and 8× the 241 × 56 panel, with a new
// context per frame as the painter makes it and with one reused context; and the heap
// allocations per frame once the reused context has drawn its first frame. One iteration is
// one frame, so the Time column (in ms) is the time per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "alloc_counter.h"
#include "renderer/context.h"

namespace {

using tessel::renderer::Color;
using tessel::renderer::Context;

constexpr int kBaseW = 241, kBaseH = 56;

Color grey(int g) {
  const auto v = static_cast<uint8_t>(g);
  return {v, v, v, 255};
}

void rect(Context& ctx, double s, int l, int t, int r, int b, int shade) {
  ctx.SetColor(grey(shade));
  const double x = std::round(l * s), y = std::round(t * s);
  ctx.FillRectangle(x, y, std::round(r * s) - x, std::round(b * s) - y);
}

void drawScene(Context& ctx, double s) {
  ctx.Clear(grey(245));
  // A sunken field, two raised buttons, a check box and a drop-down list.
  rect(ctx, s, 100, 4, 149, 26, 255);
  rect(ctx, s, 101, 5, 148, 25, 227);
  rect(ctx, s, 102, 6, 147, 24, 255);
  rect(ctx, s, 131, 6, 146, 15, 106);
  rect(ctx, s, 131, 14, 146, 23, 166);
  rect(ctx, s, 187, 8, 200, 21, 255);
  rect(ctx, s, 74, 32, 173, 53, 255);
  rect(ctx, s, 75, 33, 172, 52, 227);
  rect(ctx, s, 76, 34, 171, 51, 255);
  rect(ctx, s, 154, 34, 171, 51, 245);
  // The dial: 20 points round its centre, filled and outlined, and its pointer.
  const double left = std::round(210 * s), top = std::round(29 * s);
  const double size = std::round(234 * s) - left;
  const double lineWidth = std::max(1.0, std::round(2 * s));
  const double r = 0.45 * size - std::floor(lineWidth / 2);
  auto px = [&](double a) { return std::nearbyint(std::cos(a) * r + size / 2) + left + 0.5; };
  auto py = [&](double a) { return std::nearbyint(std::sin(a) * r + size / 2) + top + 0.5; };
  const double phi = std::numbers::pi * 1.25;
  ctx.SetFillColor(grey(166));
  ctx.SetStrokeColor(grey(255));
  ctx.SetLineWidth(lineWidth);
  ctx.BeginPath();
  ctx.MoveTo(px(phi), py(phi));
  for (int k = 1; k < 20; ++k) {
    const double a = phi + 2 * std::numbers::pi * k / 20;
    ctx.LineTo(px(a), py(a));
  }
  ctx.ClosePath();
  ctx.Fill();
  ctx.Stroke();
  ctx.BeginPath();
  ctx.MoveTo(px(phi), py(phi));
  ctx.LineTo(std::nearbyint(size / 2) + left + 0.5, std::nearbyint(size / 2) + top + 0.5);
  ctx.Stroke();
}

void newContextPerFrame(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto ctx = tessel::renderer::NewContext(kBaseW * scale, kBaseH * scale);
    drawScene(*ctx, scale);
    benchmark::DoNotOptimize(ctx->GetImage().Data.data());
  }
}

void reusedContext(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  auto ctx = tessel::renderer::NewContext(kBaseW * scale, kBaseH * scale);
  drawScene(*ctx, scale);  // the first frame may grow the scratch storage
  testsupport::StartCountingAllocations();
  for (auto _ : state) {
    drawScene(*ctx, scale);
    benchmark::DoNotOptimize(ctx->GetImage().Data.data());
  }
  state.counters["allocs/frame"] =
      static_cast<double>(testsupport::StopCountingAllocations().Allocations) /
      static_cast<double>(state.iterations());
}

BENCHMARK(newContextPerFrame)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(reusedContext)->ArgName("scale")->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

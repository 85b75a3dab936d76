// Caption painting per repaint: the kit's prepared caption fonts against the system-font
// painter, for the panel's labels at scales 1 and 2, and the one-time font preparation.
#include "panel/captions.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "panel/fontstore.h"
#include "panel/x11font.h"

namespace {

using namespace tessel::panel;

const Label panelLabels[] = {
    {"Final Bit Depth:", 4, 7, 76, 13},
    {"16", 86, 7, 40, 13},
    {"Bit", 156, 7, 14, 13},
    {"Limit", 196, 7, 40, 13},
    {"Dither Type:", 8, 36, 60, 13},
    {"Amp:", 182, 36, 25, 13},
    {"Triangular", 74, 36, 80, 13},
    {"Noiseshaper Type:", 8, 62, 90, 13},
    {"Lipshitz", 104, 62, 130, 13},
};

std::vector<Label> scaled(int s) {
  std::vector<Label> out;
  for (Label l : panelLabels) {
    l.X *= s, l.Y *= s, l.Width *= s, l.Height *= s;
    out.push_back(l);
  }
  return out;
}

void BM_PaintColorCaptions(benchmark::State& state) {
  const int s = int(state.range(0));
  const tessel::native::Size size{241 * s, 85 * s};
  std::vector<uint8_t> frame(size_t(size.Width) * size.Height * 4, 245);
  const auto labels = scaled(s);
  colorCaptionFonts();  // prepared once per process, outside the timing
  for (auto _ : state) {
    PaintColorCaptions(frame, size, size, labels);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_PaintColorCaptions)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DrawDarkText(benchmark::State& state) {
  const int s = int(state.range(0));
  const tessel::native::Size size{241 * s, 85 * s};
  std::vector<uint8_t> frame(size_t(size.Width) * size.Height * 4, 245);
  const auto data = fontstore::RegularData();
  auto painter = x11font::Painter::FromData({data.begin(), data.end()}, "built-in");
  painter->SetSize(11 * s);
  const auto labels = scaled(s);
  for (auto _ : state) {
    for (const Label& l : labels)
      painter->DrawDarkText(frame, size, {{l.X, 0}, {l.X + l.Width, size.Height}},
                            {l.X, l.Y + 11 * s}, l.Text);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_DrawDarkText)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PrepareCaptionFont(benchmark::State& state) {
  const int d = int(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(makeCaptionFont(d, 12, {}));
}
BENCHMARK(BM_PrepareCaptionFont)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

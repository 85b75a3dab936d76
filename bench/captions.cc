// Caption painting per repaint: the kit's prepared caption fonts against the system-font
// painter, for the panel's labels at scales 1 and 2, and the one-time font preparation.
#include "panel/captions.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "panel/fontstore.h"
#include "panel/x11font.h"
#include "panel_labels.h"

namespace {

using namespace tessel::panel;

// Times three caption costs: painting the label set with the prepared fonts, drawing the same
// labels one by one through a painter, and building one caption font. Both painting cases use a
// four-byte-per-pixel frame of 241 by 85 times the scale, so their times compare directly. Frame,
// labels and fonts are set up before the loop, and the frame is not cleared between iterations, so
// each pass paints over the last.
void BM_PaintColorCaptions(benchmark::State& state) {
  const int s = int(state.range(0));
  const tessel::native::Size size{241 * s, 85 * s};
  std::vector<uint8_t> frame(size_t(size.Width) * size.Height * 4, 245);
  const auto labels = testsupport::ScaledPanelLabels(s);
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
  const auto labels = testsupport::ScaledPanelLabels(s);
  for (auto _ : state) {
    // Each label gets its own clip, as wide as the label and as high as the frame. The text
    // position lies 11 * s below the label's Y, the same figure as the font size: 22 pixels at
    // scale 2.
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

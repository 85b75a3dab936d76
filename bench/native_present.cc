// Frame conversion into the X server's pixel format: the 32-bit fast path and the general path,
// for the editor panel at several content scales, and the stretched case.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "native/visual.h"

namespace {

using tessel::native::Image;
using tessel::native::pixfmt::Visual;

const Visual kRGB24{24, 32, 32, false, 0xFF0000, 0xFF00, 0xFF};
const Visual kRGB565{16, 16, 32, false, 0xF800, 0x7E0, 0x1F};

// Converts a panel-sized frame (241 x 56 logical pixels at scale state.range(0)) per iteration.
void convert(benchmark::State& state, const Visual& v, bool stretched) {
  const int32_t w = int32_t(241 * state.range(0)), h = int32_t(56 * state.range(0));
  const int32_t sw = stretched ? w / 2 : w, sh = stretched ? h / 2 : h;
  std::vector<uint8_t> src(size_t(sw) * size_t(sh) * 4);
  for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i * 31);
  std::vector<uint8_t> dst(v.Stride(w) * size_t(h));
  const Image img{src.data(), sw, sh, sw * 4};
  for (auto _ : state) {
    benchmark::DoNotOptimize(v.Convert(dst, img, w, h, 0, h));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void BM_ConvertFast(benchmark::State& s) {
  convert(s, kRGB24, false);
}
void BM_ConvertGeneral565(benchmark::State& s) {
  convert(s, kRGB565, false);
}
void BM_ConvertFastStretched(benchmark::State& s) {
  convert(s, kRGB24, true);
}

BENCHMARK(BM_ConvertFast)->Arg(1)->Arg(2)->Arg(8);
BENCHMARK(BM_ConvertGeneral565)->Arg(1)->Arg(2)->Arg(8);
BENCHMARK(BM_ConvertFastStretched)->Arg(2);

}  // namespace

BENCHMARK_MAIN();

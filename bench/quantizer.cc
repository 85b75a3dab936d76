// Nanoseconds per channel-sample of the quantizer's block path on stereo blocks of 512 samples.
#include "quillon/quantizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/dither.h"
#include "dsp/fpenv.h"
#include "edition_cases.h"
#include "quillon/random.h"

namespace {

using tessel::dsp::dither::DitherType;

// Times the quantizer directly, without a processor or context around it. The quantizer and its
// random source live through all iterations of a case, so their state runs on from block to block,
// while the settings and the input stay the same. The case list is the one the processor benchmark
// uses.
constexpr std::size_t kBlock = 512;

// edition, shape, dither type.
void quantizeBlock(benchmark::State& state) {
  const int edition = static_cast<int>(state.range(0));
  const int shape = static_cast<int>(state.range(1));
  const auto type = static_cast<DitherType>(state.range(2));

  quillon::quantizer q(static_cast<quillon::editionKind>(edition));
  quillon::legacyRandom random;
  quillon::quantizerSettings settings;
  settings.bits = 16;
  settings.shape = shape;
  settings.limit = true;
  settings.distribution = type;
  settings.amplitude = 1;
  // Edition 2 runs with frequency 0, the other two with 14000.
  settings.frequency = edition == 2 ? 0 : 14000;

  std::vector<float> in[2], out[2];
  for (int c = 0; c < 2; ++c) {
    in[c].resize(kBlock);
    out[c].resize(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
      // The second channel is shifted by one radian, so the channels differ at equal frequency.
      in[c][i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i) + c));
    }
  }

  for (auto _ : state) {
    // Guard and prepare sit inside the loop, so the time includes entering and leaving the guard
    // and a prepare call with unchanged settings for each block.
    tessel::dsp::FloatEnvironmentGuard guard;
    q.prepare(48000, settings);
    q.process(random, {in[0].data(), out[0].data(), kBlock}, {in[1].data(), out[1].data(), kBlock});
    benchmark::DoNotOptimize(out[0].data());
    benchmark::DoNotOptimize(out[1].data());
    benchmark::ClobberMemory();
  }
  benchcases::CountPerChannelSample(state, 2 * kBlock);
}

}  // namespace

BENCHMARK(quantizeBlock)->Apply(benchcases::EditionShapeDither);

BENCHMARK_MAIN();

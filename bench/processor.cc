// ProcessAudio speed: nanoseconds per channel-sample on stereo blocks of 512 samples, for each
// edition's error feedback with triangular dither and without dither.
#include "quillon/processor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "edition_cases.h"
#include "framework/process.h"

namespace {

// Times whole ProcessAudio calls on a processor set up once per case. Initialize comes first, then
// the parameters are set, then a context is built over the processor's own parameters and given
// both channels. The loop processes the same input block again and again while the processor lives
// on, so whatever state it keeps carries over from one iteration to the next.
constexpr size_t kBlock = 512;

// edition, shape (FIR edition only), dither type.
void ProcessAudio(benchmark::State& state) {
  const int edition = static_cast<int>(state.range(0));
  const int shape = static_cast<int>(state.range(1));
  const int dither = static_cast<int>(state.range(2));
  auto p = std::make_unique<quillon::processor>(static_cast<quillon::editionKind>(edition));
  // A true result means failure here.
  if (p->Initialize(48000, kBlock)) {
    state.SkipWithError("initialize failed");
    return;
  }
  // Shape is set for edition 2 alone; the shared case list passes 0 for the others.
  if (edition == 2) p->Control(quillon::kShapeID).SetPlain(shape);
  p->Control(quillon::kDitherTypeID).SetPlain(dither);

  std::vector<std::vector<float>> in(2, std::vector<float>(kBlock));
  std::vector<std::vector<float>> out(2, std::vector<float>(kBlock));
  for (int c = 0; c < 2; ++c) {
    for (size_t i = 0; i < kBlock; ++i) {
      // The factor c + 1 gives the second channel twice the frequency of the first.
      in[c][i] = static_cast<float>(0.5 * std::sin(0.0305 * (c + 1) * i));
    }
  }
  tessel::process::Context ctx(kBlock, 16, p->GetParameters());
  ctx.Input.Reserve(2);
  ctx.Output.Reserve(2);
  for (int c = 0; c < 2; ++c) {
    ctx.Input.Append(in[c]);
    ctx.Output.Append(out[c]);
  }
  for (auto _ : state) {
    p->ProcessAudio(ctx);
    benchmark::DoNotOptimize(out[0].data());
    benchmark::DoNotOptimize(out[1].data());
    benchmark::ClobberMemory();
  }
  // 2 * 512 makes 1024 channel-samples per iteration.
  benchcases::CountPerChannelSample(state, 2 * kBlock);
}

BENCHMARK(ProcessAudio)->Apply(benchcases::EditionShapeDither);

}  // namespace

BENCHMARK_MAIN();

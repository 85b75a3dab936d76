// The cases and the per-sample figure shared by the processor and quantizer benchmarks, so the
// two report side by side.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace benchcases {

// Each edition with triangular dither (2) and without (0); the FIR edition also at shapes 1, 10.
inline void EditionShapeDither(benchmark::internal::Benchmark* b) {
  b->ArgNames({"edition", "shape", "dither"})
      ->Args({0, 0, 2})
      ->Args({0, 0, 0})
      ->Args({1, 0, 2})
      ->Args({1, 0, 0})
      ->Args({2, 0, 2})
      ->Args({2, 0, 0})
      ->Args({2, 1, 2})
      ->Args({2, 1, 0})
      ->Args({2, 10, 2})
      ->Args({2, 10, 0});
}

// Seconds per channel-sample, which the report shows with an SI prefix ("11.2n" is 11.2 ns).
inline void CountPerChannelSample(benchmark::State& state, std::size_t channelSamples) {
  state.counters["per_channel_sample"] = benchmark::Counter(
      static_cast<double>(channelSamples),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace benchcases

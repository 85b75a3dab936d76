// Cost of one block's parameter-change work in the process context: recording, sorting and
// applying, for a typical automation load and for a full change array in reverse order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "framework/param.h"
#include "framework/process.h"

namespace {

using tessel::process::Context;
using tessel::process::ParameterChange;

std::shared_ptr<tessel::param::Registry> registry(uint32_t count) {
  auto reg = tessel::param::NewRegistry();
  for (uint32_t id = 0; id < count; ++id) (void)reg->Add(tessel::param::New(id, "P").Build());
  return reg;
}

// Host queues, one parameter after another, each in offset order: args are parameters and
// points per parameter, in a 512-sample block.
void BM_TypicalAutomation(benchmark::State& state) {
  const auto params = static_cast<uint32_t>(state.range(0));
  const auto points = static_cast<int32_t>(state.range(1));
  auto ctx = tessel::process::NewContext(512, 512, registry(params));
  for (auto _ : state) {
    ctx->ResetParameterChanges();
    for (uint32_t id = 0; id < params; ++id) {
      for (int32_t p = 0; p < points; ++p) {
        ctx->AddParameterChange({id, p / double(points), p * 512 / points + int32_t(id)});
      }
    }
    ctx->SortParameterChanges();
    for (const ParameterChange& c : ctx->GetParameterChanges()) ctx->ApplyParameterChange(c);
    benchmark::DoNotOptimize(ctx->GetParameterChanges().data());
  }
  state.SetItemsProcessed(state.iterations() * params * points);
  state.counters["changes_per_block"] = double(params * points);
}
BENCHMARK(BM_TypicalAutomation)->Args({5, 1})->Args({5, 16})->Args({32, 64});

// The largest change array (16384 entries) filled in reverse offset order, then overfilled.
void BM_FullArrayReverse(benchmark::State& state) {
  auto ctx = tessel::process::NewContext(16384, 16384, registry(8));
  for (auto _ : state) {
    ctx->ResetParameterChanges();
    for (int32_t i = 0; i < 20000; ++i) {
      ctx->AddParameterChange({uint32_t(i % 8), 0.5, 16383 - (i % 16384)});
    }
    ctx->SortParameterChanges();
    benchmark::DoNotOptimize(ctx->GetParameterChanges().data());
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_FullArrayReverse);

}  // namespace

BENCHMARK_MAIN();

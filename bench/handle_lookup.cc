// The cost of an instance-handle lookup, the first thing every flat callback (process included)
// does: alone, and with several threads looking up one instance or one instance each.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "plugin/handles.h"

namespace {

using tessel::plugin::componentRef;
using tessel::plugin::componentWrapper;
using tessel::plugin::getComponent;
using tessel::plugin::registerComponent;

// Handles of wrappers without components: a lookup never touches the component.
const std::vector<uint64_t>& handles() {
  static const std::vector<uint64_t> hs = [] {
    std::vector<uint64_t> v;
    for (int i = 0; i < 16; ++i)
      v.push_back(registerComponent(std::make_unique<componentWrapper>()));
    return v;
  }();
  return hs;
}

void BM_LookupSameInstance(benchmark::State& state) {
  const uint64_t h = handles()[0];
  for (auto _ : state) {
    componentRef ref = getComponent(h);
    benchmark::DoNotOptimize(ref.wrapper());
  }
}
BENCHMARK(BM_LookupSameInstance)->ThreadRange(1, 4)->UseRealTime();

void BM_LookupOwnInstance(benchmark::State& state) {
  const uint64_t h = handles()[static_cast<size_t>(state.thread_index()) % handles().size()];
  for (auto _ : state) {
    componentRef ref = getComponent(h);
    benchmark::DoNotOptimize(ref.wrapper());
  }
}
BENCHMARK(BM_LookupOwnInstance)->ThreadRange(1, 4)->UseRealTime();

void BM_LookupReleasedHandle(benchmark::State& state) {
  static const uint64_t gone = [] {
    const uint64_t h = registerComponent(std::make_unique<componentWrapper>());
    tessel::plugin::CoreReleaseComponent(h);
    return h;
  }();
  for (auto _ : state) {
    componentRef ref = getComponent(gone);
    benchmark::DoNotOptimize(ref.wrapper());
  }
}
BENCHMARK(BM_LookupReleasedHandle);

}  // namespace

BENCHMARK_MAIN();

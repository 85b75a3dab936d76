// The LV2 plug-in and the VST3 module side by side on the same signal: nanoseconds per
// channel-sample of a whole host call (the VST3 process call, the LV2 run) for each edition,
// without dither and with triangular dither, at blocks of 64 and 512 frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "edition_cases.h"
#include "host.h"
#include "host_objects.h"
#include "lv2_host.h"

namespace {

// Runs one stereo signal through either plug-in format and reports the time per channel-sample.
// The format argument picks a branch of HostCall; each branch loads its plug-in, sets the dither,
// fills the input once and then times nothing but the host call. Both branches end at the same
// counter, so the figures compare directly. This table is indexed by the edition argument, so its
// order must match the edition numbers that the VST3 branch passes to its host.
constexpr const char* kURIs[] = {"urn:orrinproject:quillon", "urn:orrinproject:quillon-iir-win32",
                                 "urn:orrinproject:quillon-fir"};

// A sine of amplitude 0.5 whose frequency doubles on the second channel, so the two channels carry
// different data. Channel 0 at i = 100 gives 0.5 * sin(3.05), about 0.046.
float sample(int channel, size_t i) {
  return static_cast<float>(0.5 * std::sin(0.0305 * (channel + 1) * static_cast<double>(i)));
}

// format (0 VST3, 1 LV2), edition, dither type, block.
void HostCall(benchmark::State& state) {
  const bool lv2 = state.range(0) == 1;
  const int edition = static_cast<int>(state.range(1));
  const double dither = static_cast<double>(state.range(2));
  const int32_t block = static_cast<int32_t>(state.range(3));
  state.SetLabel(lv2 ? "LV2" : "VST3");

  if (lv2) {
    // Declared before the instance, so it is destroyed after it.
    lv2host::World world;
    std::unique_ptr<lv2host::Instance> in =
        lv2host::Instance::Create(world, kURIs[edition], 48000, static_cast<uint32_t>(block));
    if (!in) {
      state.SkipWithError("the LV2 plug-in does not instantiate");
      return;
    }
    in->controls[*in->PortWithSymbol("dither_type")] = static_cast<float>(dither);
    for (uint32_t c = 0; c < 2; ++c) {
      for (int32_t i = 0; i < block; ++i) in->Audio(c)[static_cast<size_t>(i)] = sample(c, i);
    }
    in->Activate();
    for (auto _ : state) {
      in->Run(static_cast<uint32_t>(block));
      // Audio ports 0 and 1 hold the input, and port 2 is output. The two barriers make the
      // compiler treat the buffers as read and changed, so no run can be dropped.
      benchmark::DoNotOptimize(in->Audio(2).data());
      benchmark::ClobberMemory();
    }
  } else {
    std::string error;
    std::unique_ptr<testhost::LoadedModule> module =
        testhost::LoadedModule::Load(testhost::ModulePath(), &error);
    if (!module) {
      state.SkipWithError(error.c_str());
      return;
    }
    testhost::Ref<tessel::vst3::IPluginFactory> factory(module->GetPluginFactory());
    std::unique_ptr<testhost::HostInstance> h =
        testhost::HostInstance::Create(factory.get(), edition, &error);
    // Start returns a text that is empty on success. The null test comes first, so a failed Create
    // never reaches it.
    if (!h || !h->Start(48000, block).empty()) {
      state.SkipWithError("the VST3 class does not start");
      return;
    }
    h->SetPlain(*h->ParameterID("Dither Type"), dither);
    testhost::ProcessBlock data({2}, {2}, block);
    for (size_t c = 0; c < 2; ++c) {
      for (int32_t i = 0; i < block; ++i) {
        data.Input(0, c)[static_cast<size_t>(i)] = sample(static_cast<int>(c), i);
      }
    }
    for (auto _ : state) {
      h->Process(data);
      benchmark::DoNotOptimize(data.Output(0, 0).data());
      benchmark::ClobberMemory();
    }
    // The instance goes first and the factory second, both while the module is still loaded, since
    // their code lives in it.
    h.reset();
    factory.reset();
  }
  // Two channels per frame: a block of 64 counts as 128 samples per iteration. Cases that were
  // skipped have already returned.
  benchcases::CountPerChannelSample(state, 2 * static_cast<size_t>(block));
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"lv2", "edition", "dither", "block"});
  for (int64_t block : {64, 512}) {
    for (int64_t edition : {0, 1, 2}) {
      for (int64_t dither : {0, 2}) {
        // VST3 and LV2 are added in turn for the same settings, so they sit on adjacent report
        // lines; 2 blocks, 3 editions and 2 dither types give 24 cases.
        b->Args({0, edition, dither, block});
        b->Args({1, edition, dither, block});
      }
    }
  }
}

BENCHMARK(HostCall)->Apply(Cases);

}  // namespace

BENCHMARK_MAIN();

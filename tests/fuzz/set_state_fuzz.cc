// Fuzz target: host streams handed to an instance's setState, for each of Quillon's editions,
// as raw bytes or as a valid state with bytes flipped and the end cut off. A load either
// succeeds whole or fails and leaves the instance's state exactly as it was; after a load that
// succeeds, one processed block is finite and lies on the level grid of the loaded bit depth.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../host/host_objects.h"
#include "framework/param.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"
#include "quillon/processor.h"

namespace {

using namespace tessel;

constexpr size_t kBlock = 256;

// One instance per edition, made as the factory makes them, with every parameter moved off
// its default so a load that changes anything shows.
struct editionInstance {
  uint64_t handle = 0;
  std::vector<uint8_t> reference;  // a valid state of this edition, the base for mutations

  explicit editionInstance(int edition) {
    handle = plugin::createInstance(quillon::newProcessor(edition));
    if (!handle) std::abort();
    if (plugin::CoreComponentInitialize(handle) != vst3::kResultOk) std::abort();
    plugin::CoreEditControllerSetParamNormalized(handle, quillon::kProgramID, 0.5);
    for (uint32_t id = 0; id < quillon::kProgramID; ++id) {
      plugin::CoreEditControllerSetParamNormalized(handle, id, 0.3 + 0.1 * id);
    }
    reference = state();
    const vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32,
                                   static_cast<vst3::int32>(kBlock), 44100};
    if (plugin::CoreAudioSetupProcessing(handle, &setup) != vst3::kResultOk ||
        plugin::CoreComponentSetActive(handle, 1) != vst3::kResultOk ||
        plugin::CoreAudioSetProcessing(handle, 1) != vst3::kResultOk) {
      std::abort();
    }
  }

  // One stereo block of a sine that overloads, with a NaN and an infinity in it; every output
  // sample is checked against the word length the loaded state sets.
  void processBlock() {
    static testhost::ProcessBlock block({2}, {2}, kBlock);
    for (size_t i = 0; i < kBlock; ++i) {
      block.Input(0, 0)[i] = static_cast<float>(1.3 * std::sin(0.07 * static_cast<double>(i)));
      block.Input(0, 1)[i] = static_cast<float>(0.2 * std::cos(0.31 * static_cast<double>(i)));
    }
    block.Input(0, 0)[17] = NAN;
    block.Input(0, 1)[99] = -INFINITY;
    block.FillOutputs(NAN);
    if (plugin::CoreAudioProcess(handle, block.data()) != vst3::kResultOk) std::abort();

    const double depth = plugin::CoreEditControllerNormalizedParamToPlain(
        handle, quillon::kDepthID,
        plugin::CoreEditControllerGetParamNormalized(handle, quillon::kDepthID));
    const int bits = static_cast<int>(std::nearbyint(depth));
    const double multiplier = static_cast<float>(std::ldexp(1.0, bits - 1) - 0.5);
    const double inverse = 1.0f / static_cast<float>(multiplier);
    for (size_t c = 0; c < 2; ++c) {
      for (const float v : block.Output(0, c)) {
        if (!std::isfinite(v)) std::abort();
        // A level is single((word + 0.5) * inverse). From 24 bits on, neighbouring levels lie
        // about one single-precision step apart, so the word is looked for beside the estimate.
        const double estimate = std::nearbyint(static_cast<double>(v) / inverse - 0.5);
        bool level = false;
        for (double word = estimate - 1; word <= estimate + 1; ++word) {
          level = level || static_cast<float>((word + 0.5) * inverse) == v;
        }
        if (!level) std::abort();
      }
    }
  }

  std::vector<uint8_t> state() const {
    vst3test::MemoryStream out;
    if (plugin::CoreComponentGetState(handle, out.stream()) != vst3::kResultOk) std::abort();
    return std::move(out.data);
  }
};

editionInstance& instanceOf(int edition) {
  static editionInstance* instances[3] = {new editionInstance(0), new editionInstance(1),
                                          new editionInstance(2)};
  return *instances[edition];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int edition = data[0] % 3;
  const bool mutate = (data[0] & 0x80) != 0;
  editionInstance& inst = instanceOf(edition);

  std::vector<uint8_t> block;
  if (!mutate) {
    block.assign(data + 1, data + size);
  } else {
    // Bytes 1-2: how many bytes of the valid state to keep (0: all); then triples of a
    // little-endian position and an xor mask.
    block = inst.reference;
    if (size >= 3) {
      const size_t keep = (size_t{data[1]} | size_t{data[2]} << 8) % (block.size() + 1);
      for (size_t i = 3; i + 2 < size; i += 3) {
        block[(size_t{data[i]} | size_t{data[i + 1]} << 8) % block.size()] ^= data[i + 2];
      }
      block.resize(keep == 0 ? block.size() : keep);
    }
  }

  const std::vector<uint8_t> before = inst.state();
  vst3test::MemoryStream in(block);
  const vst3::tresult r = plugin::CoreComponentSetState(inst.handle, in.stream());
  if (r != vst3::kResultOk && r != vst3::kResultFalse) std::abort();
  const std::vector<uint8_t> after = inst.state();

  for (uint32_t id = 0; id <= quillon::kProgramID; ++id) {
    const double v = plugin::CoreEditControllerGetParamNormalized(inst.handle, id);
    if (!(v >= 0 && v <= 1)) std::abort();
  }
  if (r != vst3::kResultOk) {
    // A refused block leaves parameters, presence flags and programs as they were.
    if (after != before) std::abort();
    return 0;
  }
  // What loaded saves and loads again to the same bytes.
  vst3test::MemoryStream again(after);
  if (plugin::CoreComponentSetState(inst.handle, again.stream()) != vst3::kResultOk) std::abort();
  if (inst.state() != after) std::abort();
  inst.processBlock();
  return 0;
}

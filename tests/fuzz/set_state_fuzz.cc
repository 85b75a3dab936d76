// Fuzz target: host streams handed to an instance's setState, for each of Quillon's editions,
// as raw bytes or as a valid state with bytes flipped and the end cut off. A load either
// succeeds whole or fails and leaves the instance's state exactly as it was.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../vst3/memory_stream.h"
#include "framework/param.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"
#include "quillon/processor.h"

namespace {

using namespace tessel;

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
  return 0;
}

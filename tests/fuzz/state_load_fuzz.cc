// Fuzz target: arbitrary bytes as a component state, loaded over a few parameters and a loader.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "framework/param.h"
#include "framework/state.h"

namespace {

using namespace tessel;

struct fixture {
  param::Registry reg;
  std::shared_ptr<param::Parameter> params[4];

  fixture() {
    params[0] = param::New(0, "Bit Depth").Range(1, 32).Steps(31).Default(16).Build();
    params[1] = param::Choice(1, "Limit", {{0, "Off", {}}, {1, "On", {}}}).Default(1).Build();
    params[2] = param::New(3, "Dither Amplitude").Range(0, 4).Default(1).Build();
    params[3] = param::New(4, "Frequency").Range(200, 20000).Logarithmic(10).Build();
    if (reg.Add(params[0], params[1], params[2], params[3])) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fixture* f = new fixture();
  double before[4];
  for (int i = 0; i < 4; ++i) before[i] = f->params[i]->GetNormalized();

  // The loader reads the way the processor's block does: a flags byte, then a few values.
  state::Manager m(&f->reg);
  m.SetCustomLoadFunc([](state::Reader& r) -> Error {
    Result<uint8_t> flags = state::ReadUint8(r);
    if (flags.err) return flags.err;
    if (flags.value >= 4) return NewError("fuzz: invalid flags");
    for (uint8_t i = 0; i < (flags.value & 3); ++i) {
      Result<double> v = state::ReadFloat64(r);
      if (v.err) return v.err;
    }
    return {};
  });

  state::BytesReader r(std::span<const uint8_t>(data, size));
  Error err = m.Load(r);

  for (int i = 0; i < 4; ++i) {
    double v = f->params[i]->GetNormalized();
    if (!(v >= 0 && v <= 1)) std::abort();  // values stay normalised and never NaN
    // A failed load leaves every value as it was.
    if (err && !Is(err, Error(state::ErrNoCustomLoader)) && v != before[i]) std::abort();
  }

  // Whatever was loaded saves and reloads to the same values.
  state::BytesWriter w;
  if (state::Manager(&f->reg).Save(w)) std::abort();
  double saved[4];
  for (int i = 0; i < 4; ++i) saved[i] = f->params[i]->GetNormalized();
  state::BytesReader back(w.Bytes());
  if (state::Manager(&f->reg).Load(back)) std::abort();
  for (int i = 0; i < 4; ++i) {
    if (f->params[i]->GetNormalized() != saved[i]) std::abort();
  }
  return 0;
}

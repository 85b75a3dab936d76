// Each class of the built module saved and restored as a host does: round trips into a fresh
// instance, hostile and damaged state blocks, program selection through the controller and by
// automation, and the unit and program-list interfaces.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "host.h"
#include "host_objects.h"

namespace testhost {
namespace {

using namespace std::chrono_literals;

constexpr vst3::ParamID kProgram = 5;
constexpr vst3::ParamID kParamCount = 6;

using bytes = std::vector<uint8_t>;

bytes getState(vst3::IComponent* c) {
  MemoryStream out;
  EXPECT_EQ(c->vtbl->getState(c, out.stream()), vst3::kResultOk);
  return std::move(out.data);
}

vst3::tresult setState(vst3::IComponent* c, const bytes& b) {
  MemoryStream in(b);
  return c->vtbl->setState(c, in.stream());
}

std::string text(const vst3::char16* s) {
  std::string out;
  for (size_t i = 0; i < 128 && s[i]; ++i)
    out.push_back(s[i] < 0x80 ? static_cast<char>(s[i]) : '?');
  return out;
}

// A state block read by hand, following the documented format rather than the module's code.
struct parsedState {
  std::vector<std::pair<uint32_t, double>> records;
  uint32_t marker = 0;
  bytes custom;
};

std::optional<parsedState> parse(const bytes& b) {
  size_t pos = 0;
  auto take = [&](size_t n) -> const uint8_t* {
    if (b.size() - pos < n) return nullptr;
    const uint8_t* p = b.data() + pos;
    pos += n;
    return p;
  };
  auto le = [](const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
  };
  const uint8_t* magic = take(6);
  if (!magic || std::memcmp(magic, "TESSEL", 6) != 0) return std::nullopt;
  const uint8_t* p = take(4);
  if (!p) return std::nullopt;
  const auto version = static_cast<uint32_t>(le(p, 4));
  if (version < 1 || version > 2) return std::nullopt;
  if (!(p = take(4))) return std::nullopt;
  const auto count = static_cast<int32_t>(le(p, 4));
  if (count < 0) return std::nullopt;
  parsedState s;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = take(12);
    if (!r) return std::nullopt;
    s.records.emplace_back(static_cast<uint32_t>(le(r, 4)), std::bit_cast<double>(le(r + 4, 8)));
  }
  if (!(p = take(4))) return std::nullopt;
  s.marker = static_cast<uint32_t>(le(p, 4));
  if (s.marker == 0) return s;
  size_t length = b.size() - pos;
  if (version == 2) {
    if (!(p = take(8))) return std::nullopt;
    const uint64_t declared = le(p, 8);
    if (declared > b.size() - pos) return std::nullopt;
    length = static_cast<size_t>(declared);
  }
  s.custom.assign(b.begin() + static_cast<std::ptrdiff_t>(pos),
                  b.begin() + static_cast<std::ptrdiff_t>(pos + length));
  return s;
}

class StateHostTest : public ClassFixture {
 protected:
  std::unique_ptr<HostInstance> create() {
    std::string error;
    std::unique_ptr<HostInstance> inst = HostInstance::Create(factory_.get(), GetParam(), &error);
    EXPECT_NE(inst, nullptr) << error;
    if (inst) {
      EXPECT_EQ(inst->component->vtbl->initialize(inst->component, nullptr), vst3::kResultOk);
    }
    return inst;
  }

  bool fir() const { return GetParam() == 2; }

  // Plain values away from every default: bit depth, limit, dither type, amplitude, and the
  // noise-shaper type or frequency.
  void setAll(HostInstance& inst, int variant) {
    const double shape = fir() ? 7 + variant : 1000 + 500 * variant;
    const double plain[] = {24.0 - variant, 0, variant % 2 ? 4.0 : 0.0, 2.5 + variant, shape};
    for (vst3::ParamID id = 0; id < 5; ++id) {
      ASSERT_EQ(inst.SetPlain(id, plain[id]), vst3::kResultOk) << id;
    }
  }

  std::vector<double> values(HostInstance& inst) {
    std::vector<double> v;
    for (vst3::ParamID id = 0; id < kParamCount; ++id) {
      v.push_back(inst.controller->vtbl->getParamNormalized(inst.controller, id));
    }
    return v;
  }

  // Every parameter's display text at its current value and at a few fixed ones.
  std::vector<std::string> texts(HostInstance& inst) {
    std::vector<std::string> t;
    for (vst3::ParamID id = 0; id < kParamCount; ++id) {
      const double current = inst.controller->vtbl->getParamNormalized(inst.controller, id);
      for (double v : {current, 0.0, 0.3, 1.0}) {
        vst3::char16 s[128] = {};
        EXPECT_EQ(inst.controller->vtbl->getParamStringByValue(inst.controller, id, v, s),
                  vst3::kResultOk);
        t.push_back(text(s));
      }
    }
    return t;
  }

  vst3::tresult selectProgram(HostInstance& inst, int program) {
    return inst.controller->vtbl->setParamNormalized(inst.controller, kProgram, program / 2.0);
  }

  // The values each program loads, visiting them in the given order.
  std::vector<std::vector<double>> programs(HostInstance& inst, std::vector<int> order) {
    std::vector<std::vector<double>> out;
    for (int p : order) {
      EXPECT_EQ(selectProgram(inst, p), vst3::kResultOk);
      out.push_back(values(inst));
    }
    return out;
  }
};

TEST_P(StateHostTest, RoundTripIntoAFreshInstance) {
  std::unique_ptr<HostInstance> a = create();
  ASSERT_TRUE(a);
  const std::vector<double> defaults = values(*a);
  setAll(*a, 0);
  ASSERT_EQ(selectProgram(*a, 1), vst3::kResultOk);
  setAll(*a, 1);
  const std::vector<double> before = values(*a);
  for (vst3::ParamID id = 0; id < kParamCount; ++id) EXPECT_NE(before[id], defaults[id]) << id;
  const std::vector<std::string> textsBefore = texts(*a);

  const bytes saved = getState(a->component);
  ASSERT_EQ(saved.size(), fir() ? 247u : 271u);
  // The controller's state is the component state again.
  MemoryStream controllerState;
  ASSERT_EQ(a->controller->vtbl->getState(a->controller, controllerState.stream()),
            vst3::kResultOk);
  EXPECT_EQ(controllerState.data, saved);

  // Loading as a host does: component, then the controller with the same bytes, then its own.
  std::unique_ptr<HostInstance> b = create();
  ASSERT_TRUE(b);
  ASSERT_EQ(setState(b->component, saved), vst3::kResultOk);
  MemoryStream sync(saved);
  ASSERT_EQ(b->controller->vtbl->setComponentState(b->controller, sync.stream()), vst3::kResultOk);
  controllerState.position = 0;
  ASSERT_EQ(b->controller->vtbl->setState(b->controller, controllerState.stream()),
            vst3::kResultOk);
  EXPECT_EQ(values(*b), before);
  EXPECT_EQ(texts(*b), textsBefore);
  EXPECT_EQ(getState(b->component), saved);

  // The bank came along: both instances load the same programs, and back again.
  const std::vector<int> order = {0, 2, 1, 0, 1};
  const auto programsA = programs(*a, order);
  EXPECT_EQ(programs(*b, order), programsA);
  EXPECT_EQ(programsA[2], before);  // back on program 1, its edits are kept
  EXPECT_EQ(texts(*b), texts(*a));
  EXPECT_EQ(getState(b->component), getState(a->component));
}

TEST_P(StateHostTest, HostileBlocksChangeNothing) {
  std::unique_ptr<HostInstance> inst = create();
  ASSERT_TRUE(inst);
  setAll(*inst, 0);
  ASSERT_EQ(selectProgram(*inst, 2), vst3::kResultOk);
  setAll(*inst, 1);
  const bytes good = getState(inst->component);
  // A different current state, which every failed load must leave in place.
  setAll(*inst, 2);
  ASSERT_EQ(selectProgram(*inst, 1), vst3::kResultOk);
  const bytes current = getState(inst->component);
  const std::vector<double> currentValues = values(*inst);

  const size_t lengthAt = 14 + 12 * kParamCount + 4;
  const size_t customAt = lengthAt + 8;
  auto patched = [&](size_t at, std::initializer_list<uint8_t> b) {
    bytes out = good;
    std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
  };
  const uint8_t customLength = static_cast<uint8_t>(good.size() - customAt);
  std::vector<std::pair<std::string, bytes>> cases = {
      {"bad magic", patched(0, {'t'})},
      {"version 0", patched(6, {0})},
      {"version 3", patched(6, {3})},
      {"count one more", patched(10, {kParamCount + 1})},
      {"count one less", patched(10, {kParamCount - 1})},
      {"negative count", patched(10, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"custom length one short", patched(lengthAt, {static_cast<uint8_t>(customLength - 1)})},
      {"custom length one long", patched(lengthAt, {static_cast<uint8_t>(customLength + 1)})},
      {"custom length over the limit", patched(lengthAt, {0, 0, 0, 0x10})},
      {"presence flags 4", patched(customAt, {4})},
      {"bank header", patched(customAt + 1, {'X'})},
      {"bank value 1.5", patched(customAt + 5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
  };
  for (size_t n = 0; n < good.size(); ++n) {
    cases.emplace_back("truncated",
                       bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  for (const auto& [name, block] : cases) {
    SCOPED_TRACE(name + " (" + std::to_string(block.size()) + " bytes)");
    EXPECT_EQ(setState(inst->component, block), vst3::kResultFalse);
    EXPECT_EQ(values(*inst), currentValues);
    EXPECT_EQ(getState(inst->component), current);
  }
  ASSERT_EQ(setState(inst->component, good), vst3::kResultOk);
  EXPECT_EQ(getState(inst->component), good);
}

// Bit-flipped and random blocks: each loads whole or changes nothing, and never crashes.
TEST_P(StateHostTest, DamagedBlocksLoadWholeOrNotAtAll) {
  std::unique_ptr<HostInstance> inst = create();
  ASSERT_TRUE(inst);
  setAll(*inst, 1);
  const bytes base = getState(inst->component);
  const uint8_t flagsMask = fir() ? 1 : 3;

  int loaded = 0;
  int refused = 0;
  auto check = [&](const bytes& block) {
    const bytes before = getState(inst->component);
    const std::vector<double> valuesBefore = values(*inst);
    const vst3::tresult r = setState(inst->component, block);
    const bytes after = getState(inst->component);
    if (r != vst3::kResultOk) {
      ASSERT_EQ(r, vst3::kResultFalse);
      ASSERT_EQ(after, before);
      ++refused;
      return;
    }
    ++loaded;
    // Whole: every record of a known id with a finite value is in place, clamped; the custom
    // block is the one given (or the old one when the block has none).
    const std::optional<parsedState> given = parse(block);
    ASSERT_TRUE(given);
    std::vector<double> want = valuesBefore;
    for (const auto& [id, v] : given->records) {
      if (id < kParamCount && std::isfinite(v)) want[id] = std::fmin(std::fmax(v, 0.0), 1.0);
    }
    ASSERT_EQ(values(*inst), want);
    const std::optional<parsedState> now = parse(after);
    ASSERT_TRUE(now);
    bytes wantCustom = given->marker != 0 ? given->custom : parse(before)->custom;
    ASSERT_EQ(now->custom.size(), wantCustom.size());
    wantCustom[0] &= flagsMask;
    ASSERT_EQ(now->custom, wantCustom);
    // Back to the base block for the next case.
    ASSERT_EQ(setState(inst->component, base), vst3::kResultOk);
  };

  for (size_t i = 0; i < base.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      bytes block = base;
      block[i] ^= static_cast<uint8_t>(1 << bit);
      SCOPED_TRACE(testing::Message() << "byte " << i << " bit " << bit);
      check(block);
      if (HasFatalFailure()) return;
    }
  }
  std::mt19937 rng(20261230u + static_cast<unsigned>(GetParam()));
  for (int n = 0; n < 3000; ++n) {
    bytes block(rng() % 400);
    for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
    // Half of them behind a valid header, so the records and the custom block get read.
    if (n % 2 && block.size() >= 14) std::copy(base.begin(), base.begin() + 14, block.begin());
    SCOPED_TRACE(testing::Message() << "random block " << n);
    check(block);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 1000);
}

TEST_P(StateHostTest, ProgramsWhileProcessing) {
  std::string error;
  std::unique_ptr<HostInstance> inst = HostInstance::Create(factory_.get(), GetParam(), &error);
  ASSERT_TRUE(inst) << error;
  ASSERT_EQ(inst->Start(48000, 64), "");
  setAll(*inst, 0);
  const std::vector<double> program0 = values(*inst);

  // The controller's choice waits for the audio thread's next block.
  ASSERT_EQ(selectProgram(*inst, 2), vst3::kResultOk);
  EXPECT_EQ(values(*inst), program0);
  ProcessBlock block({2}, {2}, 64);
  ASSERT_EQ(inst->Process(block), vst3::kResultOk);
  const std::vector<double> program2 = values(*inst);
  EXPECT_EQ(program2[kProgram], 1.0);
  for (vst3::ParamID id = 0; id < 5; ++id) EXPECT_EQ(program2[id], 0) << id;

  // Automation of the program parameter loads the program inside the block.
  block.inputChanges.Add(kProgram, 10, 0.0);
  ASSERT_EQ(inst->Process(block), vst3::kResultOk);
  EXPECT_EQ(values(*inst), program0);
  block.inputChanges.ClearPoints();
  ASSERT_EQ(inst->Process(block), vst3::kResultOk);
  EXPECT_EQ(values(*inst), program0);
}

// A session as Ardour 7.3 keeps it: the host holds its own copy of every value, read once when
// the plug-in is inserted and then updated only by its own writes and by reading every value
// again when the module asks with restartComponent. It selects "Preset 1" (through the
// controller and the next block, as Ardour does), sets the bit depth, saves its copy beside the
// state, and on re-opening loads the state and sends every saved value back, rounded to single
// precision, through the controller and the first block. The re-opened session sounds as the
// first one did.
TEST_P(StateHostTest, AReopenedSessionWithAPresetSoundsTheSame) {
  constexpr int32_t kBlock = 256;
  auto start = [&]() {
    std::string error;
    std::unique_ptr<HostInstance> inst = HostInstance::Create(factory_.get(), GetParam(), &error);
    EXPECT_TRUE(inst) << error;
    if (inst) {
      EXPECT_EQ(inst->Start(48000, kBlock), "");
    }
    return inst;
  };
  // The host's copy is read again at the module's restart, which comes a little later from a
  // thread of the instance's own.
  auto learn = [&](HostInstance& inst, std::vector<double>& copy) {
    auto restarts = [&] {
      int n = 0;
      for (const ComponentHandler::Call& c : inst.handler.Calls()) {
        n += c.method == "restartComponent" && c.value == vst3::kParamValuesChanged;
      }
      return n;
    };
    for (int i = 0; i < 400 && restarts() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(restarts(), 1);
    copy = values(inst);
  };
  // A render from a freshly set-up processor, as an export starts.
  auto render = [&](HostInstance& inst, ProcessBlock& block) {
    vst3::ProcessSetup setup{vst3::kOffline, vst3::kSample32, kBlock, 48000};
    EXPECT_EQ(inst.processor->vtbl->setProcessing(inst.processor, 0), vst3::kResultOk);
    EXPECT_EQ(inst.component->vtbl->setActive(inst.component, 0), vst3::kResultOk);
    EXPECT_EQ(inst.processor->vtbl->setupProcessing(inst.processor, &setup), vst3::kResultOk);
    EXPECT_EQ(inst.component->vtbl->setActive(inst.component, 1), vst3::kResultOk);
    EXPECT_EQ(inst.processor->vtbl->setProcessing(inst.processor, 1), vst3::kResultOk);
    std::vector<float> out;
    for (int b = 0; b < 16; ++b) {
      for (size_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < kBlock; ++i) {
          const double t = (b * kBlock + i) / 48000.0;
          block.Input(0, c)[static_cast<size_t>(i)] =
              static_cast<float>(0.1 * std::sin(2 * M_PI * (c ? 1499 : 997) * t));
        }
      }
      EXPECT_EQ(inst.Process(block), vst3::kResultOk);
      block.inputChanges.ClearPoints();
      for (size_t c = 0; c < 2; ++c) {
        out.insert(out.end(), block.Output(0, c).begin(), block.Output(0, c).end());
      }
    }
    return out;
  };

  std::unique_ptr<HostInstance> a = start();
  ASSERT_TRUE(a);
  std::vector<double> copy = values(*a);
  ProcessBlock block({2}, {2}, kBlock);
  ASSERT_EQ(selectProgram(*a, 1), vst3::kResultOk);
  block.inputChanges.Add(kProgram, 0, 0.5);
  ASSERT_EQ(a->Process(block), vst3::kResultOk);
  block.inputChanges.ClearPoints();
  learn(*a, copy);
  EXPECT_EQ(copy[0], 0) << "the host's copy after the preset";
  const double depth8 = a->ToNormalized(0, 8);
  ASSERT_EQ(a->controller->vtbl->setParamNormalized(a->controller, 0, depth8), vst3::kResultOk);
  block.inputChanges.Add(0, 0, depth8);
  copy[0] = depth8;
  ASSERT_EQ(a->Process(block), vst3::kResultOk);
  block.inputChanges.ClearPoints();
  EXPECT_EQ(copy, values(*a));
  const bytes saved = getState(a->component);
  const std::vector<double> savedValues = values(*a);
  const std::vector<float> first = render(*a, block);

  std::unique_ptr<HostInstance> b = start();
  ASSERT_TRUE(b);
  ASSERT_EQ(setState(b->component, saved), vst3::kResultOk);
  MemoryStream sync(saved);
  ASSERT_EQ(b->controller->vtbl->setComponentState(b->controller, sync.stream()), vst3::kResultOk);
  for (vst3::ParamID id = 0; id < kParamCount; ++id) {
    const double echo = static_cast<float>(copy[id]);
    ASSERT_EQ(b->controller->vtbl->setParamNormalized(b->controller, id, echo), vst3::kResultOk);
    block.inputChanges.Add(id, 0, echo);
  }
  ASSERT_EQ(b->Process(block), vst3::kResultOk);
  block.inputChanges.ClearPoints();
  EXPECT_EQ(values(*b), savedValues);
  EXPECT_EQ(getState(b->component), saved);
  EXPECT_TRUE(render(*b, block) == first) << "the re-opened session renders differently";
}

TEST_P(StateHostTest, UnitAndProgramListInterfaces) {
  std::unique_ptr<HostInstance> inst = create();
  ASSERT_TRUE(inst);
  void* obj = nullptr;
  ASSERT_EQ(inst->component->vtbl->queryInterface(inst->component, vst3::kIUnitInfoIid.bytes, &obj),
            vst3::kResultOk);
  Ref<vst3::IUnitInfo> unit(static_cast<vst3::IUnitInfo*>(obj));
  EXPECT_EQ(unit->vtbl->getUnitCount(unit.get()), 1);
  vst3::UnitInfo info{};
  ASSERT_EQ(unit->vtbl->getUnitInfo(unit.get(), 0, &info), vst3::kResultOk);
  EXPECT_EQ(info.id, vst3::kRootUnitId);
  EXPECT_EQ(info.parentUnitId, vst3::kNoParentUnitId);
  EXPECT_EQ(text(info.name), "Quillon");
  EXPECT_EQ(info.programListId, 0);
  EXPECT_EQ(unit->vtbl->getUnitInfo(unit.get(), 1, &info), vst3::kInvalidArgument);

  vst3::ProgramListInfo list{};
  ASSERT_EQ(unit->vtbl->getProgramListCount(unit.get()), 1);
  ASSERT_EQ(unit->vtbl->getProgramListInfo(unit.get(), 0, &list), vst3::kResultOk);
  EXPECT_EQ(list.id, 0);
  EXPECT_EQ(text(list.name), "Quillon");
  EXPECT_EQ(list.programCount, 3);
  EXPECT_EQ(unit->vtbl->getProgramListInfo(unit.get(), 1, &list), vst3::kInvalidArgument);

  vst3::char16 name[256] = {};
  const char* names[] = {"Default", "Preset 1", "Preset 2"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(unit->vtbl->getProgramName(unit.get(), 0, i, name), vst3::kResultOk);
    EXPECT_EQ(text(name), names[i]);
  }
  EXPECT_EQ(unit->vtbl->getProgramName(unit.get(), 0, 3, name), vst3::kResultFalse);
  EXPECT_EQ(unit->vtbl->getProgramName(unit.get(), 1, 0, name), vst3::kResultFalse);

  // The program parameter as hosts list it.
  vst3::ParameterInfo p{};
  ASSERT_EQ(inst->controller->vtbl->getParameterCount(inst->controller), 6);
  ASSERT_EQ(inst->controller->vtbl->getParameterInfo(inst->controller, 5, &p), vst3::kResultOk);
  EXPECT_EQ(p.id, kProgram);
  EXPECT_EQ(text(p.title), "Program");
  EXPECT_EQ(p.flags, vst3::ParameterInfo::kIsProgramChange | vst3::ParameterInfo::kIsList |
                         vst3::ParameterInfo::kCanAutomate);
  EXPECT_EQ(p.stepCount, 2);

  // Quillon maps no MIDI controllers and has an editor only by its lower-case name.
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      inst->component->vtbl->queryInterface(inst->component, vst3::kIMidiMappingIid.bytes, &obj),
      vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(inst->controller->vtbl->createView(inst->controller, "Editor"), nullptr);
  EXPECT_EQ(inst->controller->vtbl->createView(inst->controller, nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Classes, StateHostTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace testhost

// Each class of the built module put through the checks a VST3 validator makes on a
// single-component effect: its load sequence, parameter and unit descriptions, and process calls
// in the forms such a tool sends them (flushes, odd block sizes, silence flags, random
// automation, a second thread, a refused mono layout).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "host.h"
#include "host_objects.h"

namespace testhost {
namespace {

// A host context answering IHostApplication, as a validator's is; the module must not need it.
struct hostContext {
  // Clears *obj before comparing ids, so a refused query leaves the caller with null instead of a
  // stale pointer.
  static vst3::tresult queryInterface(void* self, const char* iid, void** obj) {
    if (!obj) return vst3::kInvalidArgument;
    *obj = nullptr;
    if (vst3::iidEqual(iid, vst3::kFUnknownIid) ||
        vst3::iidEqual(iid, vst3::kIHostApplicationIid)) {
      *obj = self;
      // A successful query counts as a reference the caller has to release; the checks that refs
      // is back at 1 rely on this.
      ++static_cast<hostContext*>(self)->refs;
      return vst3::kResultOk;
    }
    return vst3::kNoInterface;
  }
  // The count is only a tally: release never deletes, because the tests keep this object on their
  // stack.
  static vst3::uint32 addRef(void* self) { return ++static_cast<hostContext*>(self)->refs; }
  static vst3::uint32 release(void* self) { return --static_cast<hostContext*>(self)->refs; }
  static vst3::tresult getName(void*, vst3::char16* name) {
    const char16_t text[] = u"vstvalidator";
    // The array length includes the terminator, so the 12 letters go out as 13 units and the
    // copied name ends in a zero.
    for (size_t i = 0; i < sizeof text / sizeof text[0]; ++i) name[i] = text[i];
    return vst3::kResultOk;
  }
  static vst3::tresult createInstance(void*, char*, char*, void** obj) {
    if (obj) *obj = nullptr;
    return vst3::kNoInterface;
  }
  // The entries are positional, so their order has to match the members of IHostApplicationVtbl.
  static constexpr vst3::IHostApplicationVtbl vtbl{&queryInterface, &addRef, &release, &getName,
                                                   &createInstance};

  // Has to stay the first member: the tests hand out the address of base, and the callbacks cast
  // that same address back to hostContext.
  vst3::IHostApplication base{&vtbl};
  // Starts at 1 for the test that owns the object, so a final value of 1 means every reference
  // taken was given back.
  std::atomic<vst3::uint32> refs{1};
};

// Stops at the terminator or after units characters, whichever comes first. Each unit from 0x80 up
// becomes one '?', so the result suits failure messages, not comparisons.
std::string text(const vst3::char16* s, size_t units = 128) {
  std::string out;
  for (size_t i = 0; i < units && s[i]; ++i) {
    out.push_back(s[i] < 0x80 ? static_cast<char>(s[i]) : '?');
  }
  return out;
}

// Returns null when the interface is refused. Otherwise the pointer carries a reference that the
// caller must release. T has to be the interface named by iid, since the cast from void* checks
// nothing; tests that expect a refusal use void.
template <class T>
T* query(void* from, const vst3::Uid& iid) {
  void* out = nullptr;
  auto* u = static_cast<vst3::FUnknown*>(from);
  if (u->vtbl->queryInterface(from, iid.bytes, &out) != vst3::kResultOk) return nullptr;
  return static_cast<T*>(out);
}

// The test parameter is a class index: 0, 1 or 2. The helpers below work on instance_, and the
// tests that process call initialize on the component before startProcessing.
class ValidatorHostTest : public InstanceFixture {
 protected:
  // The validator's set-up around a processing test: buses on, 44100 Hz, 8192-sample blocks,
  // active and processing.
  void startProcessing(vst3::int32 maxSamples = 8192) {
    vst3::IComponent* c = instance_->component;
    vst3::IAudioProcessor* a = instance_->processor;
    ASSERT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kInput, 0, 1), vst3::kResultOk);
    ASSERT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kOutput, 0, 1), vst3::kResultOk);
    // VST3 wants setupProcessing while the component is inactive, then setActive, then
    // setProcessing. A failed ASSERT leaves only this helper; the calling test continues with the
    // failure recorded.
    vst3::ProcessSetup setup{};
    setup.processMode = vst3::kRealtime;
    setup.symbolicSampleSize = vst3::kSample32;
    setup.maxSamplesPerBlock = maxSamples;
    setup.sampleRate = 44100;
    ASSERT_EQ(a->vtbl->setupProcessing(a, &setup), vst3::kResultOk);
    ASSERT_EQ(c->vtbl->setActive(c, 1), vst3::kResultOk);
    ASSERT_EQ(a->vtbl->setProcessing(a, 1), vst3::kResultOk);
  }

  // Undoes startProcessing, ending processing before deactivating and switching the buses off
  // last. The checks are EXPECTs, so one failed step does not keep the later ones from running.
  void stopProcessing() {
    vst3::IComponent* c = instance_->component;
    EXPECT_EQ(instance_->processor->vtbl->setProcessing(instance_->processor, 0), vst3::kResultOk);
    EXPECT_EQ(c->vtbl->setActive(c, 0), vst3::kResultOk);
    EXPECT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kInput, 0, 0), vst3::kResultOk);
    EXPECT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kOutput, 0, 0), vst3::kResultOk);
  }

  // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. An
  // entry is added even when its query fails, so the result always has as many entries as the
  // count that was read.
  std::vector<vst3::ParameterInfo> parameters() {
    vst3::IEditController* e = instance_->controller;
    std::vector<vst3::ParameterInfo> out;
    const vst3::int32 count = e->vtbl->getParameterCount(e);
    for (vst3::int32 i = 0; i < count; ++i) {
      vst3::ParameterInfo info{};
      EXPECT_EQ(e->vtbl->getParameterInfo(e, i, &info), vst3::kResultOk) << i;
      out.push_back(info);
    }
    return out;
  }
};

TEST_P(ValidatorHostTest, LoadSequenceWithAHostContext) {
  vst3::IComponent* c = instance_->component;
  auto* base = query<vst3::IPluginBase>(c, vst3::kIPluginBaseIid);
  // Single-component effect: the plugin base has to be the very object the host already holds as
  // its component.
  ASSERT_EQ(static_cast<void*>(base), static_cast<void*>(c));
  hostContext ctx;
  auto* context = reinterpret_cast<vst3::FUnknown*>(&ctx.base);
  EXPECT_EQ(base->vtbl->initialize(base, context), vst3::kResultOk);
  // The controller is the component: the host does not initialise it separately, but a host
  // that does must not break it.
  EXPECT_EQ(instance_->controller->vtbl->initialize(instance_->controller, context),
            vst3::kResultOk);
  // Nothing needs releasing here, as the expected answer is a null pointer.
  EXPECT_EQ(query<void>(c, vst3::kIConnectionPointIid), nullptr);
  vst3::char8 cid[16] = {};
  // A class id here would tell the host to create a separate controller, so the call has to fail.
  EXPECT_NE(c->vtbl->getControllerClassId(c, cid), vst3::kResultOk);
  base->vtbl->release(base);
  // Two terminate calls answer the two initialize calls above, one through each interface, and
  // both have to succeed.
  EXPECT_EQ(instance_->controller->vtbl->terminate(instance_->controller), vst3::kResultOk);
  EXPECT_EQ(c->vtbl->terminate(c), vst3::kResultOk);
  // Nothing kept the context.
  EXPECT_EQ(ctx.refs.load(), 1u);
}

// The version a class reports in PClassInfo2.sdkVersion ("VST 3.7.14") as major * 100 + minor.
int reportedSdkVersion(vst3::IPluginFactory* factory, int index) {
  // Gives 0 for every failure: no IPluginFactory2, a refused query or a version string that does
  // not parse. The caller can therefore treat any value above 0 as a real version.
  auto* f2 = query<vst3::IPluginFactory2>(factory, vst3::kIPluginFactory2Iid);
  if (!f2) return 0;
  vst3::PClassInfo2 info{};
  const vst3::tresult r = f2->vtbl->getClassInfo2(f2, index, &info);
  f2->vtbl->release(f2);
  int major = 0, minor = 0;
  // Both numbers must be read, so "VST 3" alone gives 0. For "VST 3.7.14" the scan takes 3 and 7
  // and ignores the rest.
  if (r != vst3::kResultOk || std::sscanf(info.sdkVersion, "VST %d.%d", &major, &minor) != 2) {
    return 0;
  }
  // 3.7 becomes 307 and 3.10 becomes 310, so a two-digit minor version still compares as newer.
  return major * 100 + minor;
}

// A class that reports an SDK version of 3.7 or later must say which process-context fields it
// needs; the validator asks the audio processor after the host context was handed over.
TEST_P(ValidatorHostTest, ProcessContextRequirementsFollowTheReportedSdkVersion) {
  auto* f3 = query<vst3::IPluginFactory3>(factory_.get(), vst3::kIPluginFactory3Iid);
  ASSERT_NE(f3, nullptr);
  hostContext ctx;
  EXPECT_EQ(f3->vtbl->setHostContext(f3, reinterpret_cast<vst3::FUnknown*>(&ctx.base)),
            vst3::kResultOk);
  f3->vtbl->release(f3);

  // The test parameter picks the class info, so the version belongs to the same class index as
  // this test run.
  const int version = reportedSdkVersion(factory_.get(), GetParam());
  ASSERT_GT(version, 0) << "no SDK version reported";
  ASSERT_EQ(instance_->component->vtbl->initialize(instance_->component,
                                                   reinterpret_cast<vst3::FUnknown*>(&ctx.base)),
            vst3::kResultOk);
  auto* requirements = query<vst3::IProcessContextRequirements>(
      instance_->processor, vst3::kIProcessContextRequirementsIid);
  // Below 307 the interface is optional. If it is offered anyway, its answer is still checked
  // below.
  if (version >= 307) {
    ASSERT_NE(requirements, nullptr) << "SDK version " << version;
  }
  if (requirements) {
    // Dithering reads neither tempo nor positions.
    EXPECT_EQ(requirements->vtbl->getProcessContextRequirements(requirements), 0u);
    requirements->vtbl->release(requirements);
  }
  // Checked without a terminate before it: neither the factory nor the initialised component may
  // hold a reference to the context, which ends with this test while the fixture's factory lives
  // on.
  EXPECT_EQ(ctx.refs.load(), 1u);
}

// Unit ids are collected first, so that each parameter's unitId can then be looked up among them.
TEST_P(ValidatorHostTest, ParameterDescriptionsFollowTheRules) {
  ASSERT_EQ(instance_->component->vtbl->initialize(instance_->component, nullptr), vst3::kResultOk);
  auto* unit = query<vst3::IUnitInfo>(instance_->component, vst3::kIUnitInfoIid);
  ASSERT_NE(unit, nullptr);
  std::set<vst3::UnitID> units;
  for (vst3::int32 i = 0; i < unit->vtbl->getUnitCount(unit); ++i) {
    vst3::UnitInfo u{};
    ASSERT_EQ(unit->vtbl->getUnitInfo(unit, i, &u), vst3::kResultOk);
    units.insert(u.id);
  }
  unit->vtbl->release(unit);

  const std::vector<vst3::ParameterInfo> params = parameters();
  ASSERT_FALSE(params.empty());
  std::set<vst3::ParamID> ids;
  int bypass = 0;
  for (const vst3::ParameterInfo& p : params) {
    SCOPED_TRACE(text(p.title));
    // insert reports false in second when the id is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(ids.insert(p.id).second) << "duplicate id " << p.id;
    // VST3 leaves plug-ins the ids up to 0x7FFFFFFF; the upper half of the 32-bit range is
    // reserved for the host.
    EXPECT_LE(p.id, 0x7FFFFFFFu);
    EXPECT_GE(p.stepCount, 0);
    EXPECT_NE(p.title[0], u'\0');
    EXPECT_GE(p.defaultNormalizedValue, 0.0);
    EXPECT_LE(p.defaultNormalizedValue, 1.0);
    EXPECT_EQ(units.count(p.unitId), 1u) << "unit " << p.unitId;
    const bool readOnly = (p.flags & vst3::ParameterInfo::kIsReadOnly) != 0;
    // A read-only parameter is an output of the plug-in, so the host may neither automate it nor
    // change programs through it.
    EXPECT_FALSE(readOnly && (p.flags & vst3::ParameterInfo::kCanAutomate));
    EXPECT_FALSE(readOnly && (p.flags & vst3::ParameterInfo::kIsProgramChange));
    if (p.flags & vst3::ParameterInfo::kIsBypass) {
      ++bypass;
      // Passes when bypass is the only flag or when it comes with kCanAutomate. Bypass with some
      // other flag but without kCanAutomate fails.
      EXPECT_TRUE(p.flags == vst3::ParameterInfo::kIsBypass ||
                  (p.flags & vst3::ParameterInfo::kCanAutomate));
    }
  }
  EXPECT_LE(bypass, 1);
  // Asks for the count again, after all descriptions were read, to see that reading them did not
  // change it.
  EXPECT_EQ(instance_->controller->vtbl->getParameterCount(instance_->controller),
            static_cast<vst3::int32>(params.size()));
}

TEST_P(ValidatorHostTest, UnitsAndProgramListsFollowTheRules) {
  auto* unit = query<vst3::IUnitInfo>(instance_->component, vst3::kIUnitInfoIid);
  ASSERT_NE(unit, nullptr);
  std::vector<vst3::UnitInfo> units;
  for (vst3::int32 i = 0; i < unit->vtbl->getUnitCount(unit); ++i) {
    vst3::UnitInfo u{};
    ASSERT_EQ(unit->vtbl->getUnitInfo(unit, i, &u), vst3::kResultOk);
    units.push_back(u);
  }
  int roots = 0;
  std::set<vst3::UnitID> unitIds;
  for (const vst3::UnitInfo& u : units) {
    EXPECT_GE(u.id, 0);
    EXPECT_TRUE(unitIds.insert(u.id).second);
    EXPECT_NE(u.name[0], u'\0');
    EXPECT_GE(u.parentUnitId, -1);
    EXPECT_NE(u.parentUnitId, u.id);
    EXPECT_GE(u.programListId, -1);
    // Only a unit with the root id and no parent counts. The check below wants exactly one, so
    // both a missing and a second root fail.
    if (u.id == vst3::kRootUnitId && u.parentUnitId == vst3::kNoParentUnitId) ++roots;
  }
  EXPECT_EQ(roots, 1);
  // A second pass over the units, once every id is known, so a child may be listed before its
  // parent.
  for (const vst3::UnitInfo& u : units) {
    if (u.parentUnitId != vst3::kNoParentUnitId) {
      EXPECT_EQ(unitIds.count(u.parentUnitId), 1u);
    }
  }

  const vst3::int32 lists = unit->vtbl->getProgramListCount(unit);
  EXPECT_GE(lists, 0);
  std::set<vst3::ProgramListID> listIds;
  for (vst3::int32 l = 0; l < lists; ++l) {
    vst3::ProgramListInfo info{};
    ASSERT_EQ(unit->vtbl->getProgramListInfo(unit, l, &info), vst3::kResultOk);
    EXPECT_GE(info.id, 0);
    EXPECT_TRUE(listIds.insert(info.id).second);
    EXPECT_NE(info.name[0], u'\0');
    EXPECT_GE(info.programCount, 0);
    // Runs one index past the end on purpose. With 3 programs, 0 to 2 must give a name and 3 must
    // be refused; with an empty list, index 0 must be refused.
    for (vst3::int32 p = 0; p <= info.programCount; ++p) {
      // The validator hands over twice the room; only the 128 units of a String128 may change.
      vst3::char16 name[256];
      // The marker makes any write visible: units 128 to 255 must still be '#' after the call,
      // whether it succeeded or not.
      std::fill(std::begin(name), std::end(name), u'#');
      const vst3::tresult r = unit->vtbl->getProgramName(unit, info.id, p, name);
      if (r == vst3::kResultOk) {
        EXPECT_NE(name[0], u'\0') << p;
      }
      EXPECT_EQ(r == vst3::kResultOk, p < info.programCount) << p;
      for (size_t i = 128; i < 256; ++i) ASSERT_EQ(name[i], u'#') << p;
    }
  }
  unit->vtbl->release(unit);
}

TEST_P(ValidatorHostTest, WithoutMidiMappingThereIsNoEventInput) {
  vst3::IComponent* c = instance_->component;
  ASSERT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
  EXPECT_EQ(query<void>(c, vst3::kIMidiMappingIid), nullptr);
  vst3::BusInfo bus{};
  // Bus indices start at 0, so a refusal here means there is no event input at all.
  EXPECT_NE(c->vtbl->getBusInfo(c, vst3::kEvent, vst3::kInput, 0, &bus), vst3::kResultOk);
}

TEST_P(ValidatorHostTest, StateInsideALargerStreamRoundTrips) {
  vst3::IComponent* c = instance_->component;
  ASSERT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
  // The validator writes states into one stream after a header of its own.
  MemoryStream stream(std::vector<uint8_t>(24, 0xEE), 24);
  ASSERT_EQ(c->vtbl->getState(c, stream.stream()), vst3::kResultOk);
  // The stream starts with 24 header bytes and its position behind them, so whatever lies beyond
  // 24 was written by getState.
  const size_t length = stream.data.size() - 24;
  ASSERT_GT(length, 0u);
  // Back to the start of the state, not of the stream. A read moves the position, so the rewind is
  // repeated before the controller reads the same bytes.
  stream.position = 24;
  EXPECT_EQ(c->vtbl->setState(c, stream.stream()), vst3::kResultOk);
  stream.position = 24;
  EXPECT_EQ(instance_->controller->vtbl->setComponentState(instance_->controller, stream.stream()),
            vst3::kResultOk);
  // Loading the state twice must not have written to the stream.
  EXPECT_EQ(stream.data.size(), 24 + length);
}

TEST_P(ValidatorHostTest, FlushesAndOddBlocksProcess) {
  ASSERT_EQ(instance_->component->vtbl->initialize(instance_->component, nullptr), vst3::kResultOk);
  startProcessing();
  ProcessBlock block({2}, {2}, 8192);
  // A host may leave out the context, the events and the parameter changes, so all of them are
  // null for the whole test.
  block.data()->processContext = nullptr;
  block.data()->inputEvents = nullptr;
  block.data()->outputEvents = nullptr;
  block.data()->inputParameterChanges = nullptr;

  // 64 frames of silence, flagged as such.
  block.data()->numSamples = 64;
  // One bit per channel: 3 has bits 0 and 1 set, so both channels of the stereo input are marked
  // silent.
  block.InputBus(0).silenceFlags = 3;
  EXPECT_EQ(instance_->Process(block), vst3::kResultOk);

  // A flush without buses, and one with bus arrays but zero counts.
  vst3::ProcessData flush{};
  // Everything else in the structure is zero: no samples, no buses and null bus pointers.
  flush.symbolicSampleSize = vst3::kSample32;
  EXPECT_EQ(instance_->processor->vtbl->process(instance_->processor, &flush), vst3::kResultOk);
  // The pointers are now valid but the bus counts are still 0, so the module has to go by the
  // counts.
  flush.inputs = &block.InputBus(0);
  flush.outputs = &block.OutputBus(0);
  EXPECT_EQ(instance_->processor->vtbl->process(instance_->processor, &flush), vst3::kResultOk);

  // Random block sizes below the maximum, with every combination of input silence flags.
  std::mt19937 rng(7);
  // Both ends are included, so a block of 0 samples can come up, and the largest still fits the
  // 8192-sample buffers. The fixed seed repeats the sequence from run to run.
  std::uniform_int_distribution<int32_t> size(0, 8191);
  for (int i = 0; i < 64; ++i) {
    block.data()->numSamples = size(rng);
    // i % 4 runs through 0 to 3: no channel silent, the first, the second, both.
    block.InputBus(0).silenceFlags = static_cast<uint64_t>(i % 4);
    ASSERT_EQ(instance_->Process(block), vst3::kResultOk) << block.data()->numSamples;
  }
  stopProcessing();
}

TEST_P(ValidatorHostTest, RandomAutomationProcesses) {
  ASSERT_EQ(instance_->component->vtbl->initialize(instance_->component, nullptr), vst3::kResultOk);
  const std::vector<vst3::ParameterInfo> params = parameters();
  startProcessing();
  ProcessBlock block({2}, {2}, 64);
  std::mt19937 rng(11);
  // Offsets stay inside the 64-sample block. They are drawn independently, so a point may be added
  // with the same offset as the one before it or an earlier one.
  std::uniform_int_distribution<int32_t> offset(0, 63);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  // The number of parameters that change per block: one, two, ten and all. The inner loop caps it,
  // so a class with fewer than ten parameters stays in range.
  for (size_t take : {size_t{1}, size_t{2}, size_t{10}, params.size()}) {
    SCOPED_TRACE(take);
    for (int round = 0; round < 20; ++round) {
      block.inputChanges.Clear();
      for (size_t i = 0; i < std::min(take, params.size()); ++i) {
        const vst3::ParameterInfo& p = params[i];
        // A parameter the host may not automate gets a queue without id or points.
        if (!(p.flags & vst3::ParameterInfo::kCanAutomate)) {
          block.inputChanges.Queue(vst3::kNoParamId);
          continue;
        }
        // Gives 1 to 4 points per queue: round 0 adds one, round 3 adds four, round 4 one again.
        const int points = 1 + round % 4;
        for (int k = 0; k < points; ++k) block.inputChanges.Add(p.id, offset(rng), value(rng));
      }
      // Guarantees a queue without an id in every block, even when all the chosen parameters can
      // be automated.
      block.inputChanges.Queue(vst3::kNoParamId);
      ASSERT_EQ(instance_->Process(block), vst3::kResultOk);
    }
  }
  // Flushes: a queue without points, then no change list at all.
  block.inputChanges.Clear();
  block.inputChanges.Queue(params[0].id);
  // With no samples the next two calls are pure parameter flushes.
  block.data()->numSamples = 0;
  EXPECT_EQ(instance_->Process(block), vst3::kResultOk);
  block.data()->inputParameterChanges = nullptr;
  EXPECT_EQ(instance_->Process(block), vst3::kResultOk);
  stopProcessing();
}

TEST_P(ValidatorHostTest, ProcessesFromASecondThread) {
  ASSERT_EQ(instance_->component->vtbl->initialize(instance_->component, nullptr), vst3::kResultOk);
  startProcessing();
  // startProcessing has switched processing on from this thread; it is switched off again so that
  // the audio thread can make both setProcessing calls itself.
  ASSERT_EQ(instance_->processor->vtbl->setProcessing(instance_->processor, 0), vst3::kResultOk);
  ProcessBlock block({2}, {2}, 64);
  std::atomic<int> failures{0};
  // The thread only counts failures, and the test judges them after the join. The block needs no
  // lock, since this thread does nothing but wait meanwhile.
  std::thread audio([&] {
    vst3::IAudioProcessor* a = instance_->processor;
    if (a->vtbl->setProcessing(a, 1) != vst3::kResultOk) ++failures;
    for (int i = 0; i < 9999; ++i) {
      if (a->vtbl->process(a, block.data()) != vst3::kResultOk) ++failures;
    }
    if (a->vtbl->setProcessing(a, 0) != vst3::kResultOk) ++failures;
  });
  audio.join();
  EXPECT_EQ(failures.load(), 0);
  // The audio thread has already ended processing, so only the deactivation is left and
  // stopProcessing is not used.
  EXPECT_EQ(instance_->component->vtbl->setActive(instance_->component, 0), vst3::kResultOk);
}

TEST_P(ValidatorHostTest, ARefusedMonoLayoutStillProcessesWithTheOwnLayout) {
  vst3::IComponent* c = instance_->component;
  vst3::IAudioProcessor* a = instance_->processor;
  ASSERT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
  vst3::SpeakerArrangement mono = vst3::SpeakerArr::kMono;
  const vst3::tresult r = a->vtbl->setBusArrangements(a, &mono, 1, &mono, 1);
  // A refusal has to be kResultFalse, not just any error: the effect keeps its own layout and the
  // host then asks for it.
  EXPECT_EQ(r, vst3::kResultFalse);
  vst3::SpeakerArrangement arr = 0;
  ASSERT_EQ(a->vtbl->getBusArrangement(a, vst3::kInput, 0, &arr), vst3::kResultOk);
  vst3::BusInfo bus{};
  ASSERT_EQ(c->vtbl->getBusInfo(c, vst3::kAudio, vst3::kInput, 0, &bus), vst3::kResultOk);
  // An arrangement has one bit per speaker, so the bit count is the channel count: stereo has two
  // bits set and must report 2 channels.
  EXPECT_EQ(std::popcount(arr), bus.channelCount);
  startProcessing();
  // Built from the channel count the bus reported, as a host would go on after its mono request
  // was turned down.
  ProcessBlock block({bus.channelCount}, {bus.channelCount}, 64);
  EXPECT_EQ(instance_->Process(block), vst3::kResultOk);
  stopProcessing();
}

// Each value is a class index in the module's factory; a class beyond these three is tested only
// once its index is added.
INSTANTIATE_TEST_SUITE_P(Classes, ValidatorHostTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace testhost

// The component through its flat callbacks: creation, set-up sizes, buses and arrangements,
// activation, processing switch, termination, the observer, failures and null arguments.
#include "plugin/component.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <thread>

#include "fake_processor.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"

namespace tessel::plugin {
namespace {

namespace vst3 = tessel::vst3;
using testing::fakeLog;
using testing::fakeProcessor;
using testing::registeredFake;

// Set-up data as a host would pass it: realtime, 32-bit samples, with the fields not named here
// zeroed.
vst3::ProcessSetup hostSetup(int32_t maxSamples, double rate = 44100) {
  vst3::ProcessSetup s{};
  s.processMode = vst3::kRealtime;
  s.symbolicSampleSize = vst3::kSample32;
  s.maxSamplesPerBlock = maxSamples;
  s.sampleRate = rate;
  return s;
}

std::shared_ptr<bus::Configuration> layout(bus::Builder b) {
  return std::make_shared<bus::Configuration>(b.MustBuild());
}

// A context exists from creation, so there is one even when processing comes before any set-up. It
// has the default block of 8192 but no bus views, because the layout is read later, by set-up or
// initialize.
TEST(ComponentCreationTest, PublishesAContextForDefaultBlocksWithoutBusViews) {
  registeredFake f;
  process::Context* ctx = f.component->processCtx.load();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->MaxBlockSize(), 8192);
  EXPECT_EQ(ctx->ParameterChangeCapacity(), 8192u);
  EXPECT_EQ(ctx->Buses, nullptr);
  EXPECT_EQ(ctx->Params(), f.processor->GetParameters());
  EXPECT_EQ(f.component->busConfig, nullptr);
  EXPECT_EQ(f.component->stage.load(), lifecycleStage::created);
  // Without a processor there is no component, and the result is null.
  EXPECT_EQ(newComponent(nullptr), nullptr);
}

// The block follows the host unless it is zero or negative, when the current one stays. The room
// for parameter changes equals the block held between 128 and 16384: 64 gives 128, 1000 gives 1000
// and 20000 gives 16384.
TEST(ComponentSetupTest, SizesTheContextForTheHostsBlock) {
  struct sizeCase {
    int32_t maxSamples;
    int32_t wantBlock;
    size_t wantChanges;
  };
  const sizeCase cases[] = {
      {0, 8192, 8192},        // keeps the block size made at creation
      {-4, 8192, 8192},       // so does a negative one
      {64, 64, 128},          // at least 128 changes
      {1000, 1000, 1000},     //
      {16384, 16384, 16384},  //
      {20000, 20000, 16384},  // at most 16384
  };
  for (const sizeCase& c : cases) {
    SCOPED_TRACE(c.maxSamples);
    registeredFake f;
    process::Context* before = f.component->processCtx.load();
    const vst3::ProcessSetup setup = hostSetup(c.maxSamples, 96000);
    ASSERT_EQ(CoreAudioSetupProcessing(f.handle, &setup), vst3::kResultOk);
    process::Context* ctx = f.component->processCtx.load();
    ASSERT_NE(ctx, nullptr);
    // Set-up publishes a new context and does not resize the old one, which a running process call
    // could still be reading.
    EXPECT_NE(ctx, before);
    EXPECT_EQ(ctx->MaxBlockSize(), c.wantBlock);
    EXPECT_EQ(ctx->ParameterChangeCapacity(), c.wantChanges);
    EXPECT_EQ(f.component->maxBlockSize, c.wantBlock);
    // The rate is stored as the bits of the double in an atomic integer, so it has to be cast back
    // before it can be compared.
    EXPECT_EQ(std::bit_cast<double>(f.component->sampleRateBits.load()), 96000.0);
    ASSERT_FALSE(f.log->initializations.empty());
    // The processor gets the corrected block too: for a host value of 0 it is initialized with
    // 8192.
    EXPECT_EQ(f.log->initializations.back(), std::make_pair(96000.0, c.wantBlock));
  }
}

// The channels of all audio buses in one direction share one list: stereo plus mono needs 3 input
// slots, and the six-channel bus needs 6 output slots. The bus lists have one entry for each audio
// bus, and the event output is kept apart as the note bus.
TEST(ComponentSetupTest, GivesTheContextBusViewsAndSubBlockListsForTheLayout) {
  registeredFake f(layout(bus::NewBuilder()
                              .WithStereoInput("In")
                              .WithAudioInput("Side", 1)
                              .WithAudioOutput("Out", 6)
                              .WithEventOutput("Notes")));
  const vst3::ProcessSetup setup = hostSetup(512);
  ASSERT_EQ(CoreAudioSetupProcessing(f.handle, &setup), vst3::kResultOk);
  process::Context* ctx = f.component->processCtx.load();
  ASSERT_NE(ctx->Buses, nullptr);
  ASSERT_EQ(ctx->Buses->InputBuses.size(), 2u);
  ASSERT_EQ(ctx->Buses->OutputBuses.size(), 1u);
  EXPECT_EQ(ctx->Buses->InputBuses[1].BusInfo.Name, "Side");
  // Capacity and not size: the room is reserved at set-up, so filling the list up to the layout's
  // channel count needs no allocation while processing.
  EXPECT_GE(ctx->Input.capacity(), 3u);
  EXPECT_GE(ctx->Output.capacity(), 6u);
  EXPECT_GE(f.component->chunkInput.capacity(), 3u);
  EXPECT_GE(f.component->chunkOutput.capacity(), 6u);
  ASSERT_EQ(f.component->chunkInputBuses.size(), 2u);
  ASSERT_EQ(f.component->chunkOutputBuses.size(), 1u);
  EXPECT_EQ(f.component->chunkOutputBuses[0].BusInfo.ChannelCount, 6);
  ASSERT_TRUE(f.component->noteOutputBus.has_value());
  EXPECT_EQ(f.component->noteOutputBus->Name, "Notes");
  EXPECT_GE(f.component->outputEvents.capacity(), 128u);
}

TEST(ComponentSetupTest, FailuresLeaveTheOldContextInPlace) {
  registeredFake f;
  process::Context* before = f.component->processCtx.load();
  // Null set-up data is refused like any other failure, with kResultFalse and not
  // kInvalidArgument.
  EXPECT_EQ(CoreAudioSetupProcessing(f.handle, nullptr), vst3::kResultFalse);

  f.processor->failInitialize = true;
  const ProcessSetup setup{.MaxSamplesPerBlock = 256, .SampleRate = 48000};
  // Called directly because the flat callback reduces every error to kResultFalse, while the text
  // shows which step failed.
  const Error err = f.component->SetupProcessing(setup);
  EXPECT_EQ(err.Text(), "setup processing: initialize processor: fake: cannot initialize");
  EXPECT_EQ(f.component->processCtx.load(), before);

  // A block far beyond any real host's is refused before anything changes.
  f.processor->failInitialize = false;
  // Taken before the oversized calls, to prove that these change neither the block, the rate nor
  // the context and never reach the processor.
  const size_t initializations = f.log->initializations.size();
  const uint64_t rateBits = f.component->sampleRateBits.load();
  const int32_t blockSize = f.component->maxBlockSize;
  const ProcessSetup huge{.MaxSamplesPerBlock = INT32_MAX, .SampleRate = 96000};
  EXPECT_EQ(f.component->SetupProcessing(huge).Text(),
            "setup processing: 2147483647 samples per block exceed the limit of 1048576");
  // One sample over the limit fails, and exactly the limit succeeds below, so the bound is
  // inclusive.
  const vst3::ProcessSetup hostHuge = hostSetup(MaxSupportedBlockSize + 1, 96000);
  EXPECT_EQ(CoreAudioSetupProcessing(f.handle, &hostHuge), vst3::kResultFalse);
  EXPECT_EQ(f.component->processCtx.load(), before);
  EXPECT_EQ(f.component->maxBlockSize, blockSize);
  EXPECT_EQ(f.component->sampleRateBits.load(), rateBits);
  EXPECT_EQ(f.log->initializations.size(), initializations);
  const vst3::ProcessSetup largest = hostSetup(MaxSupportedBlockSize, 96000);
  EXPECT_EQ(CoreAudioSetupProcessing(f.handle, &largest), vst3::kResultOk);
}

TEST(ComponentSetupTest, ProcessCallsNeverSeeAContextBeingReplaced) {
  // A host that breaks the rules and processes during set-up must not make the component free
  // a context under the audio thread (run under ASan/TSan for the strong form of this check).
  registeredFake f;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> seen{0};
  std::atomic<int64_t> calls{0};
  std::thread audio([&] {
    while (!stop.load()) {
      // The scope counts the thread into the gate for as long as it lives. A context read through
      // it must stay valid until the scope ends, however often set-up publishes a new one.
      componentImpl::processScope scope(*f.component);
      if (process::Context* ctx = scope.Context()) {
        // Reads fields through the pointer, so that a context freed too early is really touched
        // and a sanitizer can report it.
        seen.fetch_add(ctx->MaxBlockSize() + static_cast<int64_t>(ctx->ParameterChangeCapacity()));
      }
      calls.fetch_add(1);
    }
  });
  while (calls.load() == 0) std::this_thread::yield();
  // Goes on until there have been 200 replacements and 1000 audio calls, so neither thread can
  // finish before the other has really run.
  for (int i = 0; i < 200 || calls.load() < 1000; ++i) {
    // Seven block sizes from 64 to 664, which keeps the replacements from being all alike.
    const vst3::ProcessSetup setup = hostSetup(64 + (i % 7) * 100);
    ASSERT_EQ(CoreAudioSetupProcessing(f.handle, &setup), vst3::kResultOk);
    ASSERT_EQ(CoreComponentSetActive(f.handle, 0), vst3::kResultOk);
  }
  stop = true;
  audio.join();
  EXPECT_GT(seen.load(), 0);
  // Checked after the join: every scope that entered the gate must also have left it.
  EXPECT_EQ(f.component->processGate.Inside(), 0);
}

// Media type 0 is audio and 1 is events; direction 0 is input and 1 is output. Unknown types such
// as 2 or -1 count no buses and are not an error.
TEST(ComponentBusTest, CountsAndDescribesBuses) {
  registeredFake f(layout(bus::NewBuilder()
                              .WithStereoInput("Main In")
                              .WithStereoOutput("Main Out")
                              .WithEventInput("MIDI In")));
  struct countCase {
    int32_t mediaType, direction, want;
  };
  for (const countCase& c : {countCase{0, 0, 1}, countCase{0, 1, 1}, countCase{1, 0, 1},
                             countCase{1, 1, 0}, countCase{2, 0, 0}, countCase{-1, 1, 0}}) {
    EXPECT_EQ(CoreComponentGetBusCount(f.handle, c.mediaType, c.direction), c.want)
        << c.mediaType << "/" << c.direction;
  }

  vst3::BusInfo info;
  // Filled with a pattern first, so any byte that GetBusInfo leaves unwritten shows in the
  // comparison.
  std::memset(&info, 0x5A, sizeof info);
  ASSERT_EQ(CoreComponentGetBusInfo(f.handle, 0, 1, 0, &info), vst3::kResultOk);
  vst3::BusInfo want;
  // memset and not an initializer, since only that is sure to zero the padding that memcmp also
  // reads.
  std::memset(&want, 0, sizeof want);
  want.mediaType = 0;
  want.direction = 1;
  want.channelCount = 2;
  const char16_t name[] = u"Main Out";
  // The size includes the terminating zero, so 9 units are copied.
  std::memcpy(want.name, name, sizeof name);
  want.busType = 0;
  want.flags = vst3::BusInfo::kDefaultActive;
  // Byte for byte, padding and the unused name units included.
  EXPECT_EQ(std::memcmp(&info, &want, sizeof info), 0);

  // A switched-off bus stays active by default.
  ASSERT_EQ(CoreComponentInitialize(f.handle), vst3::kResultOk);
  ASSERT_EQ(CoreComponentActivateBus(f.handle, 0, 1, 0, 0), vst3::kResultOk);
  ASSERT_EQ(CoreComponentGetBusInfo(f.handle, 0, 1, 0, &info), vst3::kResultOk);
  // The flag tells the host the default of the bus, not its present state, so switching the bus
  // off must not change a single byte.
  EXPECT_EQ(std::memcmp(&info, &want, sizeof info), 0);

  // An index past the end, a direction without event buses and a negative index give kResultFalse.
  // Only the null pointer gives kInvalidArgument.
  EXPECT_EQ(CoreComponentGetBusInfo(f.handle, 0, 1, 1, &info), vst3::kResultFalse);
  EXPECT_EQ(CoreComponentGetBusInfo(f.handle, 1, 1, 0, &info), vst3::kResultFalse);
  EXPECT_EQ(CoreComponentGetBusInfo(f.handle, 0, 0, -1, &info), vst3::kResultFalse);
  EXPECT_EQ(CoreComponentGetBusInfo(f.handle, 0, 0, 0, nullptr), vst3::kInvalidArgument);
}

TEST(ComponentBusTest, ActivateBusNeedsInitializeAndSwitchesTheSharedFlag) {
  auto buses = std::make_shared<bus::Configuration>(bus::Stereo());
  registeredFake f(buses);
  // The component takes its layout during Initialize. Until then even an existing bus is not
  // found.
  EXPECT_EQ(CoreComponentActivateBus(f.handle, 0, 0, 0, 1), vst3::kResultFalse);
  EXPECT_EQ(f.component->ActivateBus(0, 0, 0, true).Text(), "bus not found");

  ASSERT_EQ(CoreComponentInitialize(f.handle), vst3::kResultOk);
  // Initialize prepares the processor for 48000 Hz and blocks of 8192, before the host has named
  // its own values.
  EXPECT_EQ(f.log->initializations.back(), std::make_pair(48000.0, 8192));
  EXPECT_EQ(CoreComponentActivateBus(f.handle, 0, 1, 0, 0), vst3::kResultOk);
  // Read through the test's own pointer: the component switches the flag in the shared
  // configuration and not in a copy.
  EXPECT_FALSE(buses->GetBusInfo(0, 1, 0)->Active());
  // Any non-zero byte is true.
  EXPECT_EQ(CoreComponentActivateBus(f.handle, 0, 1, 0, 0x80), vst3::kResultOk);
  EXPECT_TRUE(buses->GetBusInfo(0, 1, 0)->Active());
  EXPECT_EQ(CoreComponentActivateBus(f.handle, 0, 1, 1, 1), vst3::kResultFalse);
  EXPECT_EQ(CoreComponentActivateBus(f.handle, 1, 0, 0, 1), vst3::kResultFalse);
}

// From 1 to 64 channels each mask has as many bits as the bus has channels. Mono is the separate
// bit 19 and not bit 0. Seven channels give 1591, which is 1024 + 512 + 32 + 16 + 7, seven bits.
// From 9 on it is simply the lowest bits, and from 64 on all of them, since a 64-bit value cannot
// be shifted by 64.
TEST(ComponentArrangementTest, SpeakerArrangementsByChannelCount) {
  struct arrangementCase {
    int32_t channels;
    uint64_t want;
  };
  const arrangementCase cases[] = {
      {1, 0x80000},
      {2, 3},
      {3, 7},
      {4, 51},
      {5, 55},
      {6, 63},
      {7, 1591},
      {8, 1599},
      {9, 0x1FF},
      {0, 0},
      {63, (uint64_t{1} << 63) - 1},
      {64, ~uint64_t{0}},
      {100, ~uint64_t{0}},
  };
  for (const arrangementCase& c : cases) {
    EXPECT_EQ(speakerArrangement(c.channels), c.want) << c.channels;
  }
}

TEST(ComponentArrangementTest, GetBusArrangementReportsOnlyExistingAudioBuses) {
  registeredFake f(layout(bus::NewBuilder().WithAudioInput("Mono", 1).WithStereoOutput("Out")));
  vst3::SpeakerArrangement arr = 99;
  EXPECT_EQ(CoreAudioGetBusArrangement(f.handle, 0, 0, &arr), vst3::kResultOk);
  EXPECT_EQ(arr, 0x80000u);
  EXPECT_EQ(CoreAudioGetBusArrangement(f.handle, 1, 0, &arr), vst3::kResultOk);
  EXPECT_EQ(arr, 3u);
  // A marker that no call here would write, so the check below shows that a refused call leaves
  // the output alone.
  arr = 99;
  EXPECT_EQ(CoreAudioGetBusArrangement(f.handle, 1, 1, &arr), vst3::kResultFalse);
  EXPECT_EQ(CoreAudioGetBusArrangement(f.handle, 2, 0, &arr), vst3::kResultFalse);
  EXPECT_EQ(arr, 99u);
  EXPECT_EQ(CoreAudioGetBusArrangement(f.handle, 1, 0, nullptr), vst3::kInvalidArgument);
}

// The layout is fixed by the processor, so a host may only confirm it: the counts and the
// arrangements must match what the component itself reports.
TEST(ComponentArrangementTest, SetBusArrangementsAcceptsOnlyTheOwnLayout) {
  registeredFake f;  // one stereo input, one stereo output
  // Two entries, so that the case with two inputs passes an array that really is that long.
  vst3::SpeakerArrangement stereo[] = {3, 3};
  vst3::SpeakerArrangement mono[] = {0x80000};
  // A single speaker bit that is not the mono one: it still means one channel and cannot match a
  // stereo bus.
  vst3::SpeakerArrangement centre[] = {4};
  struct arrangementCase {
    const char* name;
    vst3::SpeakerArrangement* ins;
    int32_t numIns;
    vst3::SpeakerArrangement* outs;
    int32_t numOuts;
    vst3::tresult want;
  };
  const arrangementCase cases[] = {
      {"stereo in, stereo out", stereo, 1, stereo, 1, vst3::kResultOk},
      {"mono in", mono, 1, stereo, 1, vst3::kResultFalse},
      {"mono out", stereo, 1, mono, 1, vst3::kResultFalse},
      {"one channel by another bit", centre, 1, stereo, 1, vst3::kResultFalse},
      {"two inputs", stereo, 2, stereo, 1, vst3::kResultFalse},
      {"no inputs", stereo, 0, stereo, 1, vst3::kResultFalse},
      {"no outputs", stereo, 1, nullptr, 0, vst3::kResultFalse},
      {"negative count", stereo, -1, stereo, 1, vst3::kResultFalse},
      {"null inputs", nullptr, 1, stereo, 1, vst3::kResultFalse},
      {"null outputs", stereo, 1, nullptr, 1, vst3::kResultFalse},
  };
  for (const arrangementCase& c : cases) {
    EXPECT_EQ(CoreAudioSetBusArrangements(f.handle, c.ins, c.numIns, c.outs, c.numOuts), c.want)
        << c.name;
  }
  // Nothing is stored: the layout still reads back as stereo.
  vst3::SpeakerArrangement arr = 0;
  ASSERT_EQ(CoreAudioGetBusArrangement(f.handle, 1, 0, &arr), vst3::kResultOk);
  EXPECT_EQ(arr, 3u);
  // The direct call tells the reason, which the callback hides behind kResultFalse.
  EXPECT_EQ(f.component->SetBusArrangements({mono, 1}, {stereo, 1}).Text(), "invalid argument");
}

TEST(ComponentQueryTest, SampleSizeLatencyTailAndIoMode) {
  registeredFake f;
  EXPECT_EQ(CoreAudioCanProcessSampleSize(f.handle, vst3::kSample32), vst3::kResultOk);
  EXPECT_EQ(CoreAudioCanProcessSampleSize(f.handle, vst3::kSample64), vst3::kResultFalse);
  EXPECT_EQ(CoreAudioCanProcessSampleSize(f.handle, -1), vst3::kResultFalse);
  // Size 1 is the 64-bit sample, the same request that the callback refused above.
  EXPECT_EQ(f.component->CanProcessSampleSize(1).Text(), "not implemented");
  f.processor->latency = 32;
  f.processor->tail = 4800;
  EXPECT_EQ(CoreAudioGetLatencySamples(f.handle), 32u);
  EXPECT_EQ(CoreAudioGetTailSamples(f.handle), 4800u);
  f.processor->latency = -3;
  // The host's value is unsigned, so -3 has to become 0; a plain conversion would report more than
  // four billion samples.
  EXPECT_EQ(CoreAudioGetLatencySamples(f.handle), 0u);
  EXPECT_EQ(CoreComponentSetIoMode(f.handle, vst3::kOfflineProcessing), vst3::kResultOk);
}

TEST(ComponentActivationTest, DeactivationDropsQueuedChangesAndEvents) {
  registeredFake f;
  process::Context* ctx = f.component->processCtx.load();
  // Queued straight into the context, as if left over from a process call, so that only SetActive
  // can remove it.
  ctx->AddParameterChange({7, 0.5, 3});
  midi::Event e;
  e.Type = midi::EventType::NoteOn;
  ctx->AddInputEvent(e);
  ctx->AddOutputEvent(e);

  ASSERT_EQ(CoreComponentSetActive(f.handle, 1), vst3::kResultOk);
  EXPECT_TRUE(ctx->HasParameterChanges());  // activation keeps them
  ASSERT_EQ(CoreComponentSetActive(f.handle, 0), vst3::kResultOk);
  // Deactivation empties the change list, both event lists and the counters of coalesced and
  // dropped changes, so nothing old is played after the next activation. The context itself stays,
  // which is why ctx can still be read.
  EXPECT_FALSE(ctx->HasParameterChanges());
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 0u);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 0u);
  EXPECT_EQ(ctx->Events().Input().Size(), 0u);
  EXPECT_EQ(ctx->Events().Output().Size(), 0u);
  EXPECT_EQ(f.log->activations, (std::vector<bool>{true, false}));
}

TEST(ComponentProcessingTest, SwitchesProcessingUnlessTheProcessorRefuses) {
  registeredFake f;
  auto processing = [&] { return f.component->stage.load() == lifecycleStage::processing; };
  ASSERT_EQ(CoreAudioSetProcessing(f.handle, 1), vst3::kResultOk);
  EXPECT_TRUE(processing());
  f.processor->failSetProcessing = true;
  // The processor is asked first and the stage moves only if it agrees, so after a refusal the
  // component still counts as processing.
  EXPECT_EQ(CoreAudioSetProcessing(f.handle, 0), vst3::kResultFalse);
  EXPECT_TRUE(processing());
  f.processor->failSetProcessing = false;
  ASSERT_EQ(CoreAudioSetProcessing(f.handle, 0), vst3::kResultOk);
  EXPECT_FALSE(processing());
  // Three calls but two entries: the fake does not record the switch it refused.
  EXPECT_EQ(f.log->processingSwitches, (std::vector<bool>{true, false}));
}

TEST(ComponentTerminateTest, ProcessorTerminationRunsOnceAfterItSucceeds) {
  auto log = std::make_shared<fakeLog>();
  {
    // The inner scope releases the component before the last check. log holds a shared reference,
    // so the record outlives it.
    registeredFake f;
    log = f.log;
    f.processor->failTerminate = true;
    EXPECT_EQ(CoreComponentTerminate(f.handle), vst3::kResultFalse);
    // A failed termination does not count as done, so the host can try again and the processor is
    // called once more.
    EXPECT_FALSE(f.component->terminated);
    f.processor->failTerminate = false;
    EXPECT_EQ(CoreComponentTerminate(f.handle), vst3::kResultOk);
    EXPECT_EQ(CoreComponentTerminate(f.handle), vst3::kResultOk);
    // One failed and one successful attempt. The third call gives kResultOk without reaching the
    // processor.
    EXPECT_EQ(f.log->terminations, 2);
    // The instance survives terminate/initialize cycles, as validators demand.
    EXPECT_EQ(CoreComponentInitialize(f.handle), vst3::kResultOk);
    // Initialize does not undo the termination as far as the processor is concerned, so the count
    // stays at 2 until the end.
    EXPECT_EQ(CoreComponentTerminate(f.handle), vst3::kResultOk);
  }
  // Nor does the final release terminate it again.
  EXPECT_EQ(log->terminations, 2);
}

TEST(ComponentObserverTest, ReportsHostCallsWithTheirArguments) {
  registeredFake f;
  const vst3::ProcessSetup setup = hostSetup(256, 44100);
  vst3::SpeakerArrangement stereo = 3;
  vst3::SpeakerArrangement arr = 0;
  vst3::BusInfo info;
  // The results are ignored on purpose: a call is reported whether it succeeds or not.
  // canProcessSampleSize with 1, for one, is refused and still has its entry.
  CoreComponentInitialize(f.handle);
  CoreComponentSetIoMode(f.handle, 2);
  CoreComponentGetBusCount(f.handle, 0, 1);
  CoreComponentGetBusInfo(f.handle, 0, 1, 0, &info);
  CoreComponentActivateBus(f.handle, 0, 1, 0, 1);
  CoreAudioSetBusArrangements(f.handle, &stereo, 1, &stereo, 1);
  CoreAudioGetBusArrangement(f.handle, 1, 0, &arr);
  CoreAudioCanProcessSampleSize(f.handle, 1);
  CoreAudioGetLatencySamples(f.handle);
  CoreAudioGetTailSamples(f.handle);
  CoreAudioSetupProcessing(f.handle, &setup);
  CoreComponentSetActive(f.handle, 1);
  CoreAudioSetProcessing(f.handle, 1);
  CoreComponentTerminate(f.handle);

  // Integer arguments fill the slots in order and unused slots are 0. The last value holds the on
  // or off state of activateBus and the sample rate of setupProcessing. setBusArrangements reports
  // its two counts, not the masks.
  const std::vector<testing::observedCall> want = {
      {"IComponent.initialize", {0, 0, 0}, 0},
      {"IComponent.setIoMode", {2, 0, 0}, 0},
      {"IComponent.getBusCount", {0, 1, 0}, 0},
      {"IComponent.getBusInfo", {0, 1, 0}, 0},
      {"IComponent.activateBus", {0, 1, 0}, 1},
      {"IAudioProcessor.setBusArrangements", {1, 1, 0}, 0},
      {"IAudioProcessor.getBusArrangement", {1, 0, 0}, 0},
      {"IAudioProcessor.canProcessSampleSize", {1, 0, 0}, 0},
      {"IAudioProcessor.getLatencySamples", {0, 0, 0}, 0},
      {"IAudioProcessor.getTailSamples", {0, 0, 0}, 0},
      {"IAudioProcessor.setupProcessing", {256, 0, 0}, 44100},
      {"IComponent.setActive", {1, 0, 0}, 0},
      {"IAudioProcessor.setProcessing", {1, 0, 0}, 0},
      {"IComponent.terminate", {0, 0, 0}, 0},
  };
  // Fatal on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(f.log->observed.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(f.log->observed[i].method, want[i].method);
    EXPECT_EQ(f.log->observed[i].ints, want[i].ints) << want[i].method;
    EXPECT_EQ(f.log->observed[i].f, want[i].f) << want[i].method;
  }
}

TEST(ComponentCallbackTest, AnExceptionGivesTheFailureValueAndOneLogEntry) {
  registeredFake f;
  // Thrown inside the processor and caught at the callback: an exception must not leave a flat
  // callback, whose caller only understands return values.
  f.processor->throwInGetBuses = true;
  ::testing::internal::CaptureStderr();
  const vst3::int32 count = CoreComponentGetBusCount(f.handle, 0, 0);
  // The capture ends before the checks, so their own messages go to the real stderr.
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count, 0);
  // rfind with position 0 can only match at the very start, so nothing may be logged in front of
  // the entry.
  EXPECT_EQ(log.rfind("tessel: panic in CoreComponentGetBusCount: fake: buses exploded\n", 0), 0u)
      << log;
  size_t entries = 0;
  // Counts every entry in the whole capture, as a second report of the same exception would follow
  // the first.
  for (size_t at = log.find("tessel: panic in "); at != std::string::npos;
       at = log.find("tessel: panic in ", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);

  // The instance stays usable.
  f.processor->throwInGetBuses = false;
  EXPECT_EQ(CoreComponentGetBusCount(f.handle, 0, 0), 1);
}

// The other arguments are valid, so only the handle can cause the failure. Calls that return a
// result code give kResultFalse, and those that return a number give 0, which a host reads as no
// buses, no latency, no tail and no requirements.
TEST(ComponentCallbackTest, UnknownInstancesGiveEachCallbacksFailureValue) {
  // Zero, a number far beyond the few handles made here, and the largest value, for a lookup that
  // must check its range.
  const uint64_t unknown[] = {0, 1u << 30, ~uint64_t{0}};
  vst3::BusInfo info;
  vst3::SpeakerArrangement arr = 0;
  const vst3::ProcessSetup setup = hostSetup(64);
  for (uint64_t h : unknown) {
    SCOPED_TRACE(h);
    EXPECT_EQ(CoreComponentInitialize(h), vst3::kResultFalse);
    EXPECT_EQ(CoreComponentTerminate(h), vst3::kResultFalse);
    EXPECT_EQ(CoreComponentSetIoMode(h, 0), vst3::kResultFalse);
    EXPECT_EQ(CoreComponentGetBusCount(h, 0, 0), 0);
    EXPECT_EQ(CoreComponentGetBusInfo(h, 0, 0, 0, &info), vst3::kResultFalse);
    EXPECT_EQ(CoreComponentActivateBus(h, 0, 0, 0, 1), vst3::kResultFalse);
    EXPECT_EQ(CoreComponentSetActive(h, 1), vst3::kResultFalse);
    EXPECT_EQ(CoreAudioSetBusArrangements(h, &arr, 1, &arr, 1), vst3::kResultFalse);
    EXPECT_EQ(CoreAudioGetBusArrangement(h, 0, 0, &arr), vst3::kResultFalse);
    EXPECT_EQ(CoreAudioCanProcessSampleSize(h, 0), vst3::kResultFalse);
    EXPECT_EQ(CoreAudioGetLatencySamples(h), 0u);
    EXPECT_EQ(CoreAudioSetupProcessing(h, &setup), vst3::kResultFalse);
    EXPECT_EQ(CoreAudioSetProcessing(h, 1), vst3::kResultFalse);
    EXPECT_EQ(CoreAudioGetTailSamples(h), 0u);
    EXPECT_EQ(CoreAudioGetProcessContextRequirements(h), 0u);
  }
}

// A processor that says whether it reads the transport.
class transportFake final : public fakeProcessor, public TransportNeedsProvider {
 public:
  // The transport interface is an optional addition to the processor, so one class with a switch
  // covers both answers, and the plain fake covers the case without the interface.
  transportFake(std::shared_ptr<fakeLog> log, bool needs)
      : fakeProcessor(std::move(log)), needs_(needs) {}
  bool NeedsTransport() override { return needs_; }

 private:
  bool needs_;
};

// The host is asked for every field the component reads into the transport unless the processor
// declines it.
TEST(ComponentQueryTest, ProcessContextRequirementsFollowTheProcessorsTransportNeeds) {
  using R = vst3::IProcessContextRequirementsVtbl;
  const vst3::uint32 everything = R::kNeedContinousTimeSamples | R::kNeedProjectTimeMusic |
                                  R::kNeedBarPositionMusic | R::kNeedCycleMusic |
                                  R::kNeedSamplesToNextClock | R::kNeedTempo |
                                  R::kNeedTimeSignature | R::kNeedTransportState;
  registeredFake plain;
  // A processor that does not say what it needs is treated as if it needed everything.
  EXPECT_EQ(CoreAudioGetProcessContextRequirements(plain.handle), everything);
  for (const bool needs : {true, false}) {
    SCOPED_TRACE(needs);
    // Registered by hand, since the component has to be built around this processor.
    auto w = std::make_unique<componentWrapper>();
    w->component =
        newComponent(std::make_unique<transportFake>(std::make_shared<fakeLog>(), needs));
    const uint64_t h = registerComponent(std::move(w));
    EXPECT_EQ(CoreAudioGetProcessContextRequirements(h), needs ? everything : 0u);
    // registerComponent took over the wrapper, so the handle is now the only way to free it.
    CoreReleaseComponent(h);
  }
}

}  // namespace
}  // namespace tessel::plugin

// The process call: failures, buffer mapping, events, transport and sample-accurate changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../host/host_objects.h"
#include "framework/bus.h"
#include "framework/param.h"
#include "framework/processor.h"
#include "plugin/callbacks.h"
#include "plugin/component.h"
#include "plugin/deferred_restart.h"
#include "plugin/handles.h"
#include "plugin/programs.h"

namespace tessel::plugin {
namespace {

using testhost::EventList;
using testhost::ProcessBlock;

// The ids also show up in the recorded order: "auto 1 0.500000" is a change of A.
constexpr uint32_t kA = 1;
constexpr uint32_t kB = 2;
constexpr uint32_t kC = 3;

// What one ProcessAudio saw.
struct seenBlock {
  int32_t numSamples = 0;
  // Addresses only, to be compared with the host's buffers; a match shows that the processor
  // worked in the host's own memory rather than in a copy.
  std::vector<const float*> input;
  std::vector<const float*> output;
  std::vector<size_t> outputLengths;
  // One entry per bus, with 0 for a bus whose channels were not mapped, so the position still
  // tells which bus it is.
  std::vector<size_t> inputBusChannels;
  std::vector<size_t> outputBusChannels;
  std::vector<midi::Event> events;
  process::TransportInfo transport;
  // The values of A and B as they stood during this call. Reading them after the whole block would
  // show the last change instead.
  double a = 0;
  double b = 0;
};

struct recording {
  std::vector<seenBlock> blocks;
  // "audio" for each ProcessAudio, "auto <id> <value>" for each automation notice, in order.
  std::vector<std::string> order;
};

// Writes the value of parameter A into every output sample it is given, and records the rest.
class recordingProcessor : public Processor, public AutomationParameterProcessor {
 public:
  // The recording is shared with the test, which reads it while the component owns the processor.
  recordingProcessor(std::shared_ptr<recording> rec, std::shared_ptr<bus::Configuration> buses)
      : rec_(std::move(rec)), base_(std::move(buses)) {
    (void)base_.Parameters().Add(param::New(kA, "A").Build(), param::New(kB, "B").Build(),
                                 param::New(kC, "C").Build());
  }

  // Buses, parameters and set-up go to a BaseProcessor held as a member, so this class adds just
  // the recording.
  std::shared_ptr<bus::Configuration> GetBuses() override { return base_.GetBuses(); }
  int32_t GetLatencySamples() override { return 0; }
  std::shared_ptr<param::Registry> GetParameters() override { return base_.GetParameters(); }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double rate, int32_t block) override { return base_.Initialize(rate, block); }
  Error SetActive(bool active) override { return base_.SetActive(active); }

  void ProcessAudio(process::Context& ctx) override {
    // The record copies what it needs, because the same context serves the next sub-block with
    // other channels, events and transport.
    seenBlock b;
    b.numSamples = ctx.NumSamples();
    for (const auto& ch : ctx.Input) b.input.push_back(ch.data());
    for (const auto& ch : ctx.Output) {
      b.output.push_back(ch.data());
      b.outputLengths.push_back(ch.size());
    }
    // Buses is checked for null first; both lists then stay empty.
    if (ctx.Buses) {
      for (const auto& bus : ctx.Buses->InputBuses)
        b.inputBusChannels.push_back(bus.Channels.size());
      for (const auto& bus : ctx.Buses->OutputBuses) {
        b.outputBusChannels.push_back(bus.Channels.size());
      }
    }
    for (const midi::Event& e : ctx.InputEvents()) b.events.push_back(e);
    b.transport = ctx.Transport;
    b.a = base_.Parameters().Get(kA)->GetNormalized();
    b.b = base_.Parameters().Get(kB)->GetNormalized();
    const float level = static_cast<float>(b.a);
    for (auto& ch : ctx.Output) {
      // Takes the smaller of the two lengths, so a channel shorter than the sample count is not
      // written past its end.
      const size_t n = std::min(ch.size(), static_cast<size_t>(b.numSamples));
      for (size_t i = 0; i < n; ++i) ch[i] = level;
    }
    rec_->blocks.push_back(std::move(b));
    // Logged next to the automation notices, so a test can tell which changes came before and
    // after each piece of audio.
    rec_->order.push_back("audio");
  }

  // std::to_string gives six decimals, so a change of A to 0.125 is logged as "auto 1 0.125000".
  void AutomationParameterChanged(uint32_t id, double value) override {
    rec_->order.push_back("auto " + std::to_string(id) + " " + std::to_string(value));
  }

 protected:
  // Lets a derived processor write to the same order list.
  recording& rec() { return *rec_; }

 private:
  std::shared_ptr<recording> rec_;
  BaseProcessor base_;
};

std::shared_ptr<bus::Configuration> stereo() {
  return std::make_shared<bus::Configuration>(
      bus::NewBuilder().WithStereoInput("In").WithStereoOutput("Out").MustBuild());
}

// A set-up, active, processing component over a recording processor.
struct processFixture {
  std::shared_ptr<recording> rec = std::make_shared<recording>();
  std::unique_ptr<componentImpl> c;

  explicit processFixture(std::shared_ptr<bus::Configuration> buses = stereo(),
                          int32_t maxBlock = 256, bool start = true) {
    // The steps follow a host's order: create, initialize, set up, activate, start processing.
    // With start false the last step is left out, as the "processing off" case needs.
    c = newComponent(std::make_unique<recordingProcessor>(rec, std::move(buses)));
    EXPECT_FALSE(c->Initialize());
    ProcessSetup setup{vst3::kRealtime, vst3::kSample32, maxBlock, 48000};
    EXPECT_FALSE(c->SetupProcessing(setup));
    EXPECT_FALSE(c->SetActive(true));
    if (start) {
      EXPECT_FALSE(c->SetProcessing(true));
    }
  }
  // Loads the context pointer anew on each call instead of keeping one.
  process::Context& ctx() { return *c->processCtx.load(); }
  double value(uint32_t id) { return c->registry->Get(id)->GetNormalized(); }
};

TEST(ProcessCall, FailuresLeaveTheBuffersAlone) {
  struct testCase {
    const char* name;
    bool processing;
    int32_t sampleSize;
    const char* error;  // null: success
  };
  // Processing switched off is a success that does nothing, so its error is null; 64-bit samples
  // are refused with a message. Both must leave the same traces, which is none.
  const testCase cases[] = {
      {"processing off", false, vst3::kSample32, nullptr},
      {"64-bit samples", true, vst3::kSample64,
       "process: host requested an unsupported sample size"},
  };
  for (const testCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    processFixture f(stereo(), 256, tc.processing);
    ProcessBlock block({2}, {2}, 64);
    // The 7 in the samples and the 3 in the silence flags are markers that would be lost if the
    // call cleared or mapped the outputs.
    block.FillOutputs(7);
    block.OutputBus(0).silenceFlags = 3;
    // A change that must not be applied: A has to stay at 0 when the block is not processed.
    block.inputChanges.Add(kA, 0, 0.5);
    block.data()->symbolicSampleSize = tc.sampleSize;
    Error err = f.c->Process(*block.data());
    // The text of an Error without a failure is empty, which stands for success here.
    EXPECT_EQ(err.Text(), tc.error ? tc.error : "");
    EXPECT_TRUE(f.rec->blocks.empty());
    EXPECT_EQ(f.value(kA), 0);
    EXPECT_EQ(block.Output(0, 0)[0], 7);
    EXPECT_EQ(block.Output(0, 1)[63], 7);
    EXPECT_EQ(block.OutputBus(0).silenceFlags, 3u);
  }
}

TEST(ProcessCall, CallbackMapsErrorsAndUnknownHandles) {
  auto rec = std::make_shared<recording>();
  auto w = std::make_unique<componentWrapper>();
  w->component = newComponent(std::make_unique<recordingProcessor>(rec, stereo()));
  // The set-up calls are made through this pointer before registerComponent takes the wrapper
  // over.
  auto* c = static_cast<componentImpl*>(w->component.get());
  ASSERT_FALSE(c->Initialize());
  ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 44100};
  ASSERT_FALSE(c->SetupProcessing(setup));
  // SetActive is not called here, and the first block is processed all the same.
  ASSERT_FALSE(c->SetProcessing(true));
  const uint64_t handle = registerComponent(std::move(w));
  ProcessBlock block({2}, {2}, 64);
  EXPECT_EQ(CoreAudioProcess(handle, block.data()), vst3::kResultOk);
  // This and the refusals below give the same kResultFalse: no data, an unsupported sample size,
  // handle 0, a handle not handed out and, at the end, a released one.
  EXPECT_EQ(CoreAudioProcess(handle, nullptr), vst3::kResultFalse);
  block.data()->symbolicSampleSize = vst3::kSample64;
  EXPECT_EQ(CoreAudioProcess(handle, block.data()), vst3::kResultFalse);
  EXPECT_EQ(CoreAudioProcess(0, block.data()), vst3::kResultFalse);
  EXPECT_EQ(CoreAudioProcess(handle + 1000, block.data()), vst3::kResultFalse);
  // Only the first call got as far as the processor.
  EXPECT_EQ(rec->blocks.size(), 1u);
  EXPECT_EQ(rec->blocks[0].output.size(), 2u);
  CoreReleaseComponent(handle);
  EXPECT_EQ(CoreAudioProcess(handle, block.data()), vst3::kResultFalse);
}

TEST(ProcessCall, BlockLength) {
  struct testCase {
    int32_t numSamples;
    bool withChange;
    size_t blocks;
  };
  // 0 with a change: the change is applied without audio; -5: one call with 0 samples.
  const testCase cases[] = {{0, true, 0}, {-5, false, 1}, {0, false, 1}, {64, false, 1}};
  // The rows with 0 samples differ only in the change. With one, the host is just delivering
  // parameters and the processor is not called; without one, it gets a single call with no
  // samples.
  for (const testCase& tc : cases) {
    SCOPED_TRACE(tc.numSamples);
    processFixture f;
    ProcessBlock block({2}, {2}, 64);
    block.data()->numSamples = tc.numSamples;
    if (tc.withChange) block.inputChanges.Add(kA, 0, 0.25);
    ASSERT_FALSE(f.c->Process(*block.data()));
    ASSERT_EQ(f.rec->blocks.size(), tc.blocks);
    if (tc.blocks) {
      // A negative length is raised to 0, so for -5 the processor sees 0 samples and empty
      // channels.
      EXPECT_EQ(f.rec->blocks[0].numSamples, std::max(tc.numSamples, 0));
      const size_t expected = static_cast<size_t>(std::max(tc.numSamples, 0));
      for (size_t len : f.rec->blocks[0].outputLengths) EXPECT_EQ(len, expected);
    }
    // Holds for the row without audio too: the value is set although no block was recorded.
    EXPECT_EQ(f.value(kA), tc.withChange ? 0.25 : 0.0);
  }
}

// The block from the design's example: A at 0, 100 and 100, B at 300, in a 256-sample block.
TEST(ProcessCall, CutsTheBlockAtChangeOffsets) {
  processFixture f;
  ProcessBlock block({2}, {2}, 256);
  // The values are powers of two or sums of them, so they are exact in float and double and can be
  // compared with EXPECT_EQ.
  block.inputChanges.Add(kA, 0, 0.125);
  block.inputChanges.Add(kA, 100, 0.25);
  block.inputChanges.Add(kA, 100, 0.5);
  block.inputChanges.Add(kB, 300, 0.75);
  ASSERT_FALSE(f.c->Process(*block.data()));

  const std::vector<std::string> order = {"auto 1 0.125000", "audio", "auto 1 0.250000",
                                          "auto 1 0.500000", "audio", "auto 2 0.750000"};
  // The change at 0 comes before the audio. The two at 100 cut the block once and are both
  // reported, in the host's order. The one at 300 lies past the 256 samples and comes after the
  // last audio.
  EXPECT_EQ(f.rec->order, order);
  ASSERT_EQ(f.rec->blocks.size(), 2u);
  const seenBlock& first = f.rec->blocks[0];
  const seenBlock& second = f.rec->blocks[1];
  // The cut at 100 gives [0, 100) and [100, 256), so the second piece has 156 samples.
  EXPECT_EQ(first.numSamples, 100);
  EXPECT_EQ(second.numSamples, 156);
  EXPECT_EQ(first.a, 0.125);
  // Of two changes at one offset the later one counts: 0.25 is reported, but no sample is made
  // with it.
  EXPECT_EQ(second.a, 0.5);
  // B's change waits until the audio is done, so neither piece sees 0.75.
  EXPECT_EQ(second.b, 0.0);
  EXPECT_EQ(f.value(kB), 0.75);
  for (size_t ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(first.output[ch], block.Output(0, ch).data());
    // The second piece is a view into the host's buffer, moved on by 100 samples; the input moves
    // along with it.
    EXPECT_EQ(second.output[ch], block.Output(0, ch).data() + 100);
    EXPECT_EQ(second.input[ch], block.Input(0, ch).data() + 100);
    EXPECT_EQ(first.outputLengths[ch], 100u);
    EXPECT_EQ(second.outputLengths[ch], 156u);
  }
  EXPECT_EQ(second.outputBusChannels, std::vector<size_t>{2});
  // The output changes at the change's offset and not before.
  EXPECT_EQ(block.Output(0, 0)[99], 0.125f);
  EXPECT_EQ(block.Output(0, 0)[100], 0.5f);
  EXPECT_EQ(block.Output(0, 1)[255], 0.5f);
  // After the call the context holds the whole block again.
  EXPECT_EQ(f.ctx().NumSamples(), 256);
  EXPECT_EQ(f.ctx().Output.size(), 2u);
  EXPECT_EQ(f.ctx().Output[0].size(), 256u);
  ASSERT_EQ(f.ctx().Buses->OutputBuses.size(), 1u);
  EXPECT_EQ(f.ctx().Buses->OutputBuses[0].Channels.size(), 2u);
  EXPECT_EQ(f.ctx().Buses->OutputBuses[0].Channels[0].size(), 256u);
}

TEST(ProcessCall, AutomationSkipsValuesItCannotTake) {
  processFixture f;
  // C starts away from 0, so that the change clamped to 0 below really moves it and is reported.
  f.c->registry->Get(kC)->SetNormalized(0.5);
  ProcessBlock block({2}, {2}, 64);
  // Values outside 0 to 1 are clamped, here to 1 and for C to 0. NaN and an unknown id are passed
  // over without a notice, and the changes after them still apply.
  block.inputChanges.Add(kA, 0, 1.5);
  block.inputChanges.Add(kB, 0, std::numeric_limits<double>::quiet_NaN());
  block.inputChanges.Add(99, 0, 0.5);  // not registered
  block.inputChanges.Add(kC, 0, -1);
  ASSERT_FALSE(f.c->Process(*block.data()));
  const std::vector<std::string> order = {"auto 1 1.000000", "auto 3 0.000000", "audio"};
  EXPECT_EQ(f.rec->order, order);
  EXPECT_EQ(f.value(kA), 1.0);
  EXPECT_EQ(f.value(kB), 0.0);
}

TEST(ProcessCall, EventsAndTransportFollowTheSubBlock) {
  for (bool playing : {true, false}) {
    SCOPED_TRACE(playing ? "playing" : "stopped");
    processFixture f;
    ProcessBlock block({2}, {2}, 256);
    block.inputChanges.Add(kA, 100, 0.5);
    // The events lie on both sides of the cut at 100. Offsets are rebased to the sub-block: 20
    // stays 20, and 150 becomes 150 - 100 = 50.
    block.inputEvents.events.push_back(EventList::NoteOn(20, 1, 60, 0.5f));
    block.inputEvents.events.push_back(EventList::NoteOn(150, 2, 61, 1.0f));
    block.inputEvents.events.push_back(EventList::NoteOff(300, 2, 61, 0.0f));
    vst3::ProcessContext& pc = block.context;
    // Apart from playing, the flags tell which fields are filled in; a field without its flag
    // would not be passed on.
    pc.state = (playing ? vst3::ProcessContext::kPlaying : 0) | vst3::ProcessContext::kTempoValid |
               vst3::ProcessContext::kProjectTimeMusicValid | vst3::ProcessContext::kContTimeValid |
               vst3::ProcessContext::kBarPositionValid;
    pc.projectTimeSamples = 48000;
    pc.continousTimeSamples = 96000;
    pc.tempo = 120;
    pc.projectTimeMusic = 2;
    pc.barPositionMusic = 1;
    ASSERT_FALSE(f.c->Process(*block.data()));
    ASSERT_EQ(f.rec->blocks.size(), 2u);

    const seenBlock& first = f.rec->blocks[0];
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events[0].Offset, 20);
    EXPECT_EQ(first.transport.ProjectTimeSamples, 48000);

    const seenBlock& second = f.rec->blocks[1];
    ASSERT_EQ(second.events.size(), 1u);  // the note-off at 300 lies beyond the block
    EXPECT_EQ(second.events[0].Offset, 50);
    EXPECT_EQ(second.events[0].Channel, 2);
    EXPECT_EQ(second.events[0].Data1, 61);
    const process::TransportInfo& t = second.transport;
    // While playing, the second piece starts 100 samples later, so both sample positions move by
    // 100. While stopped, time stands still and both pieces get the host's positions.
    EXPECT_EQ(t.ProjectTimeSamples, playing ? 48100 : 48000);
    EXPECT_EQ(t.ContinuousTimeSamples, playing ? 96100 : 96000);
    // 120 beats per minute at 48000 Hz: 24000 samples per quarter note.
    EXPECT_DOUBLE_EQ(t.ProjectTimeMusic, playing ? 2 + 100.0 / 24000 : 2);
    // The bar position is not advanced with the offset; both playing and stopped give the host's
    // value.
    EXPECT_EQ(t.BarPositionMusic, 1);

    // After the call the transport is the host's again.
    EXPECT_EQ(f.ctx().Transport.ProjectTimeSamples, 48000);
    EXPECT_EQ(f.ctx().Transport.ProjectTimeMusic, 2);
  }
}

TEST(ProcessCall, TransportCopiesOnlyValidFields) {
  processFixture f;
  ProcessBlock block({2}, {2}, 16);
  vst3::ProcessContext& pc = block.context;
  // Apart from the tempo and time signature these are small numbers, none of them used twice, so
  // two fields swapped in the copy would show.
  pc.projectTimeSamples = 777;
  pc.continousTimeSamples = 1;
  pc.projectTimeMusic = 2;
  pc.barPositionMusic = 3;
  pc.cycleStartMusic = 4;
  pc.cycleEndMusic = 5;
  pc.tempo = 140;
  pc.timeSigNumerator = 7;
  pc.timeSigDenominator = 8;
  pc.samplesToNextClock = 9;

  pc.state = 0;
  ASSERT_FALSE(f.c->Process(*block.data()));
  process::TransportInfo none = f.rec->blocks.back().transport;
  // The project time in samples has no flag of its own, so it is passed on even with the state at
  // 0.
  EXPECT_EQ(none.ProjectTimeSamples, 777);
  EXPECT_FALSE(none.HasTempo || none.HasTimeSignature || none.HasMusicalTime ||
               none.HasBarPosition || none.HasCycle || none.HasContinuousTime);
  // The host filled these fields in, but without their flags they must read 0 instead of 140, 7, 5
  // and 9.
  EXPECT_EQ(none.Tempo, 0);
  EXPECT_EQ(none.TimeSigNumerator, 0);
  EXPECT_EQ(none.CycleEndMusic, 0);
  EXPECT_EQ(none.SamplesToNextClock, 0);

  using PC = vst3::ProcessContext;
  pc.state = PC::kPlaying | PC::kCycleActive | PC::kRecording | PC::kTempoValid |
             PC::kTimeSigValid | PC::kProjectTimeMusicValid | PC::kBarPositionValid |
             PC::kCycleValid | PC::kContTimeValid | PC::kClockValid;
  ASSERT_FALSE(f.c->Process(*block.data()));
  process::TransportInfo all = f.rec->blocks.back().transport;
  EXPECT_TRUE(all.IsPlaying && all.IsCycling && all.IsRecording);
  EXPECT_TRUE(all.HasTempo && all.HasTimeSignature && all.HasMusicalTime && all.HasBarPosition &&
              all.HasCycle && all.HasContinuousTime);
  EXPECT_EQ(all.Tempo, 140);
  EXPECT_EQ(all.TimeSigNumerator, 7);
  EXPECT_EQ(all.TimeSigDenominator, 8);
  EXPECT_EQ(all.ProjectTimeMusic, 2);
  EXPECT_EQ(all.BarPositionMusic, 3);
  EXPECT_EQ(all.CycleStartMusic, 4);
  EXPECT_EQ(all.CycleEndMusic, 5);
  EXPECT_EQ(all.ContinuousTimeSamples, 1);
  EXPECT_EQ(all.SamplesToNextClock, 9);

  // Without a context the transport goes back to its defaults. The 777 and the playing state of
  // the block before must not linger.
  block.data()->processContext = nullptr;
  ASSERT_FALSE(f.c->Process(*block.data()));
  EXPECT_EQ(f.rec->blocks.back().transport.ProjectTimeSamples, 0);
  EXPECT_FALSE(f.rec->blocks.back().transport.IsPlaying);
}

TEST(ProcessCall, NoteEventsAndVelocities) {
  struct testCase {
    float velocity;
    uint8_t midi;
  };
  // 0.5 x 127 = 63.5 rounds away from zero.
  const testCase cases[] = {
      {0.5f, 64}, {1.2f, 127},  {1.0f, 127}, {0.0f, 0},
      {-0.3f, 0}, {0.0039f, 0}, {0.004f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  processFixture f;
  ProcessBlock block({2}, {2}, 64);
  // Near zero the rounding decides: 0.0039 x 127 = 0.4953 gives 0, while 0.004 x 127 = 0.508 gives
  // 1. Values above 1 or below 0 are clamped, and NaN counts as 0.
  for (const testCase& tc : cases) {
    // Channel and pitch are given more than a byte, to show what is kept: 0x103 becomes 3 and
    // 0x13C becomes 0x3C.
    block.inputEvents.events.push_back(EventList::NoteOn(1, 0x103, 0x13C, tc.velocity));
  }
  vst3::Event poly{};
  // Polyphonic pressure is not a note on or off, so it is left out; the note-off after it must
  // still arrive.
  poly.type = vst3::Event::kPolyPressureEvent;
  block.inputEvents.events.push_back(poly);
  block.inputEvents.events.push_back(EventList::NoteOff(2, 4, 70, 0.5f));
  block.inputEvents.events.push_back(EventList::NoteOn(3, 0, 1, 1.0f));
  // Marks the last event, the note-on at offset 3, as the one the host's list fails to give.
  block.inputEvents.failingEvent = static_cast<int32_t>(block.inputEvents.events.size()) - 1;
  ASSERT_FALSE(f.c->Process(*block.data()));

  ASSERT_EQ(f.rec->blocks.size(), 1u);
  const std::vector<midi::Event>& seen = f.rec->blocks[0].events;
  // Eight note-ons and the note-off arrive; the pressure event and the one that could not be read
  // are missing.
  ASSERT_EQ(seen.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].velocity);
    EXPECT_EQ(seen[i].Type, midi::EventType::NoteOn);
    EXPECT_EQ(seen[i].Channel, 3);  // low bytes of channel and pitch
    EXPECT_EQ(seen[i].Data1, 0x3C);
    EXPECT_EQ(seen[i].Data2, cases[i].midi);
  }
  EXPECT_EQ(seen.back().Type, midi::EventType::NoteOff);
  EXPECT_EQ(seen.back().Channel, 4);
  EXPECT_EQ(seen.back().Data1, 70);
  EXPECT_EQ(seen.back().Data2, 64);
  EXPECT_EQ(seen.back().Offset, 2);
}

TEST(ProcessCall, MapsOnlyWholeBusesAndMarksThemNotSilent) {
  auto twoOutputs = [] {
    return std::make_shared<bus::Configuration>(bus::NewBuilder()
                                                    .WithStereoInput("In")
                                                    .WithStereoOutput("Out")
                                                    .WithStereoOutput("Aux")
                                                    .MustBuild());
  };
  struct testCase {
    const char* name;
    // Spoils one thing in a block that is otherwise complete, either in the host's data or in the
    // component's bus state, just before the call.
    void (*breakBlock)(ProcessBlock&, processFixture&);
    size_t outputs;
    // Expected channels for each output bus. A bus is mapped whole or not at all, so 1 does not
    // occur: one null channel turns {2, 2} into {0, 2}.
    std::vector<size_t> busChannels;
    std::vector<uint64_t> silenceFlags;
  };
  const testCase cases[] = {
      {"both buses", [](ProcessBlock&, processFixture&) {}, 4, {2, 2}, {0, 0}},
      {"null second channel",
       [](ProcessBlock& b, processFixture&) { b.OutputPointer(0, 1) = nullptr; },
       2,
       {0, 2},
       {~0ull, 0}},
      {"wrong channel count",
       [](ProcessBlock& b, processFixture&) { b.OutputBus(0).numChannels = 1; },
       2,
       {0, 2},
       {~0ull, 0}},
      {"null pointer array",
       [](ProcessBlock& b, processFixture&) { b.OutputBus(1).channelBuffers32 = nullptr; },
       2,
       {2, 0},
       {0, ~0ull}},
      {"host gives one bus",
       [](ProcessBlock& b, processFixture&) { b.data()->numOutputs = 1; },
       2,
       {2, 0},
       {0, ~0ull}},
      {"no outputs",
       [](ProcessBlock& b, processFixture&) { b.data()->outputs = nullptr; },
       0,
       {0, 0},
       {~0ull, ~0ull}},
      {"inactive bus",
       [](ProcessBlock&, processFixture& f) {
         // Here the host's block is in order; the bus is switched off in the component instead.
         ASSERT_FALSE(f.c->ActivateBus(bus::MediaTypeAudio, bus::DirectionOutput, 0, false));
       },
       2,
       {0, 2},
       {~0ull, 0}},
  };
  for (const testCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    processFixture f(twoOutputs());
    ProcessBlock block({2}, {2, 2}, 32);
    // Setting all bits makes the clearing visible: a bus that is mapped ends at 0, and one that is
    // left out keeps the host's flags.
    block.OutputBus(0).silenceFlags = ~0ull;
    block.OutputBus(1).silenceFlags = ~0ull;
    tc.breakBlock(block, f);
    ASSERT_FALSE(f.c->Process(*block.data()));
    ASSERT_EQ(f.rec->blocks.size(), 1u);
    const seenBlock& seen = f.rec->blocks[0];
    // Trouble on the output side does not affect the input bus.
    EXPECT_EQ(seen.input.size(), 2u);
    ASSERT_EQ(seen.output.size(), tc.outputs);
    EXPECT_EQ(seen.outputBusChannels, tc.busChannels);
    // Channels lie bus after bus; the mapped ones are exactly the host's.
    if (tc.busChannels[0] == 2) {
      EXPECT_EQ(seen.output[0], block.Output(0, 0).data());
    }
    if (tc.busChannels[1] == 2) {
      // The second bus holds the last two places of the flat list: 2 and 3 when both buses are
      // mapped, 0 and 1 when the first is left out.
      EXPECT_EQ(seen.output[tc.outputs - 2], block.Output(1, 0).data());
      EXPECT_EQ(seen.output[tc.outputs - 1], block.Output(1, 1).data());
    }
    EXPECT_EQ(block.OutputBus(0).silenceFlags, tc.silenceFlags[0]);
    EXPECT_EQ(block.OutputBus(1).silenceFlags, tc.silenceFlags[1]);
  }
}

TEST(ProcessCall, HostListsThatMisbehaveAreSkipped) {
  processFixture f;
  ProcessBlock block({2}, {2}, 64);
  // The point at offset 0 cannot be read, so its 0.5 is lost. The later points are still taken.
  block.inputChanges.Add(kA, 0, 0.5).failingPoint = 0;
  block.inputChanges.Add(kA, 10, 0.75);
  block.inputChanges.queues.push_back(nullptr);
  // Added after the change at 10 but with a smaller offset. The cuts below come at 5 and then 10,
  // so changes are put in order of offset across the host's queues.
  block.inputChanges.Add(kB, 5, 0.25);
  ASSERT_FALSE(f.c->Process(*block.data()));
  EXPECT_EQ(f.value(kA), 0.75);
  EXPECT_EQ(f.value(kB), 0.25);
  ASSERT_EQ(f.rec->blocks.size(), 3u);  // [0, 5), [5, 10), [10, 64)

  // Lists whose methods are missing count as empty.
  static constexpr vst3::IParameterChangesVtbl noChanges{};
  static constexpr vst3::IEventListVtbl noEvents{};
  vst3::IParameterChanges changes{&noChanges};
  vst3::IEventList events{&noEvents};
  block.data()->inputParameterChanges = &changes;
  block.data()->inputEvents = &events;
  block.data()->outputEvents = &events;
  ASSERT_FALSE(f.c->Process(*block.data()));
  // One more block, not three: with nothing to read, the 64 samples are not cut.
  EXPECT_EQ(f.rec->blocks.size(), 4u);
  block.data()->inputParameterChanges = nullptr;
  block.data()->inputEvents = nullptr;
  block.data()->outputEvents = nullptr;
  ASSERT_FALSE(f.c->Process(*block.data()));
  EXPECT_EQ(f.rec->blocks.size(), 5u);
}

TEST(ProcessCall, FullChangeArrayCoalescesAndDrops) {
  // A 64-sample set-up makes the smallest array: 128 entries.
  processFixture f(stereo(), 64);
  ASSERT_EQ(f.ctx().ParameterChangeCapacity(), 128u);
  ProcessBlock block({2}, {2}, 64);
  // Makes 65 x 2 = 130 changes for 128 places. The first 64 rounds fill the array; the last round,
  // at offset 32, finds it full and is merged into entries that A and B already have.
  for (int i = 0; i < 65; ++i) {
    block.inputChanges.Add(kA, i / 2, i / 1000.0);
    block.inputChanges.Add(kB, i / 2, 0.5 + i / 1000.0);
  }
  // C has no entry to merge into and the array is full, so this change is the one dropped.
  block.inputChanges.Add(kC, 63, 0.9);
  ASSERT_FALSE(f.c->Process(*block.data()));
  process::Context& ctx = f.ctx();
  EXPECT_EQ(ctx.GetParameterChanges().size(), 128u);
  EXPECT_EQ(ctx.CoalescedParameterChanges(), 2u);
  EXPECT_EQ(ctx.DroppedParameterChanges(), 1u);
  // The coalesced changes took the latest values; the dropped one changed nothing.
  EXPECT_EQ(f.value(kA), 0.064);
  EXPECT_EQ(f.value(kB), 0.5 + 0.064);
  EXPECT_EQ(f.value(kC), 0.0);
}

TEST(ProcessCall, ChangesBeyondTheBlockApplyAfterItsAudio) {
  processFixture f;
  ProcessBlock block({2}, {2}, 64);
  // A negative offset counts as the start of the block, so this value is already heard in the
  // audio.
  block.inputChanges.Add(kA, -3, 0.25);
  // Offset 64 is one past the last sample of a 64-sample block, so it comes after the audio just
  // as 1000 does, and makes no empty piece.
  block.inputChanges.Add(kB, 64, 0.5);
  block.inputChanges.Add(kC, 1000, 0.75);
  ASSERT_FALSE(f.c->Process(*block.data()));
  const std::vector<std::string> order = {"auto 1 0.250000", "audio", "auto 2 0.500000",
                                          "auto 3 0.750000"};
  EXPECT_EQ(f.rec->order, order);
  ASSERT_EQ(f.rec->blocks.size(), 1u);
  EXPECT_EQ(f.rec->blocks[0].numSamples, 64);
  EXPECT_EQ(f.rec->blocks[0].a, 0.25);
}

// A recording processor with three factory programs; loading one is logged in the order.
// Program k sets parameter B to k / 4 and leaves A and C alone.
class programProcessor : public recordingProcessor, public FactoryProgramProvider {
 public:
  using recordingProcessor::recordingProcessor;
  // Names kProgram as the parameter that picks among the three programs.
  FactoryProgramList FactoryPrograms() override {
    return {0, "Programs", kProgram, {"Zero", "One", "Two"}, 0};
  }
  // Writes to the same order list as audio and automation, so a test sees where in the block a
  // program was loaded. Program 2 sets B to 0.5.
  void ApplyFactoryProgram(int32_t index) override {
    rec().order.push_back("program " + std::to_string(index));
    GetParameters()->Get(kB)->SetNormalized(index / 4.0);
  }
  static constexpr uint32_t kProgram = 9;
};

// A processing component over a program processor, with its factory programs.
struct programFixture {
  std::shared_ptr<recording> rec = std::make_shared<recording>();
  std::unique_ptr<componentImpl> c;
  param::Parameter* program = nullptr;
  // Never started: the test takes the restarts asked for.
  deferredRestart restart{[] {}};

  explicit programFixture(bool start = true) {
    auto processor = std::make_unique<programProcessor>(rec, stereo());
    // Taken before the move; the component keeps the processor alive while its programs use it.
    programProcessor* raw = processor.get();
    c = newComponent(std::move(processor));
    Result<std::shared_ptr<factoryPrograms>> programs = newFactoryPrograms(*raw, c->registry);
    EXPECT_FALSE(programs.err) << programs.err.Text();
    c->programs = programs.value;
    // Requests go to the fixture's own object, where Take tells the test whether one was made.
    c->programs->restart = &restart;
    EXPECT_FALSE(c->Initialize());
    ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 256, 48000};
    EXPECT_FALSE(c->SetupProcessing(setup));
    EXPECT_FALSE(c->SetActive(true));
    if (start) {
      EXPECT_FALSE(c->SetProcessing(true));
    }
    // The processor itself adds just A, B and C; this parameter is there because of the program
    // set-up above.
    program = c->registry->Get(programProcessor::kProgram);
  }
};

TEST(ProcessCall, ProgramChangesLoadProgramsAtTheirOffset) {
  programFixture f;
  std::shared_ptr<recording>& rec = f.rec;
  std::unique_ptr<componentImpl>& c = f.c;
  param::Parameter* program = f.program;
  ASSERT_NE(program, nullptr);

  // A host change of the program parameter loads the program between the sub-blocks, before the
  // other changes at its offset, and is neither applied as a value nor reported as automation.
  ProcessBlock block({2}, {2}, 256);
  // A is added to the block first, yet the expected order has the program first: a program sets
  // several values at once and would otherwise overwrite a change made at the same offset.
  block.inputChanges.Add(kA, 100, 0.5);
  // Hosts send normalized values, so the program index 2 is converted to its place between 0 and
  // 1.
  block.inputChanges.Add(programProcessor::kProgram, 100, program->Normalize(2));
  ASSERT_FALSE(c->Process(*block.data()));
  std::vector<std::string> order = {"audio", "program 2", "auto 1 0.500000", "audio"};
  EXPECT_EQ(rec->order, order);
  EXPECT_EQ(program->GetPlain(), 2);

  // A program chosen in the controller while processing runs is loaded by the next block.
  rec->order.clear();
  // While processing runs, the choice is only noted here. The empty order list below shows that
  // the program is not loaded on the calling thread, where it would meet the audio.
  ASSERT_FALSE(c->programs->selectFromController(program->Normalize(1)));
  EXPECT_TRUE(rec->order.empty());
  block.inputChanges.Clear();
  ASSERT_FALSE(c->Process(*block.data()));
  // The waiting program is loaded before the block's first audio, so the whole block is made with
  // it.
  order = {"program 1", "audio"};
  EXPECT_EQ(rec->order, order);
  EXPECT_EQ(program->GetPlain(), 1);
}

// Hosts keep their own copy of every value: every program applied, on the audio thread or on the
// UI thread, asks for the host's restart (made later, from a safe moment), and the output
// changes carry nothing a host could take for its copy before the restart comes.
TEST(ProcessCall, ProgramChangesAskForTheHostsRestart) {
  constexpr uint32_t kProgram = programProcessor::kProgram;
  programFixture f;
  ProcessBlock block({2}, {2}, 256);
  // Runs one block and clears its changes, so the next step starts clean. It also checks, after
  // each block, that no parameter points were sent to the host.
  auto process = [&] {
    EXPECT_FALSE(f.c->Process(*block.data()));
    block.inputChanges.Clear();
    EXPECT_TRUE(block.outputChanges.TakePoints().empty());
  };

  block.inputChanges.Add(kA, 100, 0.5);
  block.inputChanges.Add(kProgram, 100, f.program->Normalize(2));
  process();
  // Take reports a request and clears it, so each later check sees only what happened since this
  // one.
  EXPECT_TRUE(f.restart.Take()) << "by automation";
  // Offset 300 lies past the 256 samples: the program is loaded after the audio and must still ask
  // for the restart.
  block.inputChanges.Add(kProgram, 300, f.program->Normalize(1));
  process();
  EXPECT_TRUE(f.restart.Take()) << "by automation beyond the block";

  // The controller's choice while processing: asked for once the next block applied it;
  // choosing the current program again asks for nothing.
  ASSERT_FALSE(f.c->programs->selectFromController(f.program->Normalize(0)));
  // Nothing is asked for yet: until the program is applied, a restart would make the host read the
  // old values again.
  EXPECT_FALSE(f.restart.Take());
  process();
  EXPECT_TRUE(f.restart.Take()) << "by the controller, applied by the next block";
  // Program 0 is already loaded, so this choice changes nothing and the block after it must stay
  // quiet.
  ASSERT_FALSE(f.c->programs->selectFromController(f.program->Normalize(0)));
  process();
  EXPECT_FALSE(f.restart.Take());

  // With processing off the choice applies at once, on the UI thread.
  ASSERT_FALSE(f.c->SetProcessing(false));
  // No block would come to pick the choice up while processing is off, so it cannot be left
  // waiting.
  ASSERT_FALSE(f.c->programs->selectFromController(f.program->Normalize(2)));
  EXPECT_EQ(f.rec->order.back(), "program 2");
  EXPECT_TRUE(f.restart.Take()) << "by the controller while nothing processes";
  ASSERT_FALSE(f.c->SetProcessing(true));
  // The choice was applied at once and must not be applied again by the first block after
  // processing starts.
  process();
  EXPECT_FALSE(f.restart.Take());
}

// Hosts echo values back rounded to single precision: a write that moves a value by no more than
// 1e-6 is no change, from the controller and from automation, so nothing reacts to it.
TEST(ProcessCall, AWriteThatDoesNotMoveAValueIsNoChange) {
  struct testCase {
    double write;
    bool moves;
  };
  // 0.3 has no exact float: rounded to single precision it is off by about 1.2e-8, well within the
  // 1e-6 that counts as no move.
  const double start = 0.3;
  const testCase cases[] = {
      {start, false},          {static_cast<float>(start), false},
      {start + 0.5e-6, false}, {start - 0.9e-6, false},
      {start + 1.1e-6, true},  {start - 1e-3, true},
  };
  for (const testCase& tc : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << tc.write);
    processFixture f;
    f.c->registry->Get(kB)->SetNormalized(start);
    // A write that is too small leaves the old value exactly as it was. Storing the rounded one
    // would let repeated echoes shift the parameter bit by bit.
    const double want = tc.moves ? tc.write : start;

    ProcessBlock block({2}, {2}, 64);
    block.inputChanges.Add(kB, 10, tc.write);
    ASSERT_FALSE(f.c->Process(*block.data()));
    EXPECT_EQ(f.value(kB), want);
    // The value alone could hide a notice sent without need, so the order list is searched for one
    // as well.
    const bool notified = std::find(f.rec->order.begin(), f.rec->order.end(),
                                    "auto 2 " + std::to_string(tc.write)) != f.rec->order.end();
    EXPECT_EQ(notified, tc.moves);

    // Puts the value back, since automation may have moved it, so that the controller's write is
    // measured from the same start.
    f.c->registry->Get(kB)->SetNormalized(start);
    ASSERT_FALSE(f.c->SetParamNormalized(kB, tc.write));
    EXPECT_EQ(f.value(kB), want);
  }
}

TEST(ProcessCall, WithoutSetUpTheProcessorSeesNoChannels) {
  auto rec = std::make_shared<recording>();
  std::unique_ptr<componentImpl> c =
      newComponent(std::make_unique<recordingProcessor>(rec, stereo()));
  // SetupProcessing is left out on purpose. Starting still works and the processor is called, but
  // no channels are mapped for it.
  ASSERT_FALSE(c->SetProcessing(true));
  ProcessBlock block({2}, {2}, 64);
  block.FillOutputs(3);
  ASSERT_FALSE(c->Process(*block.data()));
  ASSERT_EQ(rec->blocks.size(), 1u);
  EXPECT_TRUE(rec->blocks[0].output.empty());
  // With no channel to write to, the host's buffer keeps its marker value.
  EXPECT_EQ(block.Output(0, 0)[0], 3);
}

}  // namespace
}  // namespace tessel::plugin

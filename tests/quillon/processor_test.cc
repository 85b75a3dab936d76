// The Quillon processor: parameters and toggles, block processing rules, programs, custom state,
// the floating-point environment of the call, and allocation-free processing.
#include "quillon/processor.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "dsp/dither.h"
#include "framework/param.h"
#include "framework/process.h"
#include "framework/state.h"

namespace quillon {
namespace {

using tessel::dsp::dither::DitherType;

// Pins both generator states to the pair that Reference uses, so a processor from here and a fresh
// Reference draw the same noise. Tests that compare samples bit for bit depend on the two pairs
// staying equal.
std::unique_ptr<processor> make(int edition) {
  auto p = std::make_unique<processor>(static_cast<editionKind>(edition));
  p->RandomForTest().SetStateForTest(0x12345678u, 0x9abcdef0u);
  return p;
}

// Adds the program selector the way the framework registers factory programs.
tessel::param::Parameter* addProgramParameter(processor& p) {
  // The list position becomes the option's plain value, so program i is selected with SetPlain(i).
  // The returned raw pointer outlives the local owner, so it relies on the registry holding the
  // parameter and must not be used once the processor is gone.
  tessel::plugin::FactoryProgramList list = p.FactoryPrograms();
  std::vector<tessel::param::ChoiceOption> options;
  for (size_t i = 0; i < list.Names.size(); ++i) {
    options.push_back({static_cast<double>(i), list.Names[i], {}});
  }
  auto selector = tessel::param::Choice(list.ParameterID, "Program", options)
                      .Default(list.DefaultIndex)
                      .AddFlags(tessel::param::kIsProgramChange)
                      .Build();
  EXPECT_FALSE(p.GetParameters()->Add(selector));
  return selector.get();
}

// The framework's program change: apply, then move the selector.
void selectProgram(processor& p, tessel::param::Parameter* selector, int32_t index) {
  // The selector still holds the outgoing index while the program is applied. The FactoryPrograms
  // test depends on this step storing the outgoing program's values: depth 24 comes back after a
  // visit to "Preset 1".
  p.ApplyFactoryProgram(index);
  selector->SetPlain(index);
}

// Channel buffers and a context over them.
struct Block {
  // Outputs start at 7, far outside the roughly -1 to 1 range of the rendered audio, so a sample
  // still at 7 was never written. The channel vectors are complete before they are appended, and
  // must not be resized afterwards because the context refers to their storage. The 8192 limit
  // leaves room for the longest block used here, 5000 samples.
  Block(processor& p, std::vector<size_t> inputs, std::vector<size_t> outputs)
      : context(8192, 16, p.GetParameters()) {
    for (size_t n : inputs) in.emplace_back(n, 0.0f);
    for (size_t n : outputs) out.emplace_back(n, 7.0f);
    context.Input.Reserve(in.size());
    context.Output.Reserve(out.size());
    for (auto& c : in) context.Input.Append(c);
    for (auto& c : out) context.Output.Append(c);
  }

  // Copies into the channel's own storage, which the context points at.
  void set(size_t c, const std::vector<float>& v) {
    // A vector of another length would need new storage, which the context would not see. On a
    // mismatch the assertion leaves only this function: the test is marked failed but carries on
    // with the channel unchanged.
    ASSERT_EQ(v.size(), in[c].size());
    std::copy(v.begin(), v.end(), in[c].begin());
  }

  // The buffers are declared before the context, so they are constructed first and destroyed last.
  std::vector<std::vector<float>> in;
  std::vector<std::vector<float>> out;
  tessel::process::Context context;
};

// The one-sample definition the processor must reproduce: the controls as plain values, then
// channel 0's samples, then channel 1's, one noise draw before each.
struct Reference {
  // Keeps its own quantizer and generator, so filter memories and noise position carry over from
  // one run() to the next just as they must in the processor. One Reference therefore has to see
  // the same blocks in the same order as the processor it is compared with.
  explicit Reference(int edition) : edition(edition), q(static_cast<editionKind>(edition)) {
    random.SetStateForTest(0x12345678u, 0x9abcdef0u);
  }

  // Both channels share one generator, so the channel loop has to be the outer one: with 512
  // samples, channel 1's first sample gets the noise that follows channel 0's 512th. Swapping the
  // loops would give different noise to nearly all samples. Channels past the second get an empty
  // output.
  void run(const quantizerSettings& s, double rate, const std::vector<std::vector<float>>& in,
           std::vector<std::vector<float>>& out) {
    q.prepare(rate, s);
    out.assign(in.size(), {});
    for (size_t c = 0; c < in.size() && c < 2; ++c) {
      for (float x : in[c]) {
        // The second argument of the draw is true for edition 0 alone, so that edition takes its
        // noise in a different mode from the other two.
        out[c].push_back(q.sample(q.channel(static_cast<int>(c)), x,
                                  random.sample(s.distribution, edition == 0)));
      }
    }
  }

  int edition;
  quantizer q;
  legacyRandom random;
};

// The frequency is given as cycles per n samples, so `offset` continues the wave only between
// blocks of equal n. With n = 300 and 7.1 cycles, an offset of 300 starts the next block 0.1 cycle
// further on; with a whole number of cycles it would repeat the same block.
std::vector<float> sine(size_t n, double amplitude, double cycles, size_t offset = 0) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i] = static_cast<float>(amplitude * std::sin(cycles * 6.283185307179586 * (i + offset) / n));
  }
  return v;
}

// Compares bytes rather than values, so 0.0 and -0.0 count as different and a NaN equals a NaN
// with the same bits. Comparing with == would do the opposite in both cases. The size check comes
// first and keeps memcmp within both vectors.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Processor, RegistersTheFiveParametersOfEachEdition) {
  struct Expect {
    uint32_t id;
    const char* name;
    double min, max;
    int32_t steps;
    double plainDefault;
    const char* unit;
  };
  // Bounds and defaults are plain values. A step count of 0 marks a continuous parameter; for the
  // stepped ones it is max - min, so 1 to 32 bits gives 31 steps.
  const Expect common[] = {
      {0, "Bit Depth", 1, 32, 31, 16, "Bit"},
      {1, "Limit", 0, 1, 1, 1, ""},
      {2, "Dither Type", 0, 4, 4, 2, ""},
      {3, "Dither Amplitude", 0, 4, 0, 1, "Steps"},
  };
  const Expect frequency = {4, "Frequency", 200, 20000, 0, 14000, "Hz"};
  const Expect shaper = {4, "Noiseshaper Type", 0, 15, 15, 0, ""};
  for (int edition = 0; edition < 3; ++edition) {
    SCOPED_TRACE(edition);
    auto p = make(edition);
    auto& registry = *p->GetParameters();
    ASSERT_EQ(registry.Count(), 5);
    std::vector<Expect> all(std::begin(common), std::end(common));
    // Id 4 has two meanings: the noise shaper list in edition 2 and the shelf frequency in
    // editions 0 and 1. Tests that set control 4 have to choose the value by edition.
    all.push_back(edition == 2 ? shaper : frequency);
    for (int i = 0; i < 5; ++i) {
      const tessel::param::Parameter* param = registry.GetByIndex(i);
      const Expect& e = all[static_cast<size_t>(i)];
      ASSERT_NE(param, nullptr);
      EXPECT_EQ(param, &p->Control(e.id));
      EXPECT_EQ(param->ID, e.id);
      EXPECT_EQ(param->Name, e.name);
      EXPECT_EQ(param->ShortName, e.name);
      EXPECT_EQ(param->Min, e.min);
      EXPECT_EQ(param->Max, e.max);
      EXPECT_EQ(param->StepCount, e.steps);
      EXPECT_EQ(param->Unit, e.unit);
      EXPECT_EQ(param->Flags, tessel::param::kCanAutomate);
      // DefaultValue is stored normalised while the table is in plain units: 16 bits becomes (16 -
      // 1) / 31.
      EXPECT_EQ(param->DefaultValue, param->Normalize(e.plainDefault));
      EXPECT_EQ(param->GetNormalized(), param->DefaultValue);
      EXPECT_FALSE(param->HasParser());
    }
    // The frequency control is logarithmic with factor 10, which the custom state test uses again
    // to work out the stored default of 14000 Hz. The shaper list is linear.
    EXPECT_EQ(registry.Get(4)->LogarithmicFactor(), edition == 2 ? 0 : 10);

    // The presence toggles: switches with id 0 and default 1, never registered.
    std::vector<tessel::param::Parameter*> toggles = {&p->HasDepth()};
    // HasFrequency() returns null in edition 2, so callers have to check it before use.
    if (edition != 2) toggles.push_back(p->HasFrequency());
    EXPECT_EQ(p->HasFrequency() == nullptr, edition == 2);
    const char* names[] = {"Program bit depth present", "Program frequency present"};
    for (size_t i = 0; i < toggles.size(); ++i) {
      EXPECT_EQ(toggles[i]->Name, names[i]);
      EXPECT_EQ(toggles[i]->ID, 0u);
      EXPECT_EQ(toggles[i]->StepCount, 1);
      EXPECT_EQ(toggles[i]->Max, 1);
      EXPECT_EQ(toggles[i]->GetNormalized(), 1);
      EXPECT_EQ(toggles[i]->Flags, tessel::param::kCanAutomate);
      // A toggle shares id 0 with Bit Depth. If it were registered, a lookup of id 0 could return
      // the switch in place of the depth control.
      EXPECT_NE(registry.Get(0), toggles[i]);
    }
  }
}

TEST(Processor, DisplayTexts) {
  auto p = make(0);
  auto fir = make(2);
  // FormatValue takes a normalised value, so the plain one is converted first.
  auto text = [](const tessel::param::Parameter& param, double plain) {
    return param.FormatValue(param.Normalize(plain));
  };
  EXPECT_EQ(text(p->Control(0), 16), "16");
  EXPECT_EQ(text(p->Control(0), 1), "1");
  EXPECT_EQ(text(p->Control(1), 0), "Off");
  EXPECT_EQ(text(p->Control(1), 1), "On");
  const char* dither[] = {"None", "Rectangular", "Triangular", "Gauss", "Gauss (fast)"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(text(p->Control(2), i), dither[i]);
  EXPECT_EQ(text(p->Control(3), 1), "1");
  // A third of the 0 to 4 range is 1.3333..., cut to four significant digits.
  EXPECT_EQ(p->Control(3).FormatValue(1.0 / 3), "1.333");
  EXPECT_EQ(text(p->Control(4), 14000), "1.4E0004");
  EXPECT_EQ(text(p->Control(4), 200), "200");
  EXPECT_EQ(p->Control(4).FormatValue(1), "2E0004");
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(text(fir->Control(4), i), tessel::dsp::dither::PresetName(i));
  }
  EXPECT_EQ(text(fir->Control(4), 10), "Sony \"Super Bit Mapping\"");
  EXPECT_EQ(text(fir->Control(4), 9), "F-weighting (9th Order");
  // Without parsers, text is read as a plain number: a list entry as its index.
  EXPECT_EQ(p->Control(2).ParseValue("3").value, 0.75);
  // The range starts at 1, so the text 24 becomes (24 - 1) / 31.
  EXPECT_EQ(p->Control(0).ParseValue("24").value, 23.0 / 31);
}

TEST(Processor, BusesProgramsAndEditions) {
  auto p = make(1);
  auto buses = p->GetBuses();
  ASSERT_NE(buses, nullptr);
  ASSERT_EQ(buses->AudioBuses.size(), 2u);
  EXPECT_TRUE(buses->EventBuses.empty());
  const char* names[] = {"Input", "Output"};
  for (int d = 0; d < 2; ++d) {
    auto info = buses->GetBusInfo(tessel::bus::MediaTypeAudio, d, 0);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Name, names[d]);
    EXPECT_EQ(info->ChannelCount, 2);
    EXPECT_EQ(info->BusType, tessel::bus::BusTypeMain);
    EXPECT_TRUE(info->IsActive);
  }
  EXPECT_EQ(p->GetLatencySamples(), 0);
  EXPECT_EQ(p->GetTailSamples(), 0);
  EXPECT_FALSE(p->SetActive(true));
  EXPECT_FALSE(p->SetActive(false));

  tessel::plugin::FactoryProgramList list = p->FactoryPrograms();
  EXPECT_EQ(list.ID, 0);
  EXPECT_EQ(list.Name, "Quillon");
  // The program selector takes the first id after the five controls, 0 to 4.
  EXPECT_EQ(list.ParameterID, 5u);
  EXPECT_EQ(list.Names, (std::vector<std::string>{"Default", "Preset 1", "Preset 2"}));
  EXPECT_EQ(list.DefaultIndex, 0);

  for (int e = 0; e < 3; ++e) {
    std::unique_ptr<tessel::plugin::Processor> made = newProcessor(e);
    ASSERT_NE(made, nullptr);
    // The cast to a reference throws std::bad_cast if the factory returns another type, so a wrong
    // type cannot pass unnoticed.
    EXPECT_EQ(dynamic_cast<processor&>(*made).Edition(), static_cast<editionKind>(e));
    EXPECT_NE(tessel::plugin::As<tessel::plugin::StatefulProcessor>(made.get()), nullptr);
    EXPECT_NE(tessel::plugin::As<tessel::plugin::FactoryProgramProvider>(made.get()), nullptr);
    EXPECT_NE(tessel::plugin::As<tessel::plugin::AutomationParameterProcessor>(made.get()),
              nullptr);
    EXPECT_NE(tessel::plugin::As<tessel::plugin::ControllerParameterProcessor>(made.get()),
              nullptr);
    // As() gives null for an interface the processor does not implement, which is the expected
    // answer here, unlike the four checks above.
    EXPECT_EQ(tessel::plugin::As<tessel::plugin::TerminatingProcessor>(made.get()), nullptr);
  }
  // Edition numbers outside 0 to 2 give a null pointer rather than a default edition.
  EXPECT_EQ(newProcessor(3), nullptr);
  EXPECT_EQ(newProcessor(-1), nullptr);
}

TEST(Processor, InitializeRejectsRatesThatAreNotFinitePositive) {
  auto p = make(0);
  ASSERT_FALSE(p->Initialize(44100, 512));
  Block b(*p, {64, 64}, {64, 64});
  b.set(0, sine(64, 0.5, 3));
  b.set(1, sine(64, 0.5, 5));
  p->ProcessAudio(b.context);
  // This is a copy, so it keeps the old value while the live channel state may change. The check
  // that it is nonzero matters: with a memory of 0, a rejected call that wrongly cleared the state
  // would look the same as one that left it alone.
  const channelState before = p->QuantizerForTest().channel(0);
  ASSERT_NE(before.lastError, 0);

  struct Case {
    double rate;
    const char* text;
  };
  // The zero and negative zero cases differ only in the text, which keeps the sign. NaN needs its
  // own case because it compares false with everything, so a plain `rate <= 0` test would let it
  // through.
  const Case cases[] = {
      {0, "dither: invalid sample rate 0"},
      {-48000, "dither: invalid sample rate -48000"},
      {std::numeric_limits<double>::quiet_NaN(), "dither: invalid sample rate NaN"},
      {std::numeric_limits<double>::infinity(), "dither: invalid sample rate +Inf"},
      {-std::numeric_limits<double>::infinity(), "dither: invalid sample rate -Inf"},
      {-0.0, "dither: invalid sample rate -0"},
  };
  for (const Case& c : cases) {
    // A rejected rate has to leave the processor running as before: same rate, quantizer still
    // ready, error memory untouched.
    tessel::Error err = p->Initialize(c.rate, 512);
    EXPECT_EQ(err.Text(), c.text);
    EXPECT_EQ(p->SampleRate(), 44100);
    EXPECT_TRUE(p->QuantizerForTest().ready());
    EXPECT_EQ(p->QuantizerForTest().channel(0).lastError, before.lastError);
  }

  // A valid rate clears the memories and the derived settings, and keeps the parameters.
  p->Control(0).SetPlain(20);
  ASSERT_FALSE(p->Initialize(96000, 512));
  EXPECT_EQ(p->SampleRate(), 96000);
  // Not ready means that the derived settings are stale, here because the shelf coefficients
  // depend on the sample rate. The next processed block has to derive them again.
  EXPECT_FALSE(p->QuantizerForTest().ready());
  for (int c = 0; c < 2; ++c) {
    const channelState& s = p->QuantizerForTest().channel(c);
    EXPECT_EQ(s.lastError, 0);
    EXPECT_EQ(s.shelf.d0, 0);
    EXPECT_EQ(s.shelf.d1, 0);
    EXPECT_EQ(s.shelf.B0, 0);
  }
  EXPECT_EQ(p->Control(0).GetPlain(), 20);
}

// ProcessAudio against the one-sample definition, for every edition, over blocks with control
// changes in between, separate and in-place buffers, and a block longer than the noise buffer.
TEST(Processor, ProcessAudioMatchesTheSampleDefinition) {
  struct Step {
    size_t n;
    uint32_t id;
    double plain;
    double shelfPlain = 0;  // for id 4 in the shelf editions
  };
  // Each step changes one control and the others keep their values, so the third block runs at 8
  // bits with dither type 3. The lengths mix very short, odd and long blocks, so that the block
  // code's handling of leftovers and of noise refills is covered as well.
  const Step steps[] = {
      {512, 0, 16},    {256, 2, 3},   {300, 0, 8},          {64, 3, 2.5},
      {5000, 2, 4},    {128, 1, 0},   {512, 2, 1},          {700, 4, 10, 3000},
      {33, 4, 1, 200}, {1000, 0, 24}, {77, 4, 5, 19000},    {512, 2, 0},
      {1, 3, 0.7},     {256, 2, 2},   {2049, 4, 12, 14000}, {100, 0, 32},
  };
  for (int edition = 0; edition < 3; ++edition) {
    SCOPED_TRACE(edition);
    auto p = make(edition);
    ASSERT_FALSE(p->Initialize(44100, 8192));
    Reference ref(edition);
    size_t offset = 0;
    bool inPlace = false;
    for (const Step& step : steps) {
      // For control 4, edition 2 takes the shaper index and the other editions take the frequency
      // in Hz.
      p->Control(step.id).SetPlain(edition == 2 || step.id != 4 ? step.plain : step.shelfPlain);
      Block b(*p, {step.n, step.n}, {step.n, step.n});
      b.set(0, sine(step.n, 0.9, 7.3, offset));
      b.set(1, sine(step.n, -0.4, 2.1, offset));
      // An in-place run overwrites b.in with the output, so the reference needs a copy made before
      // processing.
      std::vector<std::vector<float>> input = b.in;
      if (inPlace) {
        // Points the output channels at the input storage. The flag flips after each step, so
        // separate and shared buffers alternate while the filter memories carry on between them.
        b.context.Output[0] = b.in[0];
        b.context.Output[1] = b.in[1];
      }
      p->ProcessAudio(b.context);
      const std::vector<std::vector<float>>& got = inPlace ? b.in : b.out;

      quantizerSettings s;
      s.bits = static_cast<int>(p->Control(0).GetPlain());
      s.limit = p->Control(1).GetPlain() == 1;
      s.distribution = static_cast<DitherType>(p->Control(2).GetPlain());
      s.amplitude = static_cast<float>(p->Control(3).GetPlain());
      if (edition == 2) {
        s.shape = static_cast<int>(p->Control(4).GetPlain());
      } else {
        // The frequency in use is not just the control's plain value: with the presence flag
        // cleared and the control at its minimum it is 0, not 200, as the FactoryPrograms test
        // checks.
        s.frequency = p->ShelfFrequency();
      }
      EXPECT_EQ(p->QuantizerForTest().settings(), s);
      std::vector<std::vector<float>> want;
      ref.run(s, 44100, input, want);
      EXPECT_TRUE(sameBits(got[0], want[0])) << "channel 0 at offset " << offset;
      EXPECT_TRUE(sameBits(got[1], want[1])) << "channel 1 at offset " << offset;
      offset += step.n;
      inPlace = !inPlace;
    }
    // Equal samples do not prove an equal number of draws, since a surplus draw at the end would
    // show up only in a later block. Comparing both generator states catches that.
    EXPECT_EQ(p->RandomForTest().fastState(), ref.random.fastState());
    EXPECT_EQ(p->RandomForTest().systemState(), ref.random.systemState());
  }
}

TEST(Processor, DefaultsOfEditionZero) {
  auto p = make(0);
  ASSERT_FALSE(p->Initialize(48000, 512));
  Block b(*p, {16, 16}, {16, 16});
  // Initialize does not read the controls into the quantizer. A block has to run before settings()
  // shows them, and a silent one is enough.
  p->ProcessAudio(b.context);
  const quantizer& q = p->QuantizerForTest();
  EXPECT_EQ(q.settings().bits, 16);
  EXPECT_TRUE(q.settings().limit);
  EXPECT_EQ(q.settings().distribution, DitherType::Triangular);
  EXPECT_EQ(q.settings().amplitude, 1);
  EXPECT_EQ(q.settings().frequency, 14000);
  EXPECT_EQ(q.settings().shape, 0);
}

TEST(Processor, ChannelAndLengthRules) {
  auto p = make(2);
  ASSERT_FALSE(p->Initialize(48000, 512));
  p->Control(2).SetPlain(1);  // rectangular: one draw of `fast` per sample
  // Steps the generator's own recurrence, so that the state after a block tells how many draws
  // were made. The unsigned product wraps modulo 2^32; starting at 0, one draw gives 1 and two
  // give 134775814.
  auto fastAfter = [](uint32_t fast, int draws) {
    for (int i = 0; i < draws; ++i) fast = fast * 134775813u + 1;
    return fast;
  };

  {  // A block of 0 samples leaves the outputs and the generators as they were.
    Block b(*p, {16, 16}, {16, 16});
    // The sample count set here overrides the buffer length of 16.
    b.context.SetNumSamples(0);
    uint32_t fast = p->RandomForTest().fastState();
    p->ProcessAudio(b.context);
    EXPECT_EQ(b.out[0], std::vector<float>(16, 7.0f));
    EXPECT_EQ(b.out[1], std::vector<float>(16, 7.0f));
    EXPECT_EQ(p->RandomForTest().fastState(), fast);
  }
  {  // One output channel: only channel 0 is processed and drawn for.
    Block b(*p, {16, 16}, {16});
    b.set(0, sine(16, 0.5, 1));
    uint32_t fast = p->RandomForTest().fastState();
    p->ProcessAudio(b.context);
    // The second input channel has no output, so 16 draws are expected and not 32.
    EXPECT_EQ(p->RandomForTest().fastState(), fastAfter(fast, 16));
    for (float v : b.out[0]) EXPECT_NE(v, 7.0f);
  }
  {  // n below the buffers: only the first n outputs are written; an input shorter than n is
     // processed as far as it goes and zero-filled up to n; a missing input channel zero-fills
     // the whole output channel; outputs beyond two stay as they were.
    Block b(*p, {4}, {16, 16, 16});
    b.set(0, {0.25f, -0.25f, 0.5f, -0.5f});
    b.context.SetNumSamples(8);
    uint32_t fast = p->RandomForTest().fastState();
    p->ProcessAudio(b.context);
    // Four draws, not eight: filling with zeros consumes no noise, so the length of the fill does
    // not shift the noise of later samples.
    EXPECT_EQ(p->RandomForTest().fastState(), fastAfter(fast, 4));
    // At 16 bits one step is 1/32767.5, about 3.05e-5, so the tolerance allows a little over three
    // steps for dither and rounding.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(b.out[0][i], b.in[0][i], 1e-4) << i;
    for (int i = 4; i < 8; ++i) EXPECT_EQ(b.out[0][i], 0.0f) << i;
    for (int i = 8; i < 16; ++i) EXPECT_EQ(b.out[0][i], 7.0f) << i;
    // The sample count does not bound this fill: with n = 8, all 16 samples of the output without
    // an input become 0, while channel 0 above keeps its 7s from index 8 on.
    EXPECT_EQ(b.out[1], std::vector<float>(16, 0.0f));
    EXPECT_EQ(b.out[2], std::vector<float>(16, 7.0f));
  }
  {  // No output channels at all: nothing is drawn.
    Block b(*p, {16, 16}, {});
    uint32_t fast = p->RandomForTest().fastState();
    p->ProcessAudio(b.context);
    EXPECT_EQ(p->RandomForTest().fastState(), fast);
  }
}

// A host that lets channel 0's output overlap channel 1's input still sees channel 0 finished,
// zero tail included, before channel 1 reads.
TEST(Processor, ChannelsRunInTurnWhenTheyShareMemory) {
  auto p = make(2);
  ASSERT_FALSE(p->Initialize(48000, 512));
  std::vector<float> in0 = sine(24, 0.3, 1);
  std::vector<float> shared = sine(32, 0.7, 2);
  // The block brings no buffers of its own, because the channels must alias: `shared` is channel
  // 1's input and also the output of both channels.
  Block b(*p, {}, {});
  b.context.Input.Reserve(2);
  b.context.Output.Reserve(2);
  b.context.Input.Append(in0);
  b.context.Input.Append(shared);
  b.context.Output.Append(shared);
  b.context.Output.Append(shared);
  b.context.SetNumSamples(32);
  p->ProcessAudio(b.context);

  Reference ref(2);
  // Uses the settings the processor has just run with, so this has to come after ProcessAudio.
  ref.q.prepare(48000, p->QuantizerForTest().settings());
  std::vector<float> want;
  for (float x : in0) {
    want.push_back(
        ref.q.sample(ref.q.channel(0), x, ref.random.sample(DitherType::Triangular, false)));
  }
  // Channel 0 has 24 input samples for a block of 32, so eight zeros complete its output. Channel
  // 1 then reads all 32 values, zeros included, and draws noise for each: 24 + 32 = 56 draws in
  // total.
  want.resize(32, 0.0f);
  for (float& x : want) {
    x = ref.q.sample(ref.q.channel(1), x, ref.random.sample(DitherType::Triangular, false));
  }
  EXPECT_TRUE(sameBits(shared, want));
}

TEST(Processor, DitherTypeAndShaperChangesClearTheMemoriesBitsKeepThem) {
  // A block with outputs but no inputs runs the block's settings without touching the memories.
  auto settle = [](processor& p) {
    Block b(p, {}, {8, 8});
    p.ProcessAudio(b.context);
  };
  auto fill = [](processor& p) {
    Block b(p, {300, 300}, {300, 300});
    b.set(0, sine(300, 0.8, 3));
    b.set(1, sine(300, 0.6, 4));
    p.ProcessAudio(b.context);
  };
  // A restarted ring has zeros in all slots and its position back at 0. Zero slots alone would not
  // be enough, since the position decides where the next error is written.
  auto ringClear = [](const channelState& s) {
    for (float e : s.ring) {
      if (e != 0) return false;
    }
    return s.position == 0;
  };
  for (int edition = 0; edition < 3; ++edition) {
    SCOPED_TRACE(edition);
    auto p = make(edition);
    ASSERT_FALSE(p->Initialize(48000, 512));
    if (edition == 2) p->Control(4).SetPlain(10);
    struct Change {
      uint32_t id;
      double plain;
      bool clears;
    };
    // Each row gives the control id, its new plain value and whether the change must clear the
    // filter memory. The last row is the shaper in edition 2, going from set 10 to 7, which
    // clears; in the other editions it is a frequency change, which keeps the shelf memory.
    const Change changes[] = {{0, 20, false},
                              {1, 0, false},
                              {3, 2, false},
                              {2, 3, true},
                              {4, edition == 2 ? 7.0 : 9000.0, edition == 2}};
    for (const Change& change : changes) {
      SCOPED_TRACE(change.id);
      // One processor serves all rows and the changes add up, so the memories are filled again
      // before each one. Without this, a row after a clearing change would start from zeros and
      // prove nothing.
      fill(*p);
      const channelState before = p->QuantizerForTest().channel(1);
      // Guards the comparison below by requiring that the fill left something to clear. Edition 2
      // keeps its errors in the ring, the other editions in lastError and the shelf.
      if (edition == 2) {
        ASSERT_FALSE(ringClear(before));
      } else {
        ASSERT_NE(before.lastError, 0);
      }
      p->Control(change.id).SetPlain(change.plain);
      settle(*p);
      const channelState& after = p->QuantizerForTest().channel(1);
      EXPECT_EQ(after.lastError, before.lastError);  // only re-initialisation clears it
      if (edition == 2) {
        EXPECT_EQ(ringClear(after), change.clears);
        if (!change.clears) {
          EXPECT_EQ(after.ring, before.ring);
        }
      } else {
        EXPECT_EQ(after.shelf.d0 == 0 && after.shelf.d1 == 0, change.clears);
        if (!change.clears) {
          EXPECT_EQ(after.shelf.d0, before.shelf.d0);
          EXPECT_EQ(after.shelf.d1, before.shelf.d1);
        }
      }
    }
  }
}

// Switching from set 10 (12 taps) to set 1 (1 tap) restarts the ring: the first sample after
// the switch sees no feedback, the second sees exactly the first one's error.
TEST(Processor, ShaperSwitchFromTwelveTapsToOneRestartsTheRing) {
  auto p = make(2);
  ASSERT_FALSE(p->Initialize(48000, 512));
  p->Control(2).SetPlain(0);  // no dither, so the expected words follow from the input alone
  p->Control(4).SetPlain(10);
  Block warm(*p, {1000, 1000}, {1000, 1000});
  warm.set(0, sine(1000, 0.9, 13));
  warm.set(1, sine(1000, 0.9, 17));
  p->ProcessAudio(warm.context);
  // Makes sure that the switch has something to reset. 1000 samples are 83 turns of a 12-slot ring
  // plus 4, so the position does not end at 0 by chance.
  ASSERT_NE(p->QuantizerForTest().channel(0).position, 0);

  p->Control(4).SetPlain(1);
  Block b(*p, {2, 2}, {2, 2});
  b.set(0, {0.3f, -0.2f});
  b.set(1, {0.3f, -0.2f});
  p->ProcessAudio(b.context);

  // The scale for 16 bits: word 32767 gives (32767 + 0.5) / 32767.5 = 1 and word -32768 gives -1.
  const float m = 32767.5f;
  const float inverse = 1 / m;
  const float x0 = 0.3f * m;
  // Traced with these inputs: x0 is 9830.25, so w0 = round(9829.75) = 9830 and e0 = -0.25. The
  // second sample scales to -6553.5 and, minus e0, becomes -6553.25, so w1 = round(-6553.75) =
  // -6554. The mix of float and double follows the precision of the processor, because the outputs
  // are compared for exact equality.
  const double w0 = std::nearbyint(double(x0) - 0.5);
  const float e0 = static_cast<float>(w0 - double(x0));
  const float x1 = static_cast<float>(double(-0.2f * m) - double(e0));
  const double w1 = std::nearbyint(double(x1) - 0.5);
  const float want[] = {static_cast<float>((w0 + 0.5) * double(inverse)),
                        static_cast<float>((w1 + 0.5) * double(inverse))};
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(b.out[c][0], want[0]) << c;
    EXPECT_EQ(b.out[c][1], want[1]) << c;
    // With one tap the ring has a single slot, so its position returns to 0 after each sample.
    EXPECT_EQ(p->QuantizerForTest().channel(c).position, 0);
  }
}

TEST(Processor, NotificationsSetThePresenceFlags) {
  for (int edition = 0; edition < 3; ++edition) {
    auto p = make(edition);
    // A program that was never edited holds 0 for all controls and flags, which gives the test
    // cleared flags to start from.
    p->ApplyFactoryProgram(1);
    ASSERT_EQ(p->HasDepth().GetNormalized(), 0);
    p->AutomationParameterChanged(1, 1);
    p->ControllerParameterChanged(3, 1);
    EXPECT_EQ(p->HasDepth().GetNormalized(), 0);
    // In edition 2 id 4 has no flag, so the notification has to pass without touching a null
    // toggle.
    p->AutomationParameterChanged(4, 0.3);
    if (p->HasFrequency()) {
      EXPECT_EQ(p->HasFrequency()->GetNormalized(), 1);
    }
    p->AutomationParameterChanged(0, 0.5);
    EXPECT_EQ(p->HasDepth().GetNormalized(), 1);

    p->ApplyFactoryProgram(0);
    p->ApplyFactoryProgram(2);
    // The value sent is 0, yet the flag must be set: the arrival of a notification counts, not its
    // value. Both notification paths, automation and controller, have to behave alike.
    p->ControllerParameterChanged(0, 0);
    EXPECT_EQ(p->HasDepth().GetNormalized(), 1);
    p->ControllerParameterChanged(4, 0);
    if (p->HasFrequency()) {
      EXPECT_EQ(p->HasFrequency()->GetNormalized(), 1);
    }
  }
}

TEST(Processor, FactoryPrograms) {
  auto p = make(0);
  tessel::param::Parameter* selector = addProgramParameter(*p);
  ASSERT_FALSE(p->Initialize(48000, 512));

  // "Preset 1" on a fresh instance: every control and both flags at normalised 0.
  selectProgram(*p, selector, 1);
  for (uint32_t id = 0; id < 5; ++id) EXPECT_EQ(p->Control(id).GetNormalized(), 0) << id;
  EXPECT_EQ(p->HasDepth().GetNormalized(), 0);
  EXPECT_EQ(p->HasFrequency()->GetNormalized(), 0);
  // The control is at its minimum of 1 bit, but with the flag cleared the text reads "0". The
  // quantizer still runs at 1 bit, as checked below.
  EXPECT_EQ(p->Control(0).FormatValue(0), "0");
  EXPECT_EQ(p->Control(4).FormatValue(0), "0");
  Block b(*p, {8, 8}, {8, 8});
  p->ProcessAudio(b.context);
  EXPECT_EQ(p->QuantizerForTest().settings().frequency, 0);  // the shelf at 1e-10 Hz
  EXPECT_EQ(p->QuantizerForTest().settings().bits, 1);
  // The host changes the depth: the flag is set and the minimum reads "1".
  p->Control(0).SetNormalized(0);
  p->ControllerParameterChanged(0, 0);
  EXPECT_EQ(p->Control(0).FormatValue(0), "1");

  // Depth 24 survives a trip to "Preset 1" and back, with its presence flag.
  selectProgram(*p, selector, 0);
  EXPECT_EQ(p->Control(0).GetPlain(), 16);
  // Sets the depth without a notification, which shows that program storage reads the control's
  // current value.
  p->Control(0).SetPlain(24);
  selectProgram(*p, selector, 1);
  EXPECT_EQ(p->Control(0).GetPlain(), 1);
  EXPECT_EQ(p->HasDepth().GetNormalized(), 1);  // stored with Preset 1 above
  selectProgram(*p, selector, 0);
  EXPECT_EQ(p->Control(0).GetPlain(), 24);
  EXPECT_EQ(p->HasDepth().GetNormalized(), 1);
  EXPECT_EQ(p->Control(4).GetNormalized(), p->Control(4).DefaultValue);
}

// Writes the component state the way the framework does, with the program selector registered.
std::vector<uint8_t> componentState(processor& p) {
  tessel::state::Manager m(p.GetParameters().get());
  m.SetCustomSaveFunc([&p](tessel::state::Writer& w) { return p.SaveCustomState(w); });
  tessel::state::BytesWriter w;
  EXPECT_FALSE(m.Save(w));
  return w.Take();
}

// Writes the lowest byte first by shifting, so the result does not depend on the machine's byte
// order. For example, 1.0 becomes six zero bytes, then F0 and 3F.
void putDouble(std::vector<uint8_t>& out, double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

TEST(Processor, CustomStateOfADefaultInstance) {
  for (int edition = 0; edition < 3; ++edition) {
    SCOPED_TRACE(edition);
    auto p = make(edition);
    addProgramParameter(*p);
    std::vector<uint8_t> state = componentState(*p);
    // Five header bytes plus three programs of 8-byte doubles: 5 + 3 * 6 * 8 = 149 in edition 2,
    // and 5 + 3 * 7 * 8 = 173 where a frequency flag is stored too.
    const size_t custom = edition == 2 ? 149 : 173;
    EXPECT_EQ(state.size(), edition == 2 ? 247u : 271u);
    ASSERT_EQ(state.size(), 98 + custom);

    // The first byte holds the presence flags: bit 0 for depth and bit 1 for frequency, so 3 means
    // both and 1 means depth alone.
    std::vector<uint8_t> want = {static_cast<uint8_t>(edition == 2 ? 1 : 3), 'P', 'B', '0', '1'};
    // Normalises 14000 Hz on the logarithmic scale from 200 to 20000 with factor 10, giving about
    // 0.866. The saved values are normalised, not plain.
    const double frequency = std::log1p(10 * (14000.0 - 200) / 19800) / std::log1p(10.0);
    std::vector<double> program0 = {15.0 / 31, 1, 0.5, 0.25, edition == 2 ? 0 : frequency, 1};
    if (edition != 2) program0.push_back(1);
    for (double v : program0) putDouble(want, v);
    // The other two programs are all zeros in a new instance, hence two further sets of the same
    // size.
    for (size_t i = 0; i < 2 * program0.size(); ++i) putDouble(want, 0);
    EXPECT_EQ(std::vector<uint8_t>(state.end() - static_cast<long>(custom), state.end()), want);
  }
}

TEST(Processor, CustomStateRoundTripAndErrors) {
  auto p = make(1);
  p->Control(0).SetPlain(20);
  p->ApplyFactoryProgram(2);  // program 0 keeps depth 20
  // Leaves the depth flag set and the frequency flag cleared. With unequal flags, a load that
  // swapped or ignored them would be noticed.
  p->HasDepth().SetNormalized(1);
  tessel::state::BytesWriter w;
  ASSERT_FALSE(p->SaveCustomState(w));
  const std::vector<uint8_t> saved = w.Take();
  EXPECT_EQ(saved[0], 1);

  auto q = make(1);
  {
    tessel::state::BytesReader r(saved);
    ASSERT_FALSE(q->LoadCustomState(r));
  }
  EXPECT_EQ(q->HasDepth().GetNormalized(), 1);
  EXPECT_EQ(q->HasFrequency()->GetNormalized(), 0);
  EXPECT_EQ(q->Presets().Stored(0, 0), p->Control(0).Normalize(20));
  tessel::state::BytesWriter again;
  ASSERT_FALSE(q->SaveCustomState(again));
  EXPECT_EQ(again.Bytes(), saved);

  // Rejected blocks change neither the flags nor the programs.
  std::vector<uint8_t> badBank = saved;
  // Flags byte 2 is itself valid and is the reverse of the current flags, and the extra byte makes
  // the program data too long. If the flags were applied before the programs had been checked, the
  // assertions below would see them change.
  badBank[0] = 2;
  badBank.push_back(0);
  // In order: two flag bytes above the highest valid value 3, an empty block, and the overlong
  // one.
  const std::vector<std::vector<uint8_t>> bad = {{4}, {255}, {}, badBank};
  for (const auto& bytes : bad) {
    tessel::state::BytesReader r(bytes);
    tessel::Error err = q->LoadCustomState(r);
    EXPECT_TRUE(err);
    EXPECT_EQ(q->HasDepth().GetNormalized(), 1);
    EXPECT_EQ(q->HasFrequency()->GetNormalized(), 0);
    tessel::state::BytesWriter now;
    ASSERT_FALSE(q->SaveCustomState(now));
    EXPECT_EQ(now.Bytes(), saved);
  }
  // The readers in the loop have already been consumed, so each error is checked with a new one.
  tessel::state::BytesReader four(bad[0]);
  tessel::Error err = q->LoadCustomState(four);
  EXPECT_TRUE(tessel::Is(err, errInvalidProgramParameters));
  EXPECT_EQ(err.Text(), "dither: invalid saved program parameters");
  tessel::state::BytesReader empty(bad[2]);
  EXPECT_TRUE(tessel::Is(q->LoadCustomState(empty), tessel::state::ErrEOF));
  tessel::state::BytesReader longer(bad[3]);
  EXPECT_TRUE(tessel::Is(q->LoadCustomState(longer), errInvalidState));

  // A flags byte alone keeps the programs and sets the flags.
  const std::vector<uint8_t> flagsOnly = {2};
  tessel::state::BytesReader r(flagsOnly);
  ASSERT_FALSE(q->LoadCustomState(r));
  EXPECT_EQ(q->HasDepth().GetNormalized(), 0);
  EXPECT_EQ(q->HasFrequency()->GetNormalized(), 1);

  // The FIR edition has no frequency flag to save.
  auto fir = make(2);
  // Flags byte 3 also sets the frequency bit. Edition 2 accepts it on loading, but writes 1 when
  // it saves.
  const std::vector<uint8_t> three = {3};
  tessel::state::BytesReader threeReader(three);
  ASSERT_FALSE(fir->LoadCustomState(threeReader));
  tessel::state::BytesWriter firOut;
  ASSERT_FALSE(fir->SaveCustomState(firOut));
  EXPECT_EQ(firOut.Bytes()[0], 1);
}

// Hosts run their audio threads with flush-to-zero, denormals-are-zero or another rounding mode:
// the output does not change, and the host gets its environment back.
TEST(Processor, ProcessingIgnoresAndRestoresTheHostFloatEnvironment) {
  auto run = [](int edition, bool hostile) {
    auto p = make(edition);
    EXPECT_FALSE(p->Initialize(44100, 512));
    if (edition == 2) p->Control(4).SetPlain(12);
    p->Control(0).SetPlain(24);
    p->Control(2).SetPlain(3);
    std::vector<float> result;
    // 0x1F80 is the default control word with all floating-point exceptions masked. Leaving it out
    // would unmask them, and an inexact result could then trap.
    unsigned int host = 0x1F80 | 0x8000 | 0x0040 | 0x6000;  // FTZ, DAZ, round toward zero
    for (int block = 0; block < 4; ++block) {
      Block b(*p, {256, 256}, {256, 256});
      // 1e-39 is below the smallest normal float, about 1.18e-38, so with denormals-are-zero in
      // force the input would be read as 0. The samples are computed before the host mode is set,
      // so both runs get identical input.
      b.set(0, sine(256, 1e-39, 3));  // subnormal inputs
      b.set(1, sine(256, 0.25, 5, 256 * block));
      unsigned int saved = _mm_getcsr();
      if (hostile) _mm_setcsr(host);
      p->ProcessAudio(b.context);
      unsigned int after = _mm_getcsr();
      // Puts the normal mode back before the checks and the next block's sines, so the changed
      // mode covers the ProcessAudio call and little else.
      _mm_setcsr(saved);
      if (hostile) {
        // The mask drops the low six bits, the sticky exception flags, which ordinary arithmetic
        // may set. The control bits above them have to come back unchanged.
        EXPECT_EQ(after & 0xFFC0, host & 0xFFC0);
      }
      result.insert(result.end(), b.out[0].begin(), b.out[0].end());
      result.insert(result.end(), b.out[1].begin(), b.out[1].end());
    }
    return result;
  };
  for (int edition = 0; edition < 3; ++edition) {
    EXPECT_TRUE(sameBits(run(edition, true), run(edition, false))) << edition;
  }
  // The x87 rounding mode is the host's too.
  std::fesetround(FE_DOWNWARD);
  auto p = make(0);
  EXPECT_FALSE(p->Initialize(48000, 64));
  Block b(*p, {64, 64}, {64, 64});
  p->ProcessAudio(b.context);
  EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
  // The rounding mode belongs to the thread and would otherwise carry over into the tests that run
  // after this one.
  std::fesetround(FE_TONEAREST);
}

// A fingerprint of renders through every edition, shaper and dither type with pinned generator
// states. The value comes from the plain build; the -march=native and sanitizer builds must
// reproduce it bit for bit (no contraction into fused multiply-add, no vector path that rounds
// differently).
TEST(Processor, RendersAreTheSameInEveryBuild) {
  // Folds the bits of each output sample into one number by xor and multiply, wrapping modulo
  // 2^64. The order of samples matters, so any change to the blocks, the settings or the number of
  // draws gives another value.
  uint64_t hash = 1469598103934665603u;
  for (int edition = 0; edition < 3; ++edition) {
    auto p = make(edition);
    ASSERT_FALSE(p->Initialize(44100, 1024));
    for (int block = 0; block < 80; ++block) {
      // The cycles have different lengths so that they combine: 5 dither types and 16 shapers
      // share no factor, so 80 blocks meet each pair once. The other values stay in range:
      // frequency peaks at 200 + 250 * 79 = 19950, depth at 32 and amplitude at 3.7.
      p->Control(kDitherTypeID).SetPlain(block % 5);
      p->Control(kShapeID).SetPlain(edition == 2 ? block % 16 : 200 + 250 * block);
      p->Control(kDepthID).SetPlain(block % 7 == 0 ? 8 : 16 + block % 17);
      p->Control(kAmplitudeID).SetPlain(0.37 * (block % 11));
      Block b(*p, {300, 300}, {300, 300});
      b.set(0, sine(300, 0.99, 7.1, 300 * block));
      b.set(1, sine(300, 0.01, 3.3, 300 * block));
      p->ProcessAudio(b.context);
      for (const auto& channel : b.out) {
        for (float v : channel) {
          hash = (hash ^ std::bit_cast<uint32_t>(v)) * 1099511628211u;
        }
      }
    }
  }
  EXPECT_EQ(hash, 3330901502453901384u);
}

TEST(Processor, ProcessAudioAllocatesNothing) {
  if (!testsupport::kCountsNew) GTEST_SKIP() << "the sanitizer runtime owns operator new";
  for (int edition = 0; edition < 3; ++edition) {
    auto p = make(edition);
    // The selector, the buffers and the input are all made before counting starts, since they
    // allocate.
    tessel::param::Parameter* selector = addProgramParameter(*p);
    ASSERT_FALSE(p->Initialize(48000, 4096));
    Block b(*p, {4096, 4096}, {4096, 4096});
    b.set(0, sine(4096, 0.9, 11));
    b.set(1, sine(4096, 0.9, 7));
    const double shaper = edition == 2 ? 10 : 3000;

    testsupport::StartCountingAllocations();
    for (int type = 0; type < 5; ++type) {
      p->Control(2).SetPlain(type);
      // Alternates between two kinds of value so that the setting changes on each pass and its
      // recalculation is counted too: in edition 2 the sets run 0, 10, 2, 10, 4.
      p->Control(4).SetPlain(type % 2 ? shaper : p->Control(4).Min + type);
      p->AutomationParameterChanged(0, 0.5);
      b.context.SetNumSamples(type == 4 ? 4096 : 512);  // also longer than the noise buffer
      p->ProcessAudio(b.context);
      p->ApplyFactoryProgram(type % 3);  // program changes arrive on the audio thread too
      selector->SetPlain(type % 3);
    }
    EXPECT_EQ(testsupport::StopCountingAllocations().Allocations, 0u) << edition;
  }
  // The counter itself works.
  std::unique_ptr<std::vector<int>> probe;
  EXPECT_GT(testsupport::CountAllocations([&] {
              probe = std::make_unique<std::vector<int>>(100);
            }).Allocations,
            0u);
}

}  // namespace
}  // namespace quillon

// Process context: block length rules, change recording when the array fills, stable sorting,
// applying changes, per-bus views and the event forwards.
#include "framework/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/bus.h"
#include "framework/param.h"

namespace tessel::process {
namespace {

// A count given through SetNumSamples wins over the buffers. Without one, the length comes from
// the first input if it has samples, otherwise from the first output. Later channels are not
// consulted: outputs of {empty, 64 samples} give 0, not 64.
TEST(Context, NumSamplesRules) {
  std::vector<float> a(64), b(32);
  struct Case {
    const char* name;
    std::vector<ChannelBuffer> inputs, outputs;
    // Separates a count of zero that was set from one that was never set. With a 64-sample input,
    // setting 0 must give 0, while not calling SetNumSamples gives 64.
    bool set;
    int32_t n;
    int32_t want;
  };
  const Case cases[] = {
      {"nothing at all", {}, {}, false, 0, 0},
      {"first input", {ChannelBuffer(a), ChannelBuffer(b)}, {ChannelBuffer(b)}, false, 0, 64},
      {"empty first input falls to output", {ChannelBuffer()}, {ChannelBuffer(b)}, false, 0, 32},
      {"outputs only", {}, {ChannelBuffer(b), ChannelBuffer(a)}, false, 0, 32},
      {"empty first output", {}, {ChannelBuffer(), ChannelBuffer(a)}, false, 0, 0},
      {"set wins over buffers", {ChannelBuffer(a)}, {}, true, 10, 10},
      {"set longer than buffers", {ChannelBuffer(a)}, {}, true, 100, 100},
      {"negative sets zero", {ChannelBuffer(a)}, {ChannelBuffer(a)}, true, -5, 0},
      {"zero stays zero", {ChannelBuffer(a)}, {}, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx(64, 16, nullptr);
    // A channel list refuses appends beyond its capacity, and a context made without a bus
    // configuration starts with none, so room has to be reserved before the appends below.
    ctx.Input.Reserve(c.inputs.size());
    ctx.Output.Reserve(c.outputs.size());
    for (ChannelBuffer ch : c.inputs) ASSERT_TRUE(ctx.Input.Append(ch));
    for (ChannelBuffer ch : c.outputs) ASSERT_TRUE(ctx.Output.Append(ch));
    if (c.set) ctx.SetNumSamples(c.n);
    EXPECT_EQ(ctx.NumSamples(), c.want);
  }
}

// Copies the entries out of the context, so a snapshot taken before a further AddParameterChange
// keeps its old contents and can be compared with a later one.
std::vector<ParameterChange> changes(const Context& ctx) {
  auto s = ctx.GetParameterChanges();
  return {s.begin(), s.end()};
}

// Compares the value exactly, without a tolerance, because recording and sorting are expected to
// carry it through untouched.
bool same(const ParameterChange& a, const ParameterChange& b) {
  return a.ParamID == b.ParamID && a.Value == b.Value && a.SampleOffset == b.SampleOffset;
}

// When the array is full, a change for an id already present overwrites that id's latest entry in
// place, and a change for an unknown id is discarded. Each outcome has its own counter, and
// neither alters the size or the other entries.
TEST(Context, FullChangeArrayCoalescesIntoTheLatestEntryOrDrops) {
  // A context as made with the instance: 8192 entries.
  std::unique_ptr<Context> ctx = NewContext(8192, 8192, nullptr);
  ASSERT_EQ(ctx->ParameterChangeCapacity(), 8192u);
  // Value and offset differ for every i, so an overwrite of the wrong entry shows up in the
  // comparison. Dividing by 8192, a power of two, keeps the values exact.
  for (int32_t i = 0; i < 8192; ++i) {
    ctx->AddParameterChange({static_cast<uint32_t>(i % 3), i / 8192.0, i});
  }
  const std::vector<ParameterChange> before = changes(*ctx);
  ASSERT_EQ(before.size(), 8192u);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 0u);

  // Ids cycle 0, 1, 2 and 8191 % 3 == 1, so id 2 last appears at 8189 and twice before that.
  ctx->AddParameterChange({2, 0.25, 7});
  std::vector<ParameterChange> after = changes(*ctx);
  ASSERT_EQ(after.size(), 8192u);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 1u);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 0u);
  for (size_t i = 0; i < after.size(); ++i) {
    // The new entry takes over the slot with its own value and offset. Offset 7 now sits between
    // offsets 8188 and 8190, so a list that was recorded in order may need sorting after
    // coalescing.
    if (i == 8189) {
      EXPECT_TRUE(same(after[i], {2, 0.25, 7}));
    } else {
      ASSERT_TRUE(same(after[i], before[i])) << i;
    }
  }

  const std::vector<ParameterChange> coalesced = after;
  // Id 99 was never recorded, so there is no entry to overwrite. The drop counter goes to 1, and
  // the loop below checks that no other parameter's entry was sacrificed for it.
  ctx->AddParameterChange({99, 1.0, 0});
  after = changes(*ctx);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 1u);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 1u);
  for (size_t i = 0; i < after.size(); ++i) ASSERT_TRUE(same(after[i], coalesced[i])) << i;

  // Resetting empties the list and zeroes both counters, so the counts describe the changes since
  // the last reset. The add that follows shows that recording works again.
  ctx->ResetParameterChanges();
  EXPECT_FALSE(ctx->HasParameterChanges());
  EXPECT_EQ(ctx->GetParameterChanges().size(), 0u);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 0u);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 0u);
  ctx->AddParameterChange({5, 0.5, 3});
  EXPECT_TRUE(ctx->HasParameterChanges());
}

// The first 128 adds fill the array. Add 128 has id 0, whose latest entry is at index 126, and add
// 129 has id 1, whose latest is at index 127, so those two slots end up with offsets 128 and 129.
TEST(Context, SmallChangeArrayCountsPerBlock) {
  Context ctx(64, 128, nullptr);
  for (int32_t i = 0; i < 130; ++i) {
    ctx.AddParameterChange({static_cast<uint32_t>(i % 2), 0.5, i});
  }
  EXPECT_EQ(ctx.GetParameterChanges().size(), 128u);
  EXPECT_EQ(ctx.CoalescedParameterChanges(), 2u);
  EXPECT_EQ(ctx.DroppedParameterChanges(), 0u);
  EXPECT_EQ(ctx.GetParameterChanges()[127].SampleOffset, 129);
  EXPECT_EQ(ctx.GetParameterChanges()[126].SampleOffset, 128);
  // Only ids 0 and 1 are in the full array, so id 2 has nothing to coalesce with and is counted as
  // dropped.
  ctx.AddParameterChange({2, 0.5, 0});
  EXPECT_EQ(ctx.DroppedParameterChanges(), 1u);
}

// Changes with equal offsets must keep the order in which they were added. Otherwise two changes
// to the same parameter at one sample could be applied in reverse, leaving the older value in
// force.
TEST(Context, SortIsByOffsetAndStable) {
  struct Case {
    std::vector<std::pair<uint32_t, int32_t>> in;  // id, offset
    std::vector<uint32_t> wantIDs;
  };
  // In the last row the offsets 9, -4, 0, -4 belong to ids 1 to 4. Ids 2 and 4 tie at -4 and keep
  // their order, then come 3 and 1. Negative offsets sort before zero and are not treated as zero.
  const Case cases[] = {
      {{{7, 10}, {8, 0}, {9, 10}}, {8, 7, 9}},
      {{}, {}},
      {{{1, 5}}, {1}},
      {{{1, 3}, {2, 3}, {3, 3}}, {1, 2, 3}},
      {{{1, 9}, {2, -4}, {3, 0}, {4, -4}}, {2, 4, 3, 1}},
  };
  for (const Case& c : cases) {
    Context ctx(64, 16, nullptr);
    for (auto [id, offset] : c.in) ctx.AddParameterChange({id, 0, offset});
    ctx.SortParameterChanges();
    std::vector<uint32_t> ids;
    for (const ParameterChange& ch : ctx.GetParameterChanges()) ids.push_back(ch.ParamID);
    EXPECT_EQ(ids, c.wantIDs);
  }
}

TEST(Context, SortMatchesStableSortOnLargeBlocks) {
  // The constant seed gives the same engine sequence on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  // Sizes around the insertion-sort runs and the merge widths, plus a full large array.
  for (size_t n : {2u, 31u, 32u, 33u, 64u, 65u, 1000u, 4097u, 16384u}) {
    // The spread controls how many ties occur. With 1, the offsets are drawn from just -2, -1, 0
    // and 1, so a large block consists almost wholly of ties, which is where an unstable sort
    // would fail.
    for (int32_t spread : {1, 4, 300, 100000}) {
      // The capacity equals the largest n, so nothing is coalesced or dropped and the context
      // holds the same entries as `want`.
      Context ctx(64, 16384, nullptr);
      std::vector<ParameterChange> want;
      std::uniform_int_distribution<int32_t> offset(-2, spread);
      for (size_t i = 0; i < n; ++i) {
        // The id is the insertion index. Since the value is constant, it is the id alone that
        // reveals two tied entries having changed places.
        ParameterChange ch{static_cast<uint32_t>(i), 0.5, offset(rng)};
        ctx.AddParameterChange(ch);
        want.push_back(ch);
      }
      // The standard stable sort, comparing offsets alone, defines the one correct result, so the
      // check needs no knowledge of how the context sorts.
      std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
        return a.SampleOffset < b.SampleOffset;
      });
      ctx.SortParameterChanges();
      auto got = ctx.GetParameterChanges();
      ASSERT_EQ(got.size(), n);
      for (size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(same(got[i], want[i])) << "n=" << n << " spread=" << spread << " i=" << i;
      }
    }
  }
}

TEST(Context, ApplyParameterChangeSetsRegisteredParameters) {
  std::shared_ptr<param::Registry> reg = param::NewRegistry();
  std::shared_ptr<param::Parameter> p = param::New(3, "Gain").Build();
  ASSERT_TRUE(reg->Add(p).ok());
  Context ctx(64, 16, reg);
  // Offset 999 lies beyond the 64-sample block, yet the value is applied: this call acts at once
  // and does not use the offset to delay or reject a change.
  ctx.ApplyParameterChange({3, 0.75, 999});
  EXPECT_EQ(p->GetNormalized(), 0.75);
  ctx.ApplyParameterChange({3, 1.5, 0});  // the parameter clamps
  EXPECT_EQ(p->GetNormalized(), 1.0);
  ctx.ApplyParameterChange({4, 0.1, 0});  // unknown: ignored
  EXPECT_EQ(p->GetNormalized(), 1.0);

  // Without a registry there is nothing to look the id up in, so the call must simply return and
  // leave the parameter at 1.0.
  Context noRegistry(64, 16, nullptr);
  noRegistry.ApplyParameterChange({3, 0.2, 0});
  EXPECT_EQ(p->GetNormalized(), 1.0);
}

TEST(Context, CapacitiesFixedWhenMade) {
  // A change capacity of 0 is raised to 1, as is a block size of 0 in the last check, so neither
  // array ends up empty. The buffers get their full size here, before any block is processed.
  std::unique_ptr<Context> ctx = NewContext(512, 0, nullptr);
  EXPECT_EQ(ctx->MaxBlockSize(), 512);
  EXPECT_EQ(ctx->WorkBuffer().size(), 512u);
  EXPECT_EQ(ctx->TempBuffer().size(), 512u);
  EXPECT_EQ(ctx->SampleIn().size(), Context::kSampleScratchCapacity);
  EXPECT_EQ(ctx->SampleOut().size(), Context::kSampleScratchCapacity);
  EXPECT_EQ(ctx->ParameterChangeCapacity(), 1u);
  EXPECT_EQ(ctx->EventScratch().capacity(), Context::kEventScratchCapacity);
  EXPECT_EQ(ctx->DispatchScratch().capacity(), Context::kEventScratchCapacity);
  EXPECT_EQ(ctx->Events().Input().Capacity(), midi::EventQueue::kInitialCapacity);
  EXPECT_EQ(ctx->Buses, nullptr);
  EXPECT_EQ(ctx->Input.capacity(), 0u);
  std::vector<float> samples(8);
  EXPECT_FALSE(ctx->Input.Append(ChannelBuffer(samples)));  // no configuration: no channels
  EXPECT_EQ(NewContext(0, 4, nullptr)->MaxBlockSize(), 1);
}

// Views are made for audio buses only, so the event input adds neither a view nor channels. The
// channel lists get room for the sum over the buses: 2 + 1 = 3 inputs and 2 + 6 = 8 outputs.
TEST(MultiBusContext, ViewsPerAudioBus) {
  auto config = std::make_shared<bus::Configuration>(bus::NewBuilder()
                                                         .WithAudioInput("Main In", 2)
                                                         .WithAudioInput("Side", 1)
                                                         .WithAudioOutput("Main Out", 2)
                                                         .WithAudioOutput("Surround", 6)
                                                         .WithEventInput("Notes")
                                                         .MustBuild());
  Context ctx(64, 16, nullptr);
  // The returned pointer is the object that ctx.Buses holds, not a second one for the caller to
  // delete.
  MultiBusContext* multi = NewMultiBusContext(ctx, config);
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(ctx.Buses.get(), multi);
  EXPECT_EQ(multi->Owner, &ctx);
  EXPECT_EQ(multi->BusConfig, config);
  ASSERT_EQ(multi->InputBuses.size(), 2u);
  ASSERT_EQ(multi->OutputBuses.size(), 2u);
  EXPECT_EQ(multi->InputBuses[1].BusInfo.Name, "Side");
  EXPECT_EQ(multi->OutputBuses[1].BusInfo.ChannelCount, 6);
  for (const BusBuffers& b : multi->OutputBuses) EXPECT_TRUE(b.Channels.empty());
  EXPECT_EQ(ctx.Input.capacity(), 3u);
  EXPECT_EQ(ctx.Output.capacity(), 8u);
  EXPECT_GE(ctx.SampleIn().size(), 32u);

  // A view's copy of the bus follows the host's switches.
  ASSERT_TRUE(config->SetBusActive(bus::MediaTypeAudio, bus::DirectionOutput, 1, false).ok());
  EXPECT_FALSE(multi->OutputBuses[1].BusInfo.Active());

  // Mapping as the bridge does it: a bus view is a window into the context's list.
  std::vector<float> l(16), r(16);
  ASSERT_TRUE(ctx.Output.Append(ChannelBuffer(l)));
  ASSERT_TRUE(ctx.Output.Append(ChannelBuffer(r)));
  // Assigns the first two channels of the context's list to the main output. No samples are
  // copied, so writing sample 3 of channel 1 through the view changes r[3].
  multi->OutputBuses[0].Channels = ctx.Output.Window(0, 2);
  multi->OutputBuses[0].Channels[1][3] = 0.5f;
  EXPECT_EQ(r[3], 0.5f);
  ctx.Output.Truncate(1);
  EXPECT_EQ(ctx.Output.size(), 1u);

  // A null configuration yields no views and also clears ctx.Buses, so `multi` must not be used
  // from here on.
  EXPECT_EQ(NewMultiBusContext(ctx, nullptr), nullptr);
  EXPECT_EQ(ctx.Buses, nullptr);
}

// The third append fails and leaves the size at 2 instead of growing the list. Swapping exchanges
// capacity along with contents: `a` goes from 2 of 2 used to 0 of 5.
TEST(ChannelList, RefusesBeyondCapacityAndSwapsStorage) {
  std::vector<float> s(4);
  ChannelList a(2), b(5);
  EXPECT_TRUE(a.Append(ChannelBuffer(s)));
  EXPECT_TRUE(a.Append(ChannelBuffer(s)));
  EXPECT_FALSE(a.Append(ChannelBuffer(s)));
  EXPECT_EQ(a.size(), 2u);
  swap(a, b);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.capacity(), 5u);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(b.capacity(), 2u);
  a.Clear();
  EXPECT_TRUE(a.empty());
}

TEST(Context, EventForwards) {
  Context ctx(64, 16, nullptr);
  midi::Event e;
  e.Type = midi::EventType::NoteOn;
  e.Offset = 9;
  EXPECT_TRUE(ctx.AddInputEvent(e));
  e.Offset = 2;
  EXPECT_TRUE(ctx.AddInputEvent(e));
  ASSERT_EQ(ctx.InputEvents().size(), 2u);
  // The event with offset 9 was added first, yet the one with offset 2 is at the front: input
  // events are presented by offset, not by arrival.
  EXPECT_EQ(ctx.InputEvents()[0].Offset, 2);
  EXPECT_TRUE(ctx.AddOutputEvent(e));
  std::vector<midi::Event> out;
  // Copies the output events into `out` without taking them from the queue, which still reports
  // one event further down, after the reserve and the clearing of the input side.
  ctx.AppendOutputEvents(out);
  EXPECT_EQ(out.size(), 1u);
  ctx.ReserveOutputEvents(512);
  EXPECT_GE(ctx.Events().Output().Capacity(), 512u);
  ctx.ClearInputEvents();
  EXPECT_EQ(ctx.InputEvents().size(), 0u);
  EXPECT_EQ(ctx.Events().Output().Size(), 1u);
  ctx.AddInputEvent(e);
  ctx.ClearOutputEvents();
  EXPECT_EQ(ctx.Events().Output().Size(), 0u);
  ctx.AddOutputEvent(e);
  ctx.ClearAllEvents();
  // The adds before ClearAllEvents put an event on each side. Sizes are unsigned, so the sum is
  // zero only if both queues are empty.
  EXPECT_EQ(ctx.InputEvents().size() + ctx.Events().Output().Size(), 0u);
}

}  // namespace
}  // namespace tessel::process

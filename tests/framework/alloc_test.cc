// Counts heap allocations around what the audio thread does with a process context: recording,
// coalescing, dropping, sorting and applying parameter changes, mapping channels, and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "framework/bus.h"
#include "framework/midi.h"
#include "framework/param.h"
#include "framework/process.h"

namespace tessel::process {
namespace {

// Counts the allocations and frees of fn; the counters see every thread, so the test runs fn
// with nothing else going on.
template <class F>
std::pair<uint64_t, uint64_t> count(F&& fn) {
  const testsupport::AllocationCounts c = testsupport::CountAllocations(fn);
  return {c.Allocations, c.Frees};
}

TEST(Allocations, CounterSeesAllocations) {
  auto [n, f] = count([] {
    std::vector<int> v(100);
    v.push_back(1);
  });
  EXPECT_GE(n, 2u);
  EXPECT_GE(f, 2u);
  // Set-up operations do allocate, and the counter sees them.
  std::unique_ptr<Context> ctx = NewContext(64, 16, nullptr);
  EXPECT_GE(count([&] { ctx->ReserveOutputEvents(4096); }).first, 1u);
  ctx->AddInputEvent(tessel::midi::Event{});
  std::vector<tessel::midi::Event> unreserved;
  EXPECT_GE(count([&] { ctx->Events().Input().AppendAllEvents(unreserved); }).first, 1u);
  if (testsupport::kCountsMalloc) {
    // Through a volatile pointer, so the compiler cannot drop the pair.
    auto [m, g] = count([] {
      void* volatile p = std::malloc(24);
      std::free(p);
    });
    EXPECT_EQ(m, 1u);
    EXPECT_EQ(g, 1u);
  }
}

struct fixture {
  std::shared_ptr<param::Registry> registry = param::NewRegistry();
  std::shared_ptr<bus::Configuration> config =
      std::make_shared<bus::Configuration>(bus::NewBuilder()
                                               .WithStereoInput("A long input bus name")
                                               .WithStereoOutput("Out")
                                               .MustBuild());
  std::unique_ptr<Context> ctx;
  std::vector<float> in0, in1, out0, out1;
  std::vector<midi::Event> outgoing;
  std::vector<uint8_t> sysex = {0xF0, 0x7E, 0xF7};

  fixture() : in0(256), in1(256), out0(256), out1(256) {
    for (uint32_t id = 0; id < 8; ++id) {
      EXPECT_TRUE(registry->Add(param::New(id, "P").Build()).ok());
    }
    // As set-up makes it for a host block of 256 samples: 256 change entries.
    ctx = NewContext(256, 256, registry);
    NewMultiBusContext(*ctx, config);
    outgoing.reserve(midi::EventQueue::kInitialCapacity);
  }
};

// One process call's worth of context work, on a full block.
void block(fixture& f, int round) {
  Context& ctx = *f.ctx;
  ctx.ResetParameterChanges();
  ctx.ClearAllEvents();
  ctx.Input.Clear();
  ctx.Output.Clear();
  for (BusBuffers& b : ctx.Buses->InputBuses) b.Channels = {};
  for (BusBuffers& b : ctx.Buses->OutputBuses) b.Channels = {};
  ctx.SampleRate = 48000;
  ctx.SetNumSamples(256);

  ctx.Input.Append(ChannelBuffer(f.in0));
  ctx.Input.Append(ChannelBuffer(f.in1));
  ctx.Input.Append(ChannelBuffer(f.in1));  // refused: the list is full
  ctx.Buses->InputBuses[0].Channels = ctx.Input.Window(0, 2);
  ctx.Output.Append(ChannelBuffer(f.out0));
  ctx.Output.Append(ChannelBuffer(f.out1));
  ctx.Buses->OutputBuses[0].Channels = ctx.Output.Window(0, 2);
  bool active = ctx.Buses->OutputBuses[0].BusInfo.Active();
  f.config->SetBusActive(bus::MediaTypeAudio, bus::DirectionOutput, 0, active);

  // More changes than entries, arriving out of offset order: fills, coalesces and drops.
  for (int i = 0; i < 300; ++i) {
    ctx.AddParameterChange({static_cast<uint32_t>(i % 7), (i % 10) / 10.0, (i * 37 + round) % 256});
  }
  ctx.AddParameterChange({100, 0.5, 3});  // unknown id at a full array: dropped
  ctx.SortParameterChanges();
  for (const ParameterChange& c : ctx.GetParameterChanges()) ctx.ApplyParameterChange(c);
  ctx.ApplyParameterChange({100, 0.5, 3});

  ctx.SetNumSamples(100);
  (void)ctx.NumSamples();

  for (int i = 0; i < 140; ++i) {  // 128 fit, the rest are dropped
    midi::Event e;
    e.Type = i % 5 == 0 ? midi::EventType::SysEx : midi::EventType::NoteOn;
    e.SysEx = e.Type == midi::EventType::SysEx ? std::span<const uint8_t>(f.sysex)
                                               : std::span<const uint8_t>();
    e.Offset = (i * 13) % 256;
    e.Data1 = static_cast<uint8_t>(i);
    ctx.AddInputEvent(e);
    if (i % 2 == 0) ctx.AddOutputEvent(e);
  }
  f.outgoing.clear();
  ctx.AppendOutputEvents(f.outgoing);
  ctx.Events().Input().AppendAllEvents(ctx.EventScratch());
  ctx.EventScratch().clear();
  for (const midi::Event& e : ctx.InputEvents()) {
    if (ctx.DispatchScratch().size() < ctx.DispatchScratch().capacity()) {
      ctx.DispatchScratch().push_back(e);
    }
  }
  ctx.DispatchScratch().clear();
  ctx.ClearInputEvents();
  ctx.ClearOutputEvents();
}

TEST(Allocations, NoneOnTheProcessPathOnceTheContextIsMade) {
  fixture f;
  // The scratch list must hold a whole queue for AppendAllEvents to stay in place.
  f.ctx->EventScratch().reserve(midi::EventQueue::kInitialCapacity);
  ChannelList chunkIn(2), chunkOut(2);
  std::vector<BusBuffers> chunkBuses(f.ctx->Buses->InputBuses);
  auto [n, freed] = count([&] {
    for (int round = 0; round < 4; ++round) {
      block(f, round);
      swap(f.ctx->Input, chunkIn);
      f.ctx->Buses->InputBuses.swap(chunkBuses);
      swap(f.ctx->Input, chunkIn);
      f.ctx->Buses->InputBuses.swap(chunkBuses);
    }
  });
  EXPECT_EQ(n, 0u) << "allocations on the process path";
  EXPECT_EQ(freed, 0u) << "frees on the process path";

  // The block really exercised the full paths.
  EXPECT_EQ(f.ctx->GetParameterChanges().size(), 256u);
  EXPECT_GT(f.ctx->CoalescedParameterChanges(), 0u);
  EXPECT_EQ(f.ctx->DroppedParameterChanges(), 1u);
  EXPECT_EQ(f.outgoing.size(), 70u);
  for (size_t i = 1; i < f.ctx->GetParameterChanges().size(); ++i) {
    EXPECT_LE(f.ctx->GetParameterChanges()[i - 1].SampleOffset,
              f.ctx->GetParameterChanges()[i].SampleOffset);
  }
}

TEST(Allocations, FullQueuesAndListsRefuseRatherThanGrow) {
  fixture f;
  midi::EventQueue& in = f.ctx->Events().Input();
  auto [n, freed] = count([&] {
    for (int i = 0; i < 1000; ++i)
      in.Add(midi::Event{{}, 1000 - i, 0, midi::EventType::Clock, 0, 0, 0});
  });
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(freed, 0u);
  EXPECT_EQ(in.Size(), midi::EventQueue::kInitialCapacity);
  EXPECT_EQ(in.DroppedEvents(), 1000u - midi::EventQueue::kInitialCapacity);
}

}  // namespace
}  // namespace tessel::process

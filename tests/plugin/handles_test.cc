// The handle table: handle numbering, lookups, a lookup outliving a concurrent final release,
// the final release's steps, instance creation and the handler slot.
#include "plugin/handles.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "fake_processor.h"
#include "plugin/callbacks.h"

namespace tessel::plugin {
namespace {

namespace vst3 = tessel::vst3;
using testing::fakeLog;
using testing::fakeProcessor;
using testing::registeredFake;

// A host component handler that counts its references.
struct countingHandler {
  // Must stay the first member: asHandler casts the struct to an IComponentHandler, and callers
  // read the table pointer from the start of the object.
  const vst3::IComponentHandlerVtbl* vtbl;
  // Starts at one for the test's own reference, so a handler that a wrapper also holds shows 2.
  std::atomic<int> refs{1};
};
// Sets the out pointer to null before refusing, as COM-style callers expect.
vst3::tresult handlerQuery(void*, const char*, void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}
vst3::uint32 handlerAddRef(void* self) {
  return static_cast<vst3::uint32>(++static_cast<countingHandler*>(self)->refs);
}
// Deletes nothing at zero: the handlers live on the test's stack, and their count is read after
// the release.
vst3::uint32 handlerRelease(void* self) {
  return static_cast<vst3::uint32>(--static_cast<countingHandler*>(self)->refs);
}
// Only the three reference methods are filled in. The null entries mean these tests must not lead
// the code to call the handler for anything else.
constexpr vst3::IComponentHandlerVtbl handlerVtbl = {
    handlerQuery, handlerAddRef, handlerRelease, nullptr, nullptr, nullptr, nullptr};

vst3::IComponentHandler* asHandler(countingHandler& h) {
  return reinterpret_cast<vst3::IComponentHandler*>(&h);
}

// The wrapper is not registered yet; registerComponent takes it over and gives the handle. The log
// is shared so that a test can still read it once the component is gone.
std::unique_ptr<componentWrapper> wrapperOf(std::shared_ptr<fakeLog> log) {
  auto w = std::make_unique<componentWrapper>();
  w->component = newComponent(std::make_unique<fakeProcessor>(std::move(log)));
  return w;
}

TEST(HandleTest, FirstHandlesOfAProcessAreOneTwoThree) {
  // The threadsafe style runs the test binary anew for the child instead of only forking, which is
  // what gives it an untouched handle table.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process (the death-test child), so that no earlier test has taken handles.
  EXPECT_EXIT(
      {
        auto log = std::make_shared<fakeLog>();
        const uint64_t a = registerComponent(wrapperOf(log));
        const uint64_t b = registerComponent(wrapperOf(log));
        CoreReleaseComponent(b);
        const uint64_t c = registerComponent(wrapperOf(log));
        std::exit(a == 1 && b == 2 && c == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HandleTest, HandlesCountUpAndAreNeverReused) {
  auto log = std::make_shared<fakeLog>();
  std::vector<uint64_t> handles;
  for (int i = 0; i < 5; ++i) handles.push_back(registerComponent(wrapperOf(log)));
  // Each registration takes the next number, with no gaps between them.
  for (size_t i = 1; i < handles.size(); ++i) EXPECT_EQ(handles[i], handles[i - 1] + 1);
  for (uint64_t h : handles) CoreReleaseComponent(h);
  // Releasing all five must not set the numbering back: if the fifth handle was 12, this one is
  // 13. A reused number would let a stale handle reach a different instance.
  const uint64_t next = registerComponent(wrapperOf(log));
  EXPECT_EQ(next, handles.back() + 1);
  for (uint64_t h : handles) EXPECT_FALSE(getComponent(h)) << h;
  EXPECT_TRUE(getComponent(next));
  CoreReleaseComponent(next);
}

// Bytes the heap holds for the program, small and large blocks together.
size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  // hblkhd counts the blocks glibc maps on their own, which uordblks leaves out. Without it a
  // table grown large enough to be mapped would not show in the figure.
  return m.uordblks + m.hblkhd;
}

TEST(HandleTest, TableMemoryGrowsLinearlyWithInstancesMade) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators do not report through mallinfo2";
#endif
  // A host that makes and ends instances one after another for a long session: what stays
  // behind per instance must not grow with the number of instances made before it.
  constexpr int kInstances = 2000;
  const size_t before = heapInUse();
  for (int i = 0; i < kInstances; ++i) {
    // An empty wrapper keeps a processor's own allocations out of the measurement.
    CoreReleaseComponent(registerComponent(std::make_unique<componentWrapper>()));
  }
  const size_t grown = heapInUse() - before;
  // The limit is 2000 x 512 = 1,024,000 bytes. If each registration left behind a full copy of a
  // table with 8-byte entries, about 16 MB would remain, so quadratic growth fails clearly.
  EXPECT_LT(grown, size_t{kInstances} * 512) << grown << " bytes for " << kInstances;
}

TEST(HandleTest, LookupsFindOnlyRegisteredInstances) {
  registeredFake f;
  componentRef ref = getComponent(f.handle);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->id, f.handle);
  EXPECT_EQ(&ref.component(), f.component);
  // A live reference counts as one call inside the wrapper; the final release waits for this
  // count.
  EXPECT_EQ(ref->lookups.Inside(), 1);
  // Moving hands the count over: the source becomes empty and the count stays 1. A second count
  // here would keep a final release waiting after the call had ended.
  componentRef moved = std::move(ref);
  EXPECT_FALSE(ref);
  EXPECT_EQ(moved->lookups.Inside(), 1);
  moved.reset();

  // Zero and a number beyond those handed out are ordinary misses: the lookup gives an empty
  // reference and unregistering gives null.
  EXPECT_FALSE(getComponent(0));
  EXPECT_FALSE(getComponent(f.handle + 1000));
  EXPECT_EQ(unregisterComponent(0), nullptr);
  EXPECT_EQ(unregisterComponent(f.handle + 1000), nullptr);
}

TEST(HandleTest, UnregisteringGivesTheWrapperOnce) {
  auto log = std::make_shared<fakeLog>();
  const uint64_t h = registerComponent(wrapperOf(log));
  // Unregistering gives back the wrapper with its component still in place. The second try finds
  // the entry gone and gives null, so two callers cannot both end the instance.
  componentWrapper* w = unregisterComponent(h);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id, h);
  EXPECT_EQ(unregisterComponent(h), nullptr);
  EXPECT_FALSE(getComponent(h));
  // Not a final release: nothing was terminated, and the release finds nothing to do.
  EXPECT_EQ(log->terminations, 0);
  CoreReleaseComponent(h);
  EXPECT_EQ(log->terminations, 0);
  // The handle no longer leads here, so CoreReleaseComponent could not free the component; the
  // test does it.
  w->component.reset();
}

TEST(HandleTest, AWrapperFoundByALookupOutlivesAConcurrentFinalRelease) {
  auto log = std::make_shared<fakeLog>();
  const uint64_t h = registerComponent(wrapperOf(log));
  // Stands for a host call that is still running when another thread releases the instance.
  componentRef ref = getComponent(h);
  ASSERT_TRUE(ref);

  std::atomic<bool> released{false};
  std::thread releaser([&] {
    CoreReleaseComponent(h);
    // Set only after the release has returned, so a false value shows that it is still waiting.
    released = true;
  });
  // The release has unregistered the handle but waits for this call to finish with it.
  while (getComponent(h)) std::this_thread::yield();
  // The handle is already gone at this point. The pause gives a release that did not wait the time
  // to terminate the component and be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(released.load());
  EXPECT_EQ(log->terminations, 0);
  EXPECT_EQ(ref.component().GetBusCount(0, 1), 1);  // still usable

  // Dropping the last reference lets the release go on; the join makes sure it has finished before
  // the termination count is read.
  ref.reset();
  releaser.join();
  EXPECT_TRUE(released.load());
  EXPECT_EQ(log->terminations, 1);
  EXPECT_FALSE(getComponent(h));
}

TEST(HandleTest, LookupsRaceRegistrationAndReleaseSafely) {
  // Run under TSan/ASan: readers never lock, writers store entries and grow the table.
  std::atomic<bool> stop{false};
  // Tells the readers how far the handles have got, so that they look where entries are being
  // written and removed.
  std::atomic<uint64_t> highest{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const uint64_t top = highest.load();
        // Walks from eight below the newest handle to one past it: with top at 20 that is 12 to
        // 21. At the start top is 0 and just handle 1 is tried.
        for (uint64_t h = top > 8 ? top - 8 : 1; h <= top + 1; ++h) {
          if (componentRef ref = getComponent(h))
            (void)ref.component().processCtx.load()->MaxBlockSize();
        }
      }
    });
  }
  auto log = std::make_shared<fakeLog>();
  for (int i = 0; i < 300; ++i) {
    const uint64_t h = registerComponent(wrapperOf(log));
    highest = h;
    // Every third instance stays registered, so the growing table has live entries to carry over.
    // Of 300 instances 100 are kept, which leaves the 200 terminations expected below.
    if (i % 3 != 2) CoreReleaseComponent(h);
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(log->terminations, 200);
}

TEST(FinalReleaseTest, TerminatesLogsAFailureAndReleasesTheHandlerAnyway) {
  countingHandler handler{&handlerVtbl};
  auto log = std::make_shared<fakeLog>();
  auto w = std::make_unique<componentWrapper>();
  auto p = std::make_unique<fakeProcessor>(log);
  p->failTerminate = true;
  w->component = newComponent(std::move(p));
  w->setComponentHandler(asHandler(handler));
  // One reference is the test's, the other belongs to the wrapper's handler slot.
  EXPECT_EQ(handler.refs.load(), 2);
  const uint64_t h = registerComponent(std::move(w));

  ::testing::internal::CaptureStderr();
  CoreReleaseComponent(h);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "tessel: terminate component on final release: fake: cannot terminate\n");
  // The attempt counts although it failed, and it is not repeated.
  EXPECT_EQ(log->terminations, 1);
  // A failed terminate must not skip the rest of the release, or the host's handler would keep a
  // reference for good.
  EXPECT_EQ(handler.refs.load(), 1);
  EXPECT_FALSE(getComponent(h));
  CoreReleaseComponent(0);  // nothing
}

TEST(HandlerSlotTest, HoldsOneReferenceOnTheHandlerInTheSlot) {
  countingHandler a{&handlerVtbl};
  countingHandler b{&handlerVtbl};
  componentWrapper w;
  w.setComponentHandler(asHandler(a));
  EXPECT_EQ(a.refs.load(), 2);
  w.setComponentHandler(asHandler(a));  // the same again: one added, one released
  EXPECT_EQ(a.refs.load(), 2);
  // The caller gets a reference of its own, so it can use the handler even if the slot changes
  // meanwhile, and must release it when done.
  vst3::IComponentHandler* retained = w.retainComponentHandler();
  EXPECT_EQ(retained, asHandler(a));
  EXPECT_EQ(a.refs.load(), 3);
  retained->vtbl->release(retained);
  // Replacing the handler gives up the slot's reference on the old one and takes one on the new
  // one.
  w.setComponentHandler(asHandler(b));
  EXPECT_EQ(a.refs.load(), 1);
  EXPECT_EQ(b.refs.load(), 2);
  w.setComponentHandler(nullptr);
  EXPECT_EQ(b.refs.load(), 1);
  EXPECT_EQ(w.retainComponentHandler(), nullptr);
  w.releaseComponentHandler();  // empty already: nothing
  EXPECT_EQ(b.refs.load(), 1);
}

// ---- createInstance ----

class latencyProcessor : public fakeProcessor, public LatencyChangeProcessor {
 public:
  using fakeProcessor::fakeProcessor;
  // Keeps the notifier so that the test can fire it as a processor would.
  void SetLatencyChangeNotifier(LatencyChangeNotifier notify) override {
    notifier = std::move(notify);
  }
  LatencyChangeNotifier notifier;
};

TEST(CreateInstanceTest, RegistersTheComponentAndGivesItsHandle) {
  auto log = std::make_shared<fakeLog>();

  auto p = std::make_unique<latencyProcessor>(log);
  // Taken before the move; the component then owns the processor, so the pointer is good until the
  // release below.
  latencyProcessor* raw = p.get();
  const uint64_t h = createInstance(std::move(p));
  ASSERT_NE(h, 0u);
  componentRef ref = getComponent(h);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->id, h);
  EXPECT_EQ(ref.component().processor.get(), raw);
  EXPECT_EQ(ref.component().hostCallObserver, raw);
  // The capabilities are looked up once, at creation.
  EXPECT_EQ(ref.component().caps.latencyChange, raw);
  EXPECT_EQ(ref.component().caps.terminating, raw);
  EXPECT_EQ(ref.component().caps.processingState, raw);
  // An interface the processor does not implement is stored as null, so users of caps have to
  // check before calling.
  EXPECT_EQ(ref.component().caps.stateful, nullptr);
  EXPECT_EQ(ref.component().caps.automation, nullptr);
  ASSERT_TRUE(raw->notifier);
  raw->notifier();  // no handler: nothing happens
  // The final release waits for lookups to end. With ref still held on this same thread, the next
  // line would wait forever.
  ref.reset();
  CoreReleaseComponent(h);
  EXPECT_FALSE(getComponent(h));

  // A null processor registers nothing and gives 0, a handle that no lookup finds.
  EXPECT_EQ(createInstance(nullptr), 0u);
}

}  // namespace
}  // namespace tessel::plugin

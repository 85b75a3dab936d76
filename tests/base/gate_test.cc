// The entry gate: entries and withdrawal, Close waiting out entries in flight, Drain, and the
// exclusion it gives writers against lock-free readers (run under TSan and ASan as well).
#include "base/gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tessel {
namespace {

// Spins for a short while and reports whether flag stayed false all along.
bool staysFalse(const std::atomic<bool>& flag) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (flag.load()) return false;
    std::this_thread::yield();
  }
  return !flag.load();
}

TEST(GateTest, EntriesAreCountedAndAClosedGateTurnsThemAway) {
  Gate gate;
  EXPECT_FALSE(gate.Closed());
  ASSERT_TRUE(gate.Enter());
  {
    Gate::Pass pass(gate);
    EXPECT_TRUE(pass);
    EXPECT_EQ(gate.Inside(), 2);
  }
  EXPECT_EQ(gate.Inside(), 1);
  gate.Leave();
  EXPECT_EQ(gate.Inside(), 0);

  {
    Gate::Closure closure(gate);
    EXPECT_TRUE(gate.Closed());
    EXPECT_FALSE(gate.Enter());
    Gate::Pass refused(gate);
    EXPECT_FALSE(refused);
    EXPECT_EQ(gate.Inside(), 0);  // refused entries withdraw their announcement
  }
  EXPECT_FALSE(gate.Closed());
  Gate::Pass again(gate);
  EXPECT_TRUE(again);
}

TEST(GateTest, CloseWaitsForEntriesInFlightAndDrainDoesNotClose) {
  struct waitCase {
    const char* name;
    bool close;
  };
  for (const waitCase& c : {waitCase{"close", true}, waitCase{"drain", false}}) {
    SCOPED_TRACE(c.name);
    Gate gate;
    auto pass = std::make_unique<Gate::Pass>(gate);
    ASSERT_TRUE(*pass);
    std::atomic<bool> done{false};
    std::thread waiter([&] {
      if (c.close) {
        gate.Close();
      } else {
        gate.Drain();
      }
      done.store(true);
    });
    EXPECT_TRUE(staysFalse(done));
    // While the waiter waits, a closing gate turns newcomers away; a draining one lets them in.
    if (c.close) {
      while (!gate.Closed()) std::this_thread::yield();
      EXPECT_FALSE(Gate::Pass(gate));
    } else {
      EXPECT_TRUE(Gate::Pass(gate));
    }
    pass.reset();
    waiter.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(gate.Closed(), c.close);
    EXPECT_EQ(gate.Inside(), 0);
  }
}

// Readers look at a plain (non-atomic) value only inside the gate; the writer changes it only
// while the gate is closed. A gap in the exclusion is a data race for TSan and a torn pair here.
TEST(GateTest, ClosingExcludesReadersFromWhatTheWriterChanges) {
  Gate gate;
  struct pair {
    int64_t a = 0;
    int64_t b = 0;
  } shared;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> torn{0};
  std::atomic<int64_t> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        Gate::Pass pass(gate);
        if (!pass) continue;
        if (shared.a != shared.b) torn.fetch_add(1);
        reads.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (int64_t i = 1; i <= 2000; ++i) {
    Gate::Closure closure(gate);
    shared.a = i;
    shared.b = i;
  }
  // Let the readers in at least once after the last change.
  while (reads.load() == 0) std::this_thread::yield();
  stop.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
}

// The replace-then-drain form: readers enter and load a published pointer; the writer swaps in
// a new object, drains, and only then frees the old one (a use after free for ASan otherwise).
TEST(GateTest, DrainingAfterASwapLetsTheWriterFreeTheOldObject) {
  Gate gate;
  std::atomic<std::vector<int>*> published{new std::vector<int>(64, 0)};
  std::atomic<bool> stop{false};
  std::atomic<int64_t> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        Gate::Pass pass(gate);
        const std::vector<int>* v = published.load();
        const int first = v->front();
        for (int x : *v) {
          if (x != first) wrong.fetch_add(1);
        }
      }
    });
  }
  for (int i = 1; i <= 500; ++i) {
    std::vector<int>* old = published.exchange(new std::vector<int>(64, i));
    gate.Drain();
    delete old;
  }
  stop.store(true);
  for (std::thread& t : readers) t.join();
  delete published.load();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tessel

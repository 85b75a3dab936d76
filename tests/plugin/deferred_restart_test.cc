// deferredRestart on its own: requests from any thread coalesce into one restart, made by the
// thread a short while later, or taken by a view's tick while one is attached; Stop ends the
// thread. The thread sanitizer build runs this too.
#include "plugin/deferred_restart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tessel::plugin {
namespace {

using namespace std::chrono_literals;

// Counts the restarts and notes the thread of the last one.
struct restartLog {
  std::atomic<int> count{0};
  std::atomic<std::thread::id> thread{};
  std::function<void()> restart() {
    return [this] {
      thread.store(std::this_thread::get_id());
      count.fetch_add(1);
    };
  }
};

// Waits (bounded) until count reaches n; the deferral is 30 ms.
bool reaches(const restartLog& log, int n) {
  for (int i = 0; i < 400 && log.count.load() < n; ++i) std::this_thread::sleep_for(5ms);
  return log.count.load() >= n;
}

TEST(DeferredRestart, RequestsFromAnotherThreadBecomeOneRestartOnItsOwnThread) {
  restartLog log;
  deferredRestart restart(log.restart());
  restart.Start();
  std::thread audio([&] {
    for (int i = 0; i < 3; ++i) restart.Request();
  });
  const std::thread::id audioId = audio.get_id();
  audio.join();
  ASSERT_TRUE(reaches(log, 1));
  std::this_thread::sleep_for(3 * deferredRestart::kDeferral);
  EXPECT_EQ(log.count.load(), 1);
  EXPECT_NE(log.thread.load(), audioId);
  EXPECT_NE(log.thread.load(), std::this_thread::get_id());
  EXPECT_FALSE(restart.Take());
  restart.Request();  // a later change is told again
  EXPECT_TRUE(reaches(log, 2));
}

TEST(DeferredRestart, AnAttachedViewsTickTakesTheRestart) {
  restartLog log;
  deferredRestart restart(log.restart());
  restart.Start();
  restart.ViewAttached(true);
  restart.Request();
  std::this_thread::sleep_for(4 * deferredRestart::kDeferral);
  EXPECT_EQ(log.count.load(), 0) << "the thread leaves it to the tick";
  EXPECT_TRUE(restart.Take());
  EXPECT_FALSE(restart.Take());

  // A view removed before its tick came: the thread makes the restart.
  restart.Request();
  restart.ViewAttached(false);
  EXPECT_TRUE(reaches(log, 1));
  EXPECT_FALSE(restart.Take());
}

TEST(DeferredRestart, StopEndsTheThreadAndAStartAgainRuns) {
  restartLog log;
  deferredRestart restart(log.restart());
  restart.Stop();  // never started: nothing
  restart.Start();
  EXPECT_TRUE(restart.Running());
  restart.Request();
  restart.Stop();  // within the deferral: the restart stays due, nobody makes it
  EXPECT_FALSE(restart.Running());
  std::this_thread::sleep_for(2 * deferredRestart::kDeferral);
  EXPECT_EQ(log.count.load(), 0);
  restart.Start();  // the due restart is made by the new thread
  EXPECT_TRUE(reaches(log, 1));
}

// A host that ends the instance from inside the restart, on the thread itself: the thread cannot
// wait for itself, so it is let go and ends when the restart returns. Its object stays, as the
// instance's wrapper keeps it for the life of the module.
TEST(DeferredRestart, StoppedFromInsideItsRestartTheThreadEndsByItself) {
  static std::atomic<bool> stopped{false};
  static deferredRestart* const restart = new deferredRestart([] {
    restart->Stop();
    stopped.store(true);
  });
  restart->Start();
  restart->Request();
  for (int i = 0; i < 400 && !stopped.load(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(stopped.load());
  EXPECT_FALSE(restart->Running());
}

}  // namespace
}  // namespace tessel::plugin

// deferredRestart: the due flag, and the instance's thread that restarts while no view ticks.
#include "plugin/deferred_restart.h"

#include <system_error>
#include <utility>

namespace tessel::plugin {

deferredRestart::deferredRestart(std::function<void()> restart) : restart_(std::move(restart)) {}

deferredRestart::~deferredRestart() {
  Stop();
}

void deferredRestart::Request() {
  // One wake-up (a futex call, which never blocks) for each time the flag goes up.
  if ((state_.fetch_or(dueBit, std::memory_order_acq_rel) & dueBit) == 0) state_.notify_one();
}

bool deferredRestart::Take() {
  return (state_.fetch_and(~dueBit, std::memory_order_acq_rel) & dueBit) != 0;
}

void deferredRestart::Start() {
  if (thread_.joinable()) return;
  state_.fetch_and(~stopBit, std::memory_order_acq_rel);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to be had: an attached view's tick still restarts.
  }
}

void deferredRestart::Stop() {
  if (!thread_.joinable()) return;
  state_.fetch_or(stopBit, std::memory_order_acq_rel);
  state_.notify_one();
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void deferredRestart::ViewAttached(bool attached) {
  views_.fetch_add(attached ? 1 : -1, std::memory_order_acq_rel);
}

void deferredRestart::run() {
  for (;;) {
    state_.wait(0, std::memory_order_acquire);
    auto stopping = [this] { return (state_.load(std::memory_order_acquire) & stopBit) != 0; };
    if (stopping()) return;
    // Let the host's call that applied the change return first; while a view is attached, its
    // tick on the host's UI thread takes the restart.
    do {
      std::this_thread::sleep_for(kDeferral);
      if (stopping()) return;
    } while (views_.load(std::memory_order_acquire) > 0 &&
             (state_.load(std::memory_order_acquire) & dueBit) != 0);
    if (Take()) restart_();
  }
}

}  // namespace tessel::plugin

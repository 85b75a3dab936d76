// deferredRestart: asks the host to re-read every value after a change it cannot see (a program
// applied on any thread), from a moment when no host call of ours is on the stack.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace tessel::plugin {

// Hosts update their own controls only from performEdit or from restartComponent
// (kParamValuesChanged), and a host may hold its process lock around the setParamNormalized or
// setState call that applied a program: Ardour 7.3 does, and a restart inside that call
// deadlocks it. The audio thread must not call the host at all. So a request only marks the
// restart as due, and it is made later, once: by the editor's timer tick while a view of the
// instance is attached (the host's UI thread, between two host calls), otherwise by a thread of
// the instance's own a short while later, once the call that applied the program has returned.
//
// The thread takes no lock the audio thread takes and runs from Start to Stop; the final release
// of the instance stops it, so no code of the module runs on it after that.
class deferredRestart {
 public:
  // How long the thread waits after a request, and between its looks while a view is attached.
  static constexpr std::chrono::milliseconds kDeferral{30};

  // restart makes the host's restartComponent call. It runs on the thread, or on the caller of
  // Take.
  explicit deferredRestart(std::function<void()> restart);
  ~deferredRestart();
  deferredRestart(const deferredRestart&) = delete;
  deferredRestart& operator=(const deferredRestart&) = delete;

  // [any thread, no allocation, no lock] Marks the restart as due and wakes the thread.
  void Request();
  // [any thread] Whether a restart was due; it is no longer. The caller restarts.
  bool Take();
  // [UI thread] Starts the thread unless it runs (or the system has none to give).
  void Start();
  // [UI thread] Ends the thread and waits for it. Called on the thread itself (a host ending the
  // instance inside the restart), it lets the thread end when the restart returns.
  void Stop();
  // [UI thread] A view of the instance was attached or removed: while any is attached, the
  // editor's tick restarts and the thread leaves it to it.
  void ViewAttached(bool attached);

  bool Running() const { return thread_.joinable(); }

 private:
  static constexpr uint32_t dueBit = 1;
  static constexpr uint32_t stopBit = 2;
  void run();

  std::function<void()> restart_;
  std::atomic<uint32_t> state_{0};
  std::atomic<int32_t> views_{0};
  std::thread thread_;
};

}  // namespace tessel::plugin

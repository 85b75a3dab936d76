// Gate: lock-free entries that a closing or replacing thread waits out ("announce, then check").
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace tessel {

// Entries announce themselves first and look at the gate second; Close marks the gate first and
// counts the entries second. Every step is sequentially consistent, so of an entry and a Close
// that race at least one sees the other: either the entry finds the gate closed and withdraws, or
// Close waits for it to leave. Drain waits for the entries in flight without closing, for a
// writer that has just replaced what entries read (announce, then load the pointer; swap the
// pointer, then drain, then free the old one).
//
// Entering and leaving never block, lock or allocate (audio thread safe); Close and Drain spin
// with yields until the entries they wait for leave, which they must do promptly.
class Gate {
 public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Announces an entry; true when the gate is open, and the caller must Leave later. False when
  // it is closed: the announcement is withdrawn and the caller must not Leave.
  bool Enter() noexcept {
    inside_.fetch_add(1, std::memory_order_seq_cst);
    if (!closed_.load(std::memory_order_seq_cst)) return true;
    inside_.fetch_sub(1, std::memory_order_release);
    return false;
  }
  void Leave() noexcept { inside_.fetch_sub(1, std::memory_order_release); }

  // Closes the gate, then waits until every entry that found it open has left.
  void Close() noexcept {
    closed_.store(true, std::memory_order_seq_cst);
    Drain();
  }
  void Open() noexcept { closed_.store(false, std::memory_order_seq_cst); }
  // Waits until the entries in flight have left; later entries may come in meanwhile.
  void Drain() const noexcept {
    while (inside_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  }

  bool Closed() const noexcept { return closed_.load(std::memory_order_seq_cst); }
  // Entries in flight (for tests and assertions).
  int32_t Inside() const noexcept { return inside_.load(std::memory_order_acquire); }

  // One entry for a scope: entered at construction, left at destruction when it got in.
  class Pass {
   public:
    explicit Pass(Gate& gate) noexcept : gate_(gate.Enter() ? &gate : nullptr) {}
    ~Pass() {
      if (gate_) gate_->Leave();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    explicit operator bool() const noexcept { return gate_ != nullptr; }

   private:
    Gate* gate_;
  };

  // Keeps the gate closed for a scope: Close at construction, Open at destruction.
  class Closure {
   public:
    explicit Closure(Gate& gate) noexcept : gate_(gate) { gate_.Close(); }
    ~Closure() { gate_.Open(); }
    Closure(const Closure&) = delete;
    Closure& operator=(const Closure&) = delete;

   private:
    Gate& gate_;
  };

 private:
  std::atomic<int32_t> inside_{0};
  std::atomic<bool> closed_{false};
};

}  // namespace tessel

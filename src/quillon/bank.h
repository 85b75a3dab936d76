// The program bank: a fixed number of programs over a fixed list of parameters, switched without
// locks, and its "PB01" block in the processor's state.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "base/gate.h"
#include "framework/param.h"
#include "framework/state.h"

namespace quillon {

inline constexpr tessel::Sentinel errInvalidState{"invalid program bank state"};

// Select may run on the audio thread (program changes while processing) or on the user-interface
// thread; it takes no lock and allocates nothing. Save and Load run on the state thread. Every
// stored value is an atomic word, and Load publishes a whole new slot table by one pointer swap.
class Bank {
 public:
  // The initial normalised value of control `control` in program `program`.
  using DefaultFunc = std::function<double(int32_t program, int32_t control)>;

  // A bank of `count` programs over `controls`; active program 0, no selector bound.
  static std::unique_ptr<Bank> New(std::vector<std::shared_ptr<tessel::param::Parameter>> controls,
                                   int32_t count, const DefaultFunc& initial);

  Bank(const Bank&) = delete;
  Bank& operator=(const Bank&) = delete;
  ~Bank();

  // The program-change parameter whose plain value names the current program; null unbinds.
  // It must outlive the bank or be unbound first.
  void BindSelector(tessel::param::Parameter* selector);

  // Stores the live values into the program being left, then loads program `index` into the
  // controls. Out-of-range indices and the current program change nothing. [any thread]
  void Select(int32_t index);

  // "PB01" and every stored value as a little-endian double, program after program.
  tessel::Error Save(tessel::state::Writer& w) const;
  // Replaces all programs from a "PB01" block (errInvalidState when it is malformed, and the old
  // programs stay); an empty block succeeds and changes nothing. The controls are not changed.
  tessel::Error Load(tessel::state::Reader& r);

  int32_t Count() const { return count_; }
  int32_t ControlCount() const { return static_cast<int32_t>(controls_.size()); }
  // Bytes of the "PB01" block: 4 + 8 * Count() * ControlCount().
  size_t BlockSize() const;
  // The stored normalised value of a control in a program (0 outside the bank).
  double Stored(int32_t program, int32_t control) const;
  // The current table's sequence counter: odd while Select stores a program.
  uint64_t Revision() const;
  int32_t Active() const { return active_.load(); }

 private:
  struct slotValues {
    explicit slotValues(size_t n) : values(n) {}
    std::atomic<uint64_t> revision{0};
    std::vector<std::atomic<uint64_t>> values;  // program p, control i at p * K + i
  };

  Bank(std::vector<std::shared_ptr<tessel::param::Parameter>> controls, int32_t count);

  // Readers enter readers_ before they load the table and leave when done; Load drains the gate
  // after the swap, so it frees a replaced table only once no reader can still be using it.
  slotValues* acquire() const;
  void release() const { readers_.Leave(); }

  std::vector<std::shared_ptr<tessel::param::Parameter>> controls_;
  int32_t count_;
  std::atomic<tessel::param::Parameter*> selector_{nullptr};
  std::atomic<int32_t> active_{0};
  std::atomic<slotValues*> slots_{nullptr};
  // Never closed: Load only drains it.
  mutable tessel::Gate readers_;
  // Serialises Save and Load, which both run off the audio thread.
  mutable std::mutex stateMu_;
};

}  // namespace quillon

// Factory programs: the processor's program list, its "Program" list parameter, and the atomic
// selection word through which the edit controller hands program choices to the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"
#include "framework/param.h"
#include "framework/process.h"
#include "framework/processor.h"
#include "plugin/deferred_restart.h"

namespace tessel::plugin {

// Bit 31 of the selection word: the host has processing switched on.
inline constexpr uint32_t programsRunning = 0x80000000u;
// Bits 0..30: a pending program index plus 1, or 0 when nothing is pending.
inline constexpr uint32_t programsPendingMask = 0x7FFFFFFFu;

// The programs of one instance, made at its creation (newFactoryPrograms in callbacks.h).
// Threads: list and parameter never change after creation. index is pure. applyIndex runs on
// whichever thread applies a program (the audio thread while processing, else the UI thread);
// selectFromController runs on the UI thread and applyPending on the audio thread, and both
// change selection only by compare-and-swap, so a controller's choice is applied exactly once.
//
// Hosts keep their own copy of every value. Every program applied asks for a restart
// (kParamValuesChanged), after which the host reads every value again; deferredRestart makes it
// later from a safe moment: never inside the setParamNormalized or setState call that selects a
// program, around which a host may hold its process lock (Ardour 7.3 does, and deadlocks), and
// never on the audio thread. The process call's output changes carry none of a program's values:
// a host that takes them as its own copy (Ardour does, without updating its controls) would find
// nothing new when the restart comes.
struct factoryPrograms {
  FactoryProgramList list;
  // The "Program" parameter, registered in the processor's registry.
  std::shared_ptr<param::Parameter> parameter;
  // The processor's ApplyFactoryProgram.
  std::function<void(int32_t index)> apply;
  // programsRunning | (pending index + 1). Stored as unsigned so the bit operations stay plain.
  std::atomic<uint32_t> selection{0};
  // Asked for a restart after every program applied; null when nothing tells the host.
  deferredRestart* restart = nullptr;

  // Whether id is the program parameter's.
  bool isProgramParameter(uint32_t id) const { return parameter && parameter->ID == id; }
  int32_t Count() const { return static_cast<int32_t>(list.Names.size()); }

  // The program a normalised value names: none for NaN or an infinity, else the parameter's
  // plain value truncated toward zero. [any thread, no allocation]
  std::optional<int32_t> index(double normalized) const;
  // Loads program i through the processor, moves the parameter to it and asks for the restart,
  // unless i is already the parameter's program or names no program; whether it did. [UI or
  // audio thread, no allocation, no lock]
  bool applyIndex(int32_t i);
  // The edit controller's choice: applied at once while processing is off, otherwise left
  // pending for the next process call. ErrInvalidArgument for NaN or an infinity. [UI thread]
  Error selectFromController(double normalized);
  // Applies a pending controller choice unless this block's changes select a program
  // themselves; a change echoing the pending choice only clears it. Changes in arrival order,
  // before they are sorted. [audio thread, no allocation, no lock]
  void applyPending(std::span<const process::ParameterChange> changes) {
    if (const std::optional<int32_t> i = takePending(changes)) applyIndex(*i);
  }
  // The program a process call should apply for the controller, taken out of selection (see
  // applyPending). [audio thread, no allocation, no lock]
  std::optional<int32_t> takePending(std::span<const process::ParameterChange> changes);
  // A loaded state replaces whatever the controller chose before: the pending index goes, the
  // running bit stays.
  void dropPending();
};

}  // namespace tessel::plugin

// Building the factory programs and the program selection paths of the controller and the
// audio thread.
#include "plugin/programs.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "plugin/callbacks.h"
#include "vst3/errors.h"

namespace tessel::plugin {

Result<std::shared_ptr<factoryPrograms>> newFactoryPrograms(
    FactoryProgramProvider& provider, const std::shared_ptr<param::Registry>& registry) {
  FactoryProgramList list = provider.FactoryPrograms();
  const size_t count = list.Names.size();
  if (!registry || list.ID < 0 || list.Name.empty() ||
      count > static_cast<size_t>(std::numeric_limits<int32_t>::max()) || list.DefaultIndex < 0 ||
      static_cast<size_t>(list.DefaultIndex) >= count) {
    return {nullptr, Errorf("invalid factory program list: %w", Error(vst3::ErrInvalidArgument))};
  }

  std::vector<param::ChoiceOption> options;
  options.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (list.Names[i].empty()) {
      return {nullptr,
              Errorf("empty name for factory program %d: %w", i, Error(vst3::ErrInvalidArgument))};
    }
    options.push_back({static_cast<double>(i), list.Names[i], {}});
  }

  // A list of one program has an empty range, which the builder reports; the parameter still
  // works (every value names program 0), so its verdict is not asked for.
  std::shared_ptr<param::Parameter> parameter =
      param::Choice(list.ParameterID, "Program", std::move(options))
          .Default(list.DefaultIndex)
          .AddFlags(param::kIsProgramChange)
          .Build();
  if (Error err = registry->Add(parameter)) {
    return {nullptr, Errorf("register factory program parameter: %w", err)};
  }

  auto programs = std::make_shared<factoryPrograms>();
  programs->list = std::move(list);
  programs->parameter = std::move(parameter);
  programs->apply = [&provider](int32_t index) { provider.ApplyFactoryProgram(index); };
  return {std::move(programs), {}};
}

void setProgramsRunning(factoryPrograms& programs, bool running) {
  if (running) {
    programs.selection.fetch_or(programsRunning, std::memory_order_seq_cst);
  } else {
    programs.selection.fetch_and(~programsRunning, std::memory_order_seq_cst);
  }
}

std::optional<int32_t> factoryPrograms::index(double normalized) const {
  if (!std::isfinite(normalized)) return std::nullopt;
  const double plain = parameter->Denormalize(normalized);
  // Denormalize keeps the value inside the parameter's range, so the conversion cannot
  // overflow; the guard is for a range that could.
  if (!(plain > -2147483649.0 && plain < 2147483648.0)) return std::nullopt;
  return static_cast<int32_t>(plain);
}

bool factoryPrograms::applyIndex(int32_t i) {
  if (i < 0 || i >= Count()) return false;
  if (index(parameter->GetNormalized()) == i) return false;
  // The processor is told first: it stores the live values into the program the parameter
  // still names, then loads program i.
  if (apply) apply(i);
  parameter->SetPlain(i);
  if (restart) restart->Request();
  return true;
}

Error factoryPrograms::selectFromController(double normalized) {
  const std::optional<int32_t> i = index(normalized);
  if (!i) return Error(vst3::ErrInvalidArgument);
  uint32_t word = selection.load(std::memory_order_seq_cst);
  for (;;) {
    if (word & programsRunning) {
      const uint32_t pending =
          programsRunning | (static_cast<uint32_t>(*i + 1) & programsPendingMask);
      if (selection.compare_exchange_weak(word, pending, std::memory_order_seq_cst)) return {};
    } else if (selection.compare_exchange_weak(word, 0, std::memory_order_seq_cst)) {
      applyIndex(*i);
      return {};
    }
  }
}

std::optional<int32_t> factoryPrograms::takePending(
    std::span<const process::ParameterChange> changes) {
  uint32_t word = selection.load(std::memory_order_seq_cst);
  const uint32_t pending = word & programsPendingMask;
  if (pending == 0) return std::nullopt;
  bool hostSelects = false;
  for (const process::ParameterChange& change : changes) {
    if (!isProgramParameter(change.ParamID)) continue;
    const std::optional<int32_t> j = index(change.Value);
    if (!j) continue;
    if (pending == static_cast<uint32_t>(*j) + 1) {
      // The host echoes the controller's choice; the change itself applies the program.
      selection.compare_exchange_strong(word, word & programsRunning, std::memory_order_seq_cst);
      return std::nullopt;
    }
    hostSelects = true;
  }
  // A different program chosen by the host in this block wins; the controller's choice waits
  // for the next block without a program change.
  if (hostSelects) return std::nullopt;
  if (selection.compare_exchange_strong(word, word & programsRunning, std::memory_order_seq_cst)) {
    return static_cast<int32_t>(pending) - 1;
  }
  return std::nullopt;
}

void factoryPrograms::dropPending() {
  selection.fetch_and(programsRunning, std::memory_order_seq_cst);
}

}  // namespace tessel::plugin

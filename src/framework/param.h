// Parameters: the normalised-value model, the fluent builder, list parameters and the registry.
#pragma once

#include <atomic>
#include <bit>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tessel::param {

inline constexpr Sentinel ErrInvalidNumber{"invalid number"};
inline constexpr Sentinel ErrUnknownOption{"unknown option"};
inline constexpr Sentinel ErrMissingName{"parameter name must not be empty"};
inline constexpr Sentinel ErrInvalidRange{"parameter max must be greater than min"};
inline constexpr Sentinel ErrInvalidCurveFactor{"invalid logarithmic curve factor"};
inline constexpr Sentinel ErrInvalidStepCount{"invalid step count"};
inline constexpr Sentinel ErrNoOptions{"choice parameter requires at least one option"};
inline constexpr Sentinel ErrDuplicateID{"parameter ID already registered"};

// VST3 parameter flag bits, passed to the host unchanged.
inline constexpr uint32_t kCanAutomate = 1;
inline constexpr uint32_t kIsList = 8;
inline constexpr uint32_t kIsProgramChange = 0x8000;

// Plain value -> display text.
using FormatFunc = std::function<std::string(double plain)>;
// Display text -> plain value, or an error.
using ParseFunc = std::function<Result<double>(std::string_view text)>;

// Smoothing state a parameter may carry. Only the target, the threshold and the smoothing flag are
// used: nothing advances a smoother, so the rest is kept as plain storage.
struct Smoother {
  int32_t type = 0;
  std::atomic<uint64_t> target{0};
  std::atomic<uint64_t> current{0};
  std::atomic<uint64_t> rate{0};
  std::atomic<uint64_t> threshold{0};
  std::atomic<bool> smoothing{false};
  double acknowledgedTarget = 0;
  int32_t activeMode = 0;
  double step = 0;
  double logCurrent = 0;
  double logTarget = 0;
  double logStep = 0;

  double Target() const { return std::bit_cast<double>(target.load()); }
  double Threshold() const { return std::bit_cast<double>(threshold.load()); }
  void SetThreshold(double t) { threshold.store(std::bit_cast<uint64_t>(t)); }
  bool IsSmoothing() const { return smoothing.load(); }

  // Moves the target to t (plain) unless t is not finite or lies within the threshold of it.
  void SetTarget(double t);
};

// One host-visible value. The fields are written only while the parameter is built; afterwards
// every thread may read them, and the value changes only through its atomic word.
class Parameter {
 public:
  uint32_t ID = 0;
  std::string Name;
  std::string ShortName;
  std::string Unit;
  double Min = 0;
  double Max = 1;
  double DefaultValue = 0;  // normalised
  int32_t StepCount = 0;    // 0 = continuous; n > 0 = Min, Min+1, ..., Max
  uint32_t Flags = kCanAutomate;
  int32_t UnitID = 0;

  Parameter() = default;
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  // Atomic load of the normalised value. [any thread]
  double GetNormalized() const { return std::bit_cast<double>(value_.load()); }
  // Denormalize(GetNormalized()). [any thread]
  double GetPlain() const { return Denormalize(GetNormalized()); }
  // Ignores NaN and infinities, clamps to [0, 1], stores atomically, then retargets the smoother.
  void SetNormalized(double v);
  // Ignores NaN and infinities; SetNormalized(Normalize(v)).
  void SetPlain(double v);

  double Normalize(double plain) const;
  double Denormalize(double normalized) const;

  // Display text of a normalised value: the formatter's, or "%.2f" (continuous) / "%.0f" (stepped).
  std::string FormatValue(double normalized) const;
  // Normalised value of a display text: the parser's plain result, or the text read as a number.
  Result<double> ParseValue(std::string_view text) const;

  double LogarithmicFactor() const { return logarithmicFactor_; }
  double LogarithmicScale() const { return logarithmicScale_; }
  bool HasFormatter() const { return static_cast<bool>(formatFunc_); }
  bool HasParser() const { return static_cast<bool>(parseFunc_); }

  // The smoother is not owned; it must outlive the parameter or be detached first.
  void AttachSmoother(Smoother* s) { smoother_.store(s); }
  Smoother* GetSmoother() const { return smoother_.load(); }

 private:
  friend class Builder;

  std::atomic<uint64_t> value_{0};
  std::atomic<Smoother*> smoother_{nullptr};
  double logarithmicFactor_ = 0;
  double logarithmicScale_ = 0;
  FormatFunc formatFunc_;
  ParseFunc parseFunc_;
};

struct ChoiceOption {
  double Value = 0;  // plain value of the option
  std::string Name;
  std::vector<std::string> Aliases;  // also accepted when parsing (trimmed, any case)
};

// Builds a Parameter, recording errors instead of failing at once; TryBuild reports them all.
class Builder {
 public:
  Builder(uint32_t id, std::string name);

  Builder& Range(double min, double max);
  Builder& Unit(std::string text);
  Builder& Formatter(FormatFunc format, ParseFunc parse);
  Builder& AddFlags(uint32_t bits);
  Builder& Toggle();
  Builder& Steps(int32_t n);
  Builder& Default(double plain);
  Builder& Logarithmic(double factor);

  // The parameter (always usable) and the joined validation errors (empty when valid).
  Result<std::shared_ptr<Parameter>> TryBuild();
  // TryBuild's parameter, ignoring the errors; for definitions known to be valid.
  std::shared_ptr<Parameter> Build();

 private:
  friend Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options);
  void record(Error err) { errs_.push_back(std::move(err)); }

  std::shared_ptr<Parameter> param_;
  double rawDefault_ = 0;
  std::vector<Error> errs_;
};

// A Builder over a new parameter: Min 0, Max 1, Flags kCanAutomate, ShortName = name.
Builder New(uint32_t id, std::string name);

// A list parameter over options with consecutive integer values.
Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options);

// Registry lookups answering "found" separately, for ids whose value may legitimately be 0.
struct Lookup {
  Parameter* param = nullptr;
  bool found = false;
};
struct NormalizedLookup {
  double value = 0;
  bool found = false;
};

// Parameters by id and in registration order. Writers (Add) serialise on a reader-writer lock and
// publish an immutable snapshot; readers load the snapshot atomically and never block, so the
// audio thread can look parameters up. Returned pointers stay valid for the registry's lifetime.
class Registry {
 public:
  Registry();
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Adds in order; a duplicate id stops with "%w: %d" (ErrDuplicateID, id), keeping those before.
  Error Add(std::span<const std::shared_ptr<Parameter>> params);
  template <class... P>
  requires(std::convertible_to<P, std::shared_ptr<Parameter>>&&...) Error Add(P&&... params) {
    const std::shared_ptr<Parameter> list[] = {
        std::shared_ptr<Parameter>(std::forward<P>(params))...};
    return Add(std::span<const std::shared_ptr<Parameter>>(list));
  }

  Parameter* Get(uint32_t id) const;                  // [any thread, lock-free]
  Lookup GetOK(uint32_t id) const;                    // [any thread, lock-free]
  NormalizedLookup GetNormalized(uint32_t id) const;  // 0, false when absent
  Parameter* GetByIndex(int32_t i) const;             // null outside 0..Count()-1
  int32_t Count() const;
  std::vector<std::shared_ptr<Parameter>> All() const;  // a new list in registration order

 private:
  struct snapshot;
  const snapshot* load() const { return current_.load(std::memory_order_acquire); }

  mutable std::shared_mutex mu_;
  std::atomic<const snapshot*> current_;
  // Every snapshot ever published, so a reader that loaded an older one can finish with it.
  std::vector<std::unique_ptr<const snapshot>> snapshots_;
};

std::shared_ptr<Registry> NewRegistry();

}  // namespace tessel::param

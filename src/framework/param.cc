// Parameters: normalisation, display texts, the builder's validation, list parameters, registry.
#include "framework/param.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

#include "base/format.h"

namespace tessel::param {

namespace {

// Maps parameter values between their plain range and the normalised [0, 1] form, converts both to
// and from text, and keeps finished parameters for lookup by id. A Builder fills one shared
// Parameter and gathers errors; TryBuild then normalises the raw default, so range, steps and
// curve must be set before it runs. Registry::Add publishes the parameter in a new snapshot that
// readers load without the lock. From then on SetPlain and SetNormalized change only an atomic
// word and, if one is attached, the smoother's target.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Clamps to [0, 1]; NaN becomes 0 so no NaN ever leaves the mappings.
double clamp01(double v) {
  // Negated on purpose: a NaN fails every comparison, so `v <= 0` would let it through.
  if (!(v > 0)) return 0;
  if (v > 1) return 1;
  return v;
}

bool isFinite(double v) {
  return std::isfinite(v);
}

char lowerASCII(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds only A-Z, independent of locale; other bytes, such as those of accented UTF-8 letters,
// must match exactly.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  }
  return true;
}

std::string_view trimSpace(std::string_view s) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// For an unsigned decimal text that from_chars found out of range: whether its magnitude lies
// below 1 (so it underflowed) rather than above (overflowed). The first significant digit's
// place plus the exponent decides; both only need their sign, so the exponent saturates.
bool belowOne(std::string_view s) {
  size_t i = 0;
  // For "0.005e-400" the two zeros after the point bring order to -2, the exponent makes it -402,
  // and the text counts as underflow. "12.5e400" gives 2 + 400 and counts as overflow.
  int64_t order = 0;  // 10^(order-1) <= mantissa < 10^order
  bool significant = false;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (significant || s[i] != '0') {
      significant = true;
      ++order;
    }
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && isDigit(s[i]); ++i) {
      if (significant) continue;
      if (s[i] == '0') {
        --order;
      } else {
        significant = true;
      }
    }
  }
  int64_t exponent = 0;
  bool negativeExponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
    // Far beyond any double's exponent, yet small enough that the next `* 10 + digit` still fits
    // in 64 bits however many digits follow.
    constexpr int64_t saturated = int64_t{1} << 40;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      exponent = std::min(exponent * 10 + (s[i] - '0'), saturated);
    }
  }
  // Bounded like the exponent, so the sum below cannot overflow.
  order = std::clamp<int64_t>(order, -(int64_t{1} << 40), int64_t{1} << 40);
  return order + (negativeExponent ? -exponent : exponent) <= 0;
}

// Reads the whole text as a decimal floating-point number (an optional sign, digits, fraction,
// exponent, or "inf"/"infinity"/"nan" in any case); anything else, or overflow, is an error.
// A number too small for a double reads as zero.
Result<double> parseNumber(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // from_chars accepts a minus sign itself, so with one sign already removed, a second one ("--5",
  // "+-5") must be refused here. The pointer check rejects trailing text such as "5 dB".
  const bool whole =
      !s.empty() && s.front() != '-' && s.front() != '+' && ptr == s.data() + s.size();
  // from_chars reports the same error for too large and too small and leaves v untouched, so
  // belowOne separates them: "1e-400" reads as 0, "1e400" stays an error.
  if (whole && ec == std::errc::result_out_of_range && belowOne(s)) {
    v = 0;
    ec = std::errc();
  }
  if (!whole || ec != std::errc()) {
    return {0, Errorf("param: parse %q: %w", text, Error(ErrInvalidNumber))};
  }
  return {negative ? -v : v, {}};
}

}  // namespace

void Smoother::SetTarget(double t) {
  if (!isFinite(t)) return;
  // Strictly less, so with the default threshold of 0 even an unchanged target passes and raises
  // the smoothing flag again.
  if (std::fabs(t - Target()) < Threshold()) return;
  // Stored before the flag, so a thread that sees the flag raised by this call also sees this
  // target or a newer one.
  target.store(std::bit_cast<uint64_t>(t));
  smoothing.store(true);
}

void Parameter::SetNormalized(double v) {
  if (!isFinite(v)) return;
  v = clamp01(v);
  value_.exchange(std::bit_cast<uint64_t>(v));
  // The smoother works in plain units and gets the rounded step: with Min 0 and StepCount 3, 0.4
  // is stored as it is but the target becomes 1.
  if (Smoother* s = smoother_.load()) s->SetTarget(Denormalize(v));
}

void Parameter::SetPlain(double v) {
  // Checked before Normalize, which would turn NaN into 0 and so overwrite the current value.
  if (!isFinite(v)) return;
  SetNormalized(Normalize(v));
}

double Parameter::Normalize(double plain) const {
  if (std::isnan(plain)) return 0;
  // Steps are one plain unit apart, so the count stands in for the span: Min 2, StepCount 4 and
  // plain 3 give 0.25.
  if (StepCount > 0) return clamp01((plain - Min) / StepCount);
  // A NaN bound counts as an empty range, like Max <= Min.
  if (!(Max > Min)) return 0;
  double u = clamp01((plain - Min) / (Max - Min));
  // The ends skip the curve so they stay exactly 0 and 1; a factor at or below epsilon is treated
  // as linear, as in Denormalize.
  if (logarithmicFactor_ > kEpsilon && u > 0 && u < 1) {
    // With factor 99 over 0..99, plain 9 gives ln(10) / ln(100) = 0.5.
    return std::log1p(u * logarithmicFactor_) / logarithmicScale_;
  }
  return u;
}

double Parameter::Denormalize(double normalized) const {
  double n = clamp01(normalized);
  if (StepCount > 0) return std::round(StepCount * n) + Min;  // halves away from zero
  double k = logarithmicFactor_;
  if (k <= 0) return n * (Max - Min) + Min;
  // Both ends return the bounds themselves, free of rounding error from the curve.
  if (n == 0) return Min;
  if (n == 1) return Max;
  // Inverse of the curve in Normalize: with factor 99, 0.5 gives expm1(ln(100) / 2) / 99 = 9/99,
  // plain 9 over 0..99.
  double u = k <= kEpsilon ? n : clamp01(std::expm1(n * logarithmicScale_) / k);
  return std::min(u * (Max - Min) + Min, Max);
}

std::string Parameter::FormatValue(double normalized) const {
  double plain = Denormalize(normalized);
  if (formatFunc_) return formatFunc_(plain);
  return StepCount > 0 ? Sprintf("%.0f", plain) : Sprintf("%.2f", plain);
}

Result<double> Parameter::ParseValue(std::string_view text) const {
  Result<double> plain = parseFunc_ ? parseFunc_(text) : parseNumber(text);
  if (plain.err) return {0, plain.err};
  // Normalize clamps, so "500" on a 0..100 parameter gives 1 rather than an error.
  return {Normalize(plain.value), {}};
}

Builder::Builder(uint32_t id, std::string name) : param_(std::make_shared<Parameter>()) {
  param_->ID = id;
  // Copied first, because the next line moves from name.
  param_->ShortName = name;
  param_->Name = std::move(name);
}

Builder& Builder::Range(double min, double max) {
  param_->Min = min;
  param_->Max = max;
  return *this;
}

Builder& Builder::Unit(std::string text) {
  param_->Unit = std::move(text);
  return *this;
}

Builder& Builder::Formatter(FormatFunc format, ParseFunc parse) {
  // Replaces both functions; a null one restores the built-in conversion for its direction.
  param_->formatFunc_ = std::move(format);
  param_->parseFunc_ = std::move(parse);
  return *this;
}

Builder& Builder::AddFlags(uint32_t bits) {
  param_->Flags |= bits;
  return *this;
}

Builder& Builder::Toggle() {
  param_->Min = 0;
  param_->Max = 1;
  param_->StepCount = 1;
  return *this;
}

Builder& Builder::Steps(int32_t n) {
  if (n < 0) {
    record(Errorf("step count %d: %w", n, Error(ErrInvalidStepCount)));
    return *this;
  }
  param_->StepCount = n;
  return *this;
}

Builder& Builder::Default(double plain) {
  if (!isFinite(plain)) {
    record(Errorf("default value %v: %w", plain, Error(ErrInvalidNumber)));
    return *this;
  }
  // Kept plain until TryBuild, so Default may be called before Range, Steps or Logarithmic.
  rawDefault_ = plain;
  return *this;
}

Builder& Builder::Logarithmic(double factor) {
  if (!isFinite(factor) || !(factor > 0)) {
    record(Errorf("factor %v: %w", factor, Error(ErrInvalidCurveFactor)));
    return *this;
  }
  param_->logarithmicFactor_ = factor;
  // Cached for both conversions; it must change together with the factor or they stop being
  // inverses.
  param_->logarithmicScale_ = std::log1p(factor);
  return *this;
}

Result<std::shared_ptr<Parameter>> Builder::TryBuild() {
  Parameter& p = *param_;
  p.DefaultValue = p.Normalize(rawDefault_);
  p.SetNormalized(p.DefaultValue);

  // Works on a copy, so calling TryBuild again does not report its own findings twice.
  std::vector<Error> errs = errs_;
  if (p.Name.empty()) errs.push_back(Error(ErrMissingName));
  // Written as !(Max > Min) so that a NaN bound is rejected too.
  if (!(p.Max > p.Min)) {
    errs.push_back(Errorf("%q: min %v, max %v: %w", p.Name, p.Min, p.Max, Error(ErrInvalidRange)));
  }
  double span = p.Max - p.Min;
  // Range(1, 4) needs exactly 3 steps, since each step is one plain unit.
  if (p.StepCount > 0 && static_cast<double>(p.StepCount) != span) {
    errs.push_back(Errorf("%q: range %v..%v does not span %d steps: %w", p.Name, p.Min, p.Max,
                          p.StepCount, Error(ErrInvalidStepCount)));
  }
  if (p.logarithmicFactor_ > 0) {
    if (p.StepCount > 0) {
      errs.push_back(Errorf("%q: logarithmic normalization requires a continuous parameter: %w",
                            p.Name, Error(ErrInvalidStepCount)));
    }
    // Finite bounds can still overflow: -1e308..1e308 has an infinite span, and Normalize would
    // then divide every finite value down to 0.
    if (!isFinite(span)) {
      errs.push_back(Errorf("%q: logarithmic normalization requires a finite range span: %w",
                            p.Name, Error(ErrInvalidRange)));
    }
  }
  return {param_, Join(errs)};
}

std::shared_ptr<Parameter> Builder::Build() {
  return TryBuild().value;
}

Builder New(uint32_t id, std::string name) {
  return Builder(id, std::move(name));
}

Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options) {
  Builder b(id, name);
  if (options.empty()) {
    // Without options the builder still yields a usable 0..1 parameter that displays as empty
    // text; the recorded error surfaces in TryBuild.
    b.Range(0, 1).Formatter([](double) { return std::string(); }, nullptr);
    b.record(Errorf("%q: %w", name, Error(ErrNoOptions)));
    return b;
  }
  // Shared by both lambdas and their copies, so the options live as long as the parameter's
  // functions do.
  auto opts = std::make_shared<const std::vector<ChoiceOption>>(std::move(options));
  const std::vector<ChoiceOption>& o = *opts;
  auto format = [opts](double v) -> std::string {
    for (const ChoiceOption& c : *opts) {
      if (c.Value == v) return c.Name;
    }
    // No exact value matched, so the number is taken as a position in the list: 1.7 picks the
    // second option.
    double index = std::trunc(v);
    if (index >= 0 && index < static_cast<double>(opts->size())) {
      return (*opts)[static_cast<size_t>(index)].Name;
    }
    return "Unknown";
  };
  auto parse = [opts](std::string_view s) -> Result<double> {
    std::string_view trimmed = trimSpace(s);
    // The first match in list order wins, so an earlier option's alias beats a later option's
    // name.
    for (const ChoiceOption& c : *opts) {
      if (equalFold(s, c.Name)) return {c.Value, {}};
      for (const std::string& alias : c.Aliases) {
        if (equalFold(trimmed, alias)) return {c.Value, {}};
      }
    }
    return {0, Errorf("%w: %s", Error(ErrUnknownOption), s)};
  };
  // n options make n - 1 steps: values 0, 1, 2 give a span and step count of 2. Values with gaps,
  // or a single option with its equal bounds, are reported by TryBuild.
  int32_t steps = o.size() - 1 > static_cast<size_t>(std::numeric_limits<int32_t>::max())
                      ? std::numeric_limits<int32_t>::max()
                      : static_cast<int32_t>(o.size() - 1);
  b.Range(o.front().Value, o.back().Value)
      .Steps(steps)
      .Default(o.front().Value)
      .AddFlags(kIsList)
      .Formatter(std::move(format), std::move(parse));
  return b;
}

// `order` owns the parameters and `byID` points into the same set, so both must be extended
// together, and neither may change once published.
struct Registry::snapshot {
  std::vector<std::shared_ptr<Parameter>> order;
  std::vector<std::pair<uint32_t, Parameter*>> byID;  // sorted by id

  Parameter* find(uint32_t id) const {
    auto it = std::lower_bound(byID.begin(), byID.end(), id,
                               [](const auto& entry, uint32_t key) { return entry.first < key; });
    return it != byID.end() && it->first == id ? it->second : nullptr;
  }
};

Registry::Registry() {
  // An empty snapshot is published at once, so load() never returns null.
  snapshots_.push_back(std::make_unique<const snapshot>());
  current_.store(snapshots_.back().get(), std::memory_order_release);
}

Registry::~Registry() = default;

Error Registry::Add(std::span<const std::shared_ptr<Parameter>> params) {
  std::unique_lock lock(mu_);
  // Copies the whole snapshot, and old ones are kept, so one call with many parameters costs less
  // than many calls with one.
  auto next = std::make_unique<snapshot>(*load());
  size_t before = next->order.size();
  Error err;
  for (size_t i = 0; i < params.size(); ++i) {
    const std::shared_ptr<Parameter>& p = params[i];
    if (!p) {
      err = Errorf("param: nil parameter at position %d", i);
      break;
    }
    // Searches the copy being built, so it also catches duplicates within the same call.
    if (next->find(p->ID)) {
      err = Errorf("%w: %d", Error(ErrDuplicateID), p->ID);
      break;
    }
    auto at = std::lower_bound(next->byID.begin(), next->byID.end(), p->ID,
                               [](const auto& entry, uint32_t key) { return entry.first < key; });
    next->byID.insert(at, {p->ID, p.get()});
    next->order.push_back(p);
  }
  if (next->order.size() != before) {
    // Ownership is taken before publishing; the release store pairs with the acquire in load(), so
    // readers see complete vectors.
    snapshots_.push_back(std::move(next));
    current_.store(snapshots_.back().get(), std::memory_order_release);
  }
  return err;
}

Parameter* Registry::Get(uint32_t id) const {
  return load()->find(id);
}

Lookup Registry::GetOK(uint32_t id) const {
  Parameter* p = load()->find(id);
  return {p, p != nullptr};
}

NormalizedLookup Registry::GetNormalized(uint32_t id) const {
  Parameter* p = load()->find(id);
  if (!p) return {0, false};
  return {p->GetNormalized(), true};
}

Parameter* Registry::GetByIndex(int32_t i) const {
  const snapshot* s = load();
  if (i < 0 || static_cast<size_t>(i) >= s->order.size()) return nullptr;
  return s->order[static_cast<size_t>(i)].get();
}

int32_t Registry::Count() const {
  size_t n = load()->order.size();
  constexpr size_t limit = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(std::min(n, limit));
}

std::vector<std::shared_ptr<Parameter>> Registry::All() const {
  // Unlike the other lookups, this one can wait for a running Add, and it allocates the returned
  // list, so keep it off the audio thread.
  std::shared_lock lock(mu_);
  return load()->order;
}

std::shared_ptr<Registry> NewRegistry() {
  return std::make_shared<Registry>();
}

}  // namespace tessel::param

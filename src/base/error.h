// Error values: empty on success, otherwise a text plus the errors it wraps; sentinels match by
// identity.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel {

// A named error compared by identity. Declare as `inline constexpr Sentinel ErrX{"text"};`
// so it needs no dynamic initialisation and has one address across the module.
struct Sentinel {
  const char* text;
};

class Error {
 public:
  Error() = default;
  Error(const Sentinel& s) : sentinel_(&s) {}  // NOLINT: sentinels convert implicitly

  // True when this holds an error (`if (err) return err;`).
  explicit operator bool() const { return node_ != nullptr || sentinel_ != nullptr; }
  bool ok() const { return !*this; }

  // The error's text; empty on success.
  std::string Text() const;
  // The errors this one wraps (via %w or Join); empty for leaves and sentinels.
  const std::vector<Error>& Unwrap() const;

  // Identity: the same sentinel, or the same created error.
  bool SameAs(const Error& other) const {
    return node_ == other.node_ && sentinel_ == other.sentinel_;
  }

  // Builds an error from a text and the errors it wraps.
  static Error Make(std::string text, std::vector<Error> wrapped = {});
  // The same with a typed payload, which PayloadOf<T> gives back: what callers need to read
  // from an error beyond its identity travels here, never in its text.
  template <class T>
  static Error WithPayload(std::string text, std::vector<Error> wrapped, T payload) {
    Error e;
    e.node_ = std::make_shared<const Node>(
        Node{std::move(text), std::move(wrapped), std::any(std::move(payload))});
    return e;
  }

  // This error's own payload of type T, or null.
  template <class T>
  const T* Payload() const {
    return node_ ? std::any_cast<T>(&node_->payload) : nullptr;
  }

 private:
  struct Node {
    std::string text;
    std::vector<Error> wrapped;
    std::any payload;
  };
  std::shared_ptr<const Node> node_;
  const Sentinel* sentinel_ = nullptr;
};

// The payload of type T of err or of the first error it wraps (depth first) that has one; null
// when none has.
template <class T>
const T* PayloadOf(const Error& err) {
  if (const T* p = err.Payload<T>()) return p;
  for (const Error& inner : err.Unwrap()) {
    if (const T* p = PayloadOf<T>(inner)) return p;
  }
  return nullptr;
}

// Shared by areas that do not depend on each other (the state format and the host stream): a
// writer that stored fewer bytes than asked without an error of its own.
inline constexpr Sentinel ErrShortWrite{"short write"};

// A new leaf error with its own identity.
Error NewError(std::string text);

// Reports whether err or any error it wraps (depth first) is target, by identity.
bool Is(const Error& err, const Error& target);

// Joins the non-empty errors: text is their texts separated by line feeds, and Is matches each.
// Gives an empty Error when none is set.
Error Join(const std::vector<Error>& errs);

// A value together with an error; the value is meaningful only when err is empty.
template <class T>
struct Result {
  T value{};
  Error err;
  bool ok() const { return !err; }
};

}  // namespace tessel

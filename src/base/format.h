// Printf-style formatting with the system's placeholders (%w %q %v %g %d %s %x %X %f, widths,
// zero padding and precision), shortest round-trip numbers, and Errorf wrapping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"

namespace tessel {

// One formatting argument, type-erased without allocation.
struct FmtArg {
  enum class Kind { Int, Uint, Double, Str, Err, Bool, Ptr };
  Kind kind;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string_view s;
  const Error* e = nullptr;
  const void* p = nullptr;

  FmtArg(const Error& v) : kind(Kind::Err), e(&v) {}     // NOLINT
  FmtArg(const Sentinel& v) = delete;                    // wrap sentinels as Error(...) explicitly
  FmtArg(bool v) : kind(Kind::Bool), i(v) {}             // NOLINT
  FmtArg(double v) : kind(Kind::Double), d(v) {}         // NOLINT
  FmtArg(float v) : kind(Kind::Double), d(v) {}          // NOLINT
  FmtArg(std::string_view v) : kind(Kind::Str), s(v) {}  // NOLINT
  FmtArg(const std::string& v) : kind(Kind::Str), s(v) {}    // NOLINT
  FmtArg(const char* v) : kind(Kind::Str), s(v ? v : "") {}  // NOLINT
  FmtArg(const void* v) : kind(Kind::Ptr), p(v) {}           // NOLINT
  template <class T,
            std::enable_if_t<
                std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>, int> = 0>
  FmtArg(T v) : kind(Kind::Int), i(v) {}  // NOLINT
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                          std::is_unsigned_v<T>,
                                      int> = 0>
  FmtArg(T v) : kind(Kind::Uint), u(v) {}  // NOLINT
};

// Formats with the given arguments; errors passed to %w are appended to *wrapped when not null.
std::string FormatArgs(std::string_view format, const FmtArg* args, size_t count,
                       std::vector<Error>* wrapped = nullptr);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  const FmtArg list[] = {FmtArg(args)..., FmtArg(false)};
  return FormatArgs(format, list, sizeof...(A));
}

// Formats an error text; each %w argument stays recognisable through Is.
template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  const FmtArg list[] = {FmtArg(args)..., FmtArg(false)};
  std::vector<Error> wrapped;
  std::string text = FormatArgs(format, list, sizeof...(A), &wrapped);
  return Error::Make(std::move(text), std::move(wrapped));
}

// A double in shortest round-trip general form: "1.5", "1e+06", "1e-05", "NaN", "+Inf", "-Inf".
std::string FormatShortest(double v);

// A text in double quotes with backslash escapes ("a\"b\n", non-printable bytes as \xNN).
std::string Quote(std::string_view s);

}  // namespace tessel

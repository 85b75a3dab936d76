// The framework's VST3 error values and the host stream error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"

namespace tessel::vst3 {

// Each error value is a sentinel, matched with tessel::Is by identity; ErrorValue gives its number.
inline constexpr tessel::Sentinel ErrNotImplemented{"not implemented"};
inline constexpr tessel::Sentinel ErrInvalidArgument{"invalid argument"};
inline constexpr tessel::Sentinel ErrNilStream{"nil stream"};
inline constexpr tessel::Sentinel ErrShortRead{"short read"};
inline constexpr tessel::Sentinel ErrInvalidLength{"invalid length"};
inline constexpr tessel::Sentinel ErrStreamFailure{"stream failure"};
// The same sentinel as the state format's (base/error.h).
inline constexpr const tessel::Sentinel& ErrShortWrite = tessel::ErrShortWrite;

// One framework error value: its number and its sentinel.
struct ErrorEntry {
  int32_t value;
  const tessel::Sentinel* sentinel;
};

// Every framework error value, -1 down to -7.
std::span<const ErrorEntry> ErrorValues();

// The text of a framework error value; "unknown error" for any other number.
const char* ErrorText(int32_t value);

// The framework error value with this number as an error; for an unknown number a new error
// with the text "unknown error".
tessel::Error ErrorFromValue(int32_t value);

// The number of the first framework error value (in table order) that err is or wraps; 0 when
// it matches none.
int32_t ErrorValue(const tessel::Error& err);

// A failed host stream call: the operation ("read", "write", "seek" or "tell") and the host's
// result. As an error its text is "vst3: stream %s failed with tresult 0x%08X", it wraps
// ErrStreamFailure and carries the StreamError as its payload.
struct StreamError {
  std::string Op;
  int32_t Code = 0;

  std::string Text() const;
  tessel::Error ToError() const;
};

// The error of a failed host stream call (StreamError{op, code}.ToError()).
tessel::Error NewStreamError(std::string op, int32_t code);

// Op and Code of err, or of the first error it wraps (depth first), that was made as a
// StreamError (its payload); none when there is no such error.
std::optional<StreamError> AsStreamError(const tessel::Error& err);

}  // namespace tessel::vst3

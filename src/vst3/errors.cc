// The framework's VST3 error table and the stream error's text, wrapping and payload.
#include "vst3/errors.h"

#include <utility>

#include "base/format.h"

namespace tessel::vst3 {

namespace {

// Maps framework error numbers to sentinels and back by scanning one small table, and builds
// errors for failed host stream calls. Such an error wraps ErrStreamFailure, so ErrorValue gives
// -6 for it whatever the host returned, while AsStreamError recovers the host's own code from the
// payload.
constexpr ErrorEntry kErrorTable[] = {
    {-1, &ErrNotImplemented}, {-2, &ErrInvalidArgument}, {-3, &ErrNilStream},  {-4, &ErrShortRead},
    {-5, &ErrInvalidLength},  {-6, &ErrStreamFailure},   {-7, &ErrShortWrite},
};

}  // namespace

std::span<const ErrorEntry> ErrorValues() {
  return kErrorTable;
}

const char* ErrorText(int32_t value) {
  for (const ErrorEntry& e : kErrorTable) {
    if (e.value == value) return e.sentinel->text;
  }
  return "unknown error";
}

tessel::Error ErrorFromValue(int32_t value) {
  for (const ErrorEntry& e : kErrorTable) {
    if (e.value == value) return tessel::Error(*e.sentinel);
  }
  // This error matches no sentinel, so the number is lost: -9 turned into an error and passed to
  // ErrorValue comes back as 0.
  return tessel::NewError("unknown error");
}

int32_t ErrorValue(const tessel::Error& err) {
  for (const ErrorEntry& e : kErrorTable) {
    if (tessel::Is(err, tessel::Error(*e.sentinel))) return e.value;
  }
  return 0;
}

std::string StreamError::Text() const {
  // The cast shows negative results as their bit pattern: -1 prints as 0xFFFFFFFF.
  return tessel::Sprintf("vst3: stream %s failed with tresult 0x%08X", Op,
                         static_cast<uint32_t>(Code));
}

tessel::Error StreamError::ToError() const {
  return tessel::Error::WithPayload(Text(), {tessel::Error(ErrStreamFailure)}, *this);
}

tessel::Error NewStreamError(std::string op, int32_t code) {
  return StreamError{std::move(op), code}.ToError();
}

std::optional<StreamError> AsStreamError(const tessel::Error& err) {
  if (const StreamError* se = tessel::PayloadOf<StreamError>(err)) return *se;
  return std::nullopt;
}

}  // namespace tessel::vst3

// The framework's VST3 error table and the stream error's text, wrapping and recovery.
#include "vst3/errors.h"

#include <string_view>
#include <utility>

#include "base/format.h"

namespace tessel::vst3 {

namespace {

constexpr ErrorEntry kErrorTable[] = {
    {-1, &ErrNotImplemented}, {-2, &ErrInvalidArgument}, {-3, &ErrNilStream},  {-4, &ErrShortRead},
    {-5, &ErrInvalidLength},  {-6, &ErrStreamFailure},   {-7, &ErrShortWrite},
};

constexpr std::string_view kStreamPrefix = "vst3: stream ";
constexpr std::string_view kStreamMiddle = " failed with tresult 0x";

bool isStreamOp(std::string_view op) {
  return op == "read" || op == "write" || op == "seek" || op == "tell";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A StreamError is an error whose only wrapped error is ErrStreamFailure and whose text is
// exactly the stream error text; Op and Code are read back from that text.
std::optional<StreamError> parseStreamError(const tessel::Error& err) {
  const auto& wrapped = err.Unwrap();
  if (wrapped.size() != 1 || !wrapped[0].SameAs(tessel::Error(ErrStreamFailure))) {
    return std::nullopt;
  }
  const std::string text = err.Text();
  std::string_view t = text;
  if (!t.starts_with(kStreamPrefix)) return std::nullopt;
  t.remove_prefix(kStreamPrefix.size());
  const size_t mid = t.find(kStreamMiddle);
  if (mid == std::string_view::npos) return std::nullopt;
  const std::string_view op = t.substr(0, mid);
  const std::string_view hex = t.substr(mid + kStreamMiddle.size());
  if (!isStreamOp(op) || hex.size() != 8) return std::nullopt;
  uint32_t code = 0;
  for (char c : hex) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    code = (code << 4) | static_cast<uint32_t>(d);
  }
  return StreamError{std::string(op), static_cast<int32_t>(code)};
}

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
  return tessel::NewError("unknown error");
}

int32_t ErrorValue(const tessel::Error& err) {
  for (const ErrorEntry& e : kErrorTable) {
    if (tessel::Is(err, tessel::Error(*e.sentinel))) return e.value;
  }
  return 0;
}

std::string StreamError::Text() const {
  return tessel::Sprintf("vst3: stream %s failed with tresult 0x%08X", Op,
                         static_cast<uint32_t>(Code));
}

tessel::Error StreamError::ToError() const {
  return tessel::Error::Make(Text(), {tessel::Error(ErrStreamFailure)});
}

tessel::Error NewStreamError(std::string op, int32_t code) {
  return StreamError{std::move(op), code}.ToError();
}

std::optional<StreamError> AsStreamError(const tessel::Error& err) {
  if (!err) return std::nullopt;
  if (auto se = parseStreamError(err)) return se;
  for (const tessel::Error& inner : err.Unwrap()) {
    if (auto se = AsStreamError(inner)) return se;
  }
  return std::nullopt;
}

}  // namespace tessel::vst3

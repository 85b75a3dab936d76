// Catch-all for host-facing callbacks: logs "tessel: panic in NAME: VALUE", the stack, to stderr.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace tessel {

// Writes "tessel: panic in <where>: <what>\n", the call stack and "\n" to standard error.
void LogPanic(std::string_view where, std::string_view what);

// Describes the exception currently being handled (inside a catch block).
std::string CurrentExceptionText();

// Runs fn and returns its result; any exception is logged under `where` and `failure` returned.
template <class R, class F>
R Guard(const char* where, R failure, F&& fn) noexcept {
  try {
    return std::forward<F>(fn)();
  } catch (...) {
    LogPanic(where, CurrentExceptionText());
    return failure;
  }
}

// The same for callbacks without a result.
template <class F>
void GuardVoid(const char* where, F&& fn) noexcept {
  try {
    std::forward<F>(fn)();
  } catch (...) {
    LogPanic(where, CurrentExceptionText());
  }
}

}  // namespace tessel

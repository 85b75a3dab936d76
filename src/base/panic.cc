// Panic logging with a stack trace, written with async-signal-safe calls only after formatting.
#include "base/panic.h"

#include <execinfo.h>
#include <unistd.h>

#include <string>

namespace tessel {

namespace {
// Reports a panic on standard error through the raw descriptor and puts the exception being
// handled into words. LogPanic sends its heading through writeAll before the stack, so the cause
// comes first.
void writeAll(const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    // Gives up on an error or when nothing was written, so logging cannot loop forever.
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}
}  // namespace

void LogPanic(std::string_view where, std::string_view what) {
  std::string head = "tessel: panic in ";
  head.append(where);
  head += ": ";
  head.append(what);
  head += '\n';
  writeAll(head);
  void* frames[64];
  int n = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
  writeAll("\n");
}

std::string CurrentExceptionText() {
  try {
    // Rethrows the exception being handled to find its type; with none being handled, this ends
    // the process.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const char* s) {
    return s ? s : "(null)";
  } catch (const std::string& s) {
    return s;
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace tessel

// Reporting failed checks with one write of a stack buffer.
#include "base/check.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace tessel {

// Formats a report into a stack buffer and hands it to a single write call; the other reporters
// build their text and end up here. The UI-thread check rests on one shared atomic id, set by the
// first recording thread and compared later.
void ReportFailedCheck(std::string_view what, const char* file, int line) noexcept {
  char buf[512];
  const int shown = static_cast<int>(std::min(what.size(), size_t{384}));
  const int n = std::snprintf(buf, sizeof buf, "tessel: check failed: %.*s (%s:%d)\n", shown,
                              what.data(), file ? file : "?", line);
  if (n <= 0) return;
  // snprintf returns the length it wanted, not what fitted. For n = 600 len becomes 511, and the
  // newline replaces the last kept character, so a cut line still ends properly.
  size_t len = std::min(static_cast<size_t>(n), sizeof buf - 1);
  buf[len - 1] = '\n';
  const ssize_t written = ::write(STDERR_FILENO, buf, len);
  (void)written;
}

void ReportError(std::string_view call, const Error& err, const char* file, int line) {
  if (!err) return;
  std::string what(call);
  what += ": ";
  what += err.Text();
  ReportFailedCheck(what, file, line);
}

namespace {
std::atomic<std::thread::id> uiThread{};
}  // namespace

void RecordUIThread() noexcept {
  std::thread::id none{};
  // The exchange succeeds only while the id is still the default one, so later calls change
  // nothing.
  uiThread.compare_exchange_strong(none, std::this_thread::get_id());
}

bool OnUIThread() noexcept {
  const std::thread::id ui = uiThread.load(std::memory_order_relaxed);
  return ui == std::thread::id{} || ui == std::this_thread::get_id();
}

void ReportOffUIThread(const char* entry, const char* file, int line) noexcept {
  char what[160];
  const int n =
      std::snprintf(what, sizeof what, "%s called off the UI thread", entry ? entry : "?");
  if (n > 0)
    ReportFailedCheck({what, std::min(static_cast<size_t>(n), sizeof what - 1)}, file, line);
}

}  // namespace tessel

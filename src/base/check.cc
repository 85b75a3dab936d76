// Reporting failed checks with one write of a stack buffer.
#include "base/check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace tessel {

void ReportFailedCheck(std::string_view what, const char* file, int line) noexcept {
  char buf[512];
  const int shown = static_cast<int>(std::min(what.size(), size_t{384}));
  const int n = std::snprintf(buf, sizeof buf, "tessel: check failed: %.*s (%s:%d)\n", shown,
                              what.data(), file ? file : "?", line);
  if (n <= 0) return;
  size_t len = std::min(static_cast<size_t>(n), sizeof buf - 1);
  buf[len - 1] = '\n';
  const ssize_t written = ::write(STDERR_FILENO, buf, len);
  (void)written;
}

}  // namespace tessel

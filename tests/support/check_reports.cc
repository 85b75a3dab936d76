// Redirecting standard error into a temporary file and reading the failed-check reports back.
#include "check_reports.h"

#include <unistd.h>

#include <cstdlib>

namespace testsupport {

// Points descriptor 2 at a temporary file, then puts the saved descriptor back and reads the file
// from its start. A non-null file_ marks a running capture, so the destructor ends it only if
// Take() has not. checkReports picks the report lines out of such text.
stderrCapture::stderrCapture() {
  std::fflush(stderr);
  file_ = std::tmpfile();
  if (!file_) std::abort();
  saved_ = ::dup(STDERR_FILENO);
  if (saved_ < 0 || ::dup2(::fileno(file_), STDERR_FILENO) < 0) std::abort();
}

stderrCapture::~stderrCapture() {
  if (file_) Take();
}

std::string stderrCapture::Take() {
  if (!file_) return {};
  // Text still buffered in stderr must reach the file before descriptor 2 is switched back.
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  std::string text;
  std::rewind(file_);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
  std::fclose(file_);
  file_ = nullptr;
  return text;
}

std::vector<std::string> checkReports(const std::string& text) {
  static const std::string kHead = "tessel: check failed: ";
  std::vector<std::string> reports;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, kHead.size(), kHead) == 0) reports.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return reports;
}

}  // namespace testsupport

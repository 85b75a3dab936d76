// Catching what the code under test writes to standard error, and its failed-check reports.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/check.h"

namespace testsupport {

// Standard error (file descriptor 2) redirected into a temporary file for the object's life, so
// writes of a loaded module are caught too. Take() ends the capture and gives the text.
class stderrCapture {
 public:
  stderrCapture();
  ~stderrCapture();
  stderrCapture(const stderrCapture&) = delete;
  stderrCapture& operator=(const stderrCapture&) = delete;
  std::string Take();

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

// The "tessel: check failed: ..." lines of text, each without its newline.
std::vector<std::string> checkReports(const std::string& text);

// Runs fn with standard error caught; gives the check reports, and writes every other line on
// to standard error so that nothing else is lost.
template <class F>
std::vector<std::string> reportsOf(F&& fn) {
  stderrCapture capture;
  std::forward<F>(fn)();
  const std::string text = capture.Take();
  std::vector<std::string> reports = checkReports(text);
  std::string rest;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(at, 22, "tessel: check failed: ") != 0) rest.append(text, at, end - at);
    at = end;
  }
  if (!rest.empty()) std::fputs(rest.c_str(), stderr);
  return reports;
}

// Runs host misuse that a checking build reports: in checking builds true when fn wrote at least
// one report, in release builds true when it wrote none (they stay silent).
template <class F>
bool reportedAsMisuse(F&& fn) {
  const std::vector<std::string> reports = reportsOf(std::forward<F>(fn));
  return tessel::kCheckingBuild ? !reports.empty() : reports.empty();
}

}  // namespace testsupport

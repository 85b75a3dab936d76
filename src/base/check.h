// Checks at the host boundary: host misuse and broken invariants. A failed TESSEL_CHECK returns
// the call's failure result; checking builds also report every failed check on standard error.
#pragma once

#include <string_view>

// Checking builds are those made with the QUILLON_CHECKS option (which defines TESSEL_CHECKING)
// and those without NDEBUG. Release builds stay silent: the module writes to standard error
// only for panics, rejected program lists and termination errors.
#if defined(TESSEL_CHECKING) || !defined(NDEBUG)
#define TESSEL_CHECKS_ON 1
#else
#define TESSEL_CHECKS_ON 0
#endif

namespace tessel {

inline constexpr bool kCheckingBuild = TESSEL_CHECKS_ON != 0;

// Writes "tessel: check failed: <what> (<file>:<line>)\n" to standard error in one write; what
// is cut to fit a fixed buffer. No lock and no allocation, so the audio thread may report too.
void ReportFailedCheck(std::string_view what, const char* file, int line) noexcept;

}  // namespace tessel

#if TESSEL_CHECKS_ON
#define TESSEL_REPORT(what) ::tessel::ReportFailedCheck((what), __FILE_NAME__, __LINE__)
#else
#define TESSEL_REPORT(what) ((void)0)
#endif

#define TESSEL_CHECK(cond, result) \
  do {                             \
    if (!(cond)) {                 \
      TESSEL_REPORT(#cond);        \
      return result;               \
    }                              \
  } while (0)

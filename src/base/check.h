// Checks at the host boundary: host misuse and broken invariants. A failed TESSEL_CHECK returns
// the call's failure result; checking builds also report every failed check on standard error.
#pragma once

#include <string_view>

#include "base/error.h"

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
// Reports an error that a plug-in's code gave a host call, as "<call>: <error text>", the same
// way; nothing for no error. UI thread only: the text is built on the heap.
void ReportError(std::string_view call, const Error& err, const char* file, int line);

// The host's UI thread: the plug view records the thread that first creates a view, and from then
// on the entry points tagged [UI thread] (the view, the editor, the native and panel windows)
// check that they run on it. Before one is recorded every thread passes.
void RecordUIThread() noexcept;
bool OnUIThread() noexcept;
// Reports "<entry> called off the UI thread" like a failed check.
void ReportOffUIThread(const char* entry, const char* file, int line) noexcept;

}  // namespace tessel

// TESSEL_CHECK_UI_THREAD(entry): in checking builds, reports a call of entry (a name, such as
// __func__) from a thread other than the UI thread; the call goes on. Nothing in release builds.
#if TESSEL_CHECKS_ON
#define TESSEL_CHECK_UI_THREAD(entry)                                \
  do {                                                               \
    if (!::tessel::OnUIThread()) {                                   \
      ::tessel::ReportOffUIThread((entry), __FILE_NAME__, __LINE__); \
    }                                                                \
  } while (0)
#else
#define TESSEL_CHECK_UI_THREAD(entry) ((void)0)
#endif

#if TESSEL_CHECKS_ON
#define TESSEL_REPORT(what) ::tessel::ReportFailedCheck((what), __FILE_NAME__, __LINE__)
#define TESSEL_REPORT_ERROR(call, err) ::tessel::ReportError((call), (err), __FILE_NAME__, __LINE__)
#else
#define TESSEL_REPORT(what) ((void)0)
#define TESSEL_REPORT_ERROR(call, err) ((void)0)
#endif

#define TESSEL_CHECK(cond, result) \
  do {                             \
    if (!(cond)) {                 \
      TESSEL_REPORT(#cond);        \
      return result;               \
    }                              \
  } while (0)

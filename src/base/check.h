// Fail-soft checks at the host boundary: a failed condition returns the call's failure result.
#pragma once

#include <cstdio>

// Debug builds name the failed condition on stderr; release builds only return, since the module
// writes to stderr solely for panics, rejected program lists and termination errors.
#ifndef NDEBUG
#define TESSEL_CHECK(cond, result)                                                   \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      std::fprintf(stderr, "tessel: check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      return result;                                                                 \
    }                                                                                \
  } while (0)
#else
#define TESSEL_CHECK(cond, result) \
  do {                             \
    if (!(cond)) return result;    \
  } while (0)
#endif

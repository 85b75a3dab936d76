// Counting heap operations and locks, for the tests and benchmarks of allocation-free paths. A
// program that links the object library test_alloc_counter gets, in plain builds, interposers of
// the malloc family and of the pthread mutex and reader-writer locks (exported: link it with
// -rdynamic so that a dlopen'ed module binds to them too), and, except under ThreadSanitizer
// (whose runtime owns them), replaced global operator new and delete. The sanitizer builds'
// runtimes own malloc and the locks, so there only operator new is counted.
#pragma once

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define TESTSUPPORT_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define TESTSUPPORT_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTSUPPORT_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define TESTSUPPORT_TSAN 1
#endif
#endif

namespace testsupport {

#if defined(TESTSUPPORT_TSAN)
inline constexpr bool kCountsNew = false;
#else
inline constexpr bool kCountsNew = true;
#endif
#if defined(TESTSUPPORT_ASAN) || defined(TESTSUPPORT_TSAN)
inline constexpr bool kCountsMalloc = false;
#else
inline constexpr bool kCountsMalloc = true;
#endif

// Counts what the calling thread allocates, frees and locks while it lives (a loaded module's
// audio thread, say): allocations() takes every heap operation, frees among them.
class counted {
 public:
  counted();
  ~counted();
  counted(const counted&) = delete;
  counted& operator=(const counted&) = delete;
  int64_t allocations() const;
  int64_t locks() const;

 private:
  int64_t allocations_;
  int64_t locks_;
};

struct AllocationCounts {
  uint64_t Allocations = 0;  // operator new, malloc, calloc, realloc and the aligned forms
  uint64_t Frees = 0;        // operator delete and free of a non-null pointer
};

// Counts every thread's allocations and frees, from zero: count with nothing else running.
void StartCountingAllocations();
AllocationCounts StopCountingAllocations();

// The allocations and frees of fn, on any thread.
template <class F>
AllocationCounts CountAllocations(F&& fn) {
  StartCountingAllocations();
  fn();
  return StopCountingAllocations();
}

}  // namespace testsupport

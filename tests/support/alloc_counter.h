// Counting the heap operations and locks of the calling thread, for audio-thread tests of a
// loaded module. Link the object library test_alloc_counter and the executable with -rdynamic
// (so a dlopen'ed module binds to its interposers); plain builds only, as the sanitizers own
// malloc.
#pragma once

#include <cstdint>

namespace testsupport {

// Counts what the calling thread allocates, frees and locks while it lives.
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

}  // namespace testsupport

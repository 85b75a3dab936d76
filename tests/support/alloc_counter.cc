// The allocation and lock interposers behind testsupport::counted. Defined in the executable
// (exported with -rdynamic), they take precedence over libc's for a dlopen'ed module as well:
// every malloc, operator new (which ends in malloc), mutex and reader-writer lock passes through
// them. They count only while the calling thread has counting switched on.
#include "alloc_counter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>

namespace {

thread_local bool tCounting = false;
std::atomic<int64_t> gAllocations{0};
std::atomic<int64_t> gLocks{0};

void countAllocation() {
  if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
void countLock() {
  if (tCounting) gLocks.fetch_add(1, std::memory_order_relaxed);
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

#define EXPORTED __attribute__((visibility("default")))

EXPORTED void* malloc(size_t n) {
  countAllocation();
  return __libc_malloc(n);
}
EXPORTED void free(void* p) {
  if (p) countAllocation();
  __libc_free(p);
}
EXPORTED void* calloc(size_t n, size_t size) {
  countAllocation();
  return __libc_calloc(n, size);
}
EXPORTED void* realloc(void* p, size_t n) {
  countAllocation();
  return __libc_realloc(p, n);
}
EXPORTED void* memalign(size_t alignment, size_t n) {
  countAllocation();
  return __libc_memalign(alignment, n);
}
EXPORTED void* aligned_alloc(size_t alignment, size_t n) {
  countAllocation();
  return __libc_memalign(alignment, n);
}
EXPORTED int posix_memalign(void** out, size_t alignment, size_t n) {
  countAllocation();
  void* p = __libc_memalign(alignment, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}

EXPORTED int pthread_mutex_lock(pthread_mutex_t* m) {
  static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  countLock();
  return real(m);
}
EXPORTED int pthread_mutex_trylock(pthread_mutex_t* m) {
  static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
  countLock();
  return real(m);
}
EXPORTED int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  static auto real = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
  countLock();
  return real(l);
}
EXPORTED int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  static auto real = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
  countLock();
  return real(l);
}

}  // extern "C"

namespace testsupport {

counted::counted() : allocations_(gAllocations.load()), locks_(gLocks.load()) {
  tCounting = true;
}
counted::~counted() {
  tCounting = false;
}
int64_t counted::allocations() const {
  return gAllocations.load() - allocations_;
}
int64_t counted::locks() const {
  return gLocks.load() - locks_;
}

}  // namespace testsupport

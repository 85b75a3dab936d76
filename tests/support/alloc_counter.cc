// The allocation and lock interposers and replaced operator new behind alloc_counter.h. Every
// heap operation is counted once: operator new allocates underneath the interposers.
#include "alloc_counter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// For counted: the calling thread's switch and the running totals.
thread_local bool tCounting = false;
// The switch is per thread but these totals are shared and not reset, so counted works with
// differences. Keep one counted alive at a time, or the objects see each other's operations.
std::atomic<int64_t> gThreadAllocations{0};
std::atomic<int64_t> gLocks{0};
// For CountAllocations: one switch for the whole process.
std::atomic<bool> counting{false};
// Kept apart here, whereas gThreadAllocations adds frees and allocations into one number.
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> frees{0};

// Runs inside malloc, so it must not allocate or lock. The two switches are independent, and one
// operation can count for both. Under ThreadSanitizer nothing calls it, hence maybe_unused.
[[maybe_unused]] void noteAlloc() {
  if (tCounting) gThreadAllocations.fetch_add(1, std::memory_order_relaxed);
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
// Freeing null is no heap operation and is skipped. For counted, a new and its delete make 2;
// CountAllocations reports them as 1 and 1.
[[maybe_unused]] void noteFree(void* p) {
  if (p == nullptr) return;
  if (tCounting) gThreadAllocations.fetch_add(1, std::memory_order_relaxed);
  if (counting.load(std::memory_order_relaxed)) frees.fetch_add(1, std::memory_order_relaxed);
}
[[maybe_unused]] void noteLock() {
  if (tCounting) gLocks.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace testsupport {

// The starting totals are read before the switch goes on, so the results begin at 0.
counted::counted() : allocations_(gThreadAllocations.load()), locks_(gLocks.load()) {
  tCounting = true;
}
// Clears the calling thread's flag, so destroy the object on the thread that made it. The flag is
// a plain bool without depth: ending a nested object also ends the outer one's counting.
counted::~counted() {
  tCounting = false;
}
int64_t counted::allocations() const {
  return gThreadAllocations.load() - allocations_;
}
int64_t counted::locks() const {
  return gLocks.load() - locks_;
}

void StartCountingAllocations() {
  allocations.store(0);
  frees.store(0);
  // Switched on last, so that the resets cannot wipe out operations already counted.
  counting.store(true);
}

AllocationCounts StopCountingAllocations() {
  // Switched off before the totals are read.
  counting.store(false);
  return {allocations.load(), frees.load()};
}

}  // namespace testsupport

#if !defined(TESTSUPPORT_ASAN) && !defined(TESTSUPPORT_TSAN)
// Defined in the executable and exported, these take precedence over libc's for a dlopen'ed
// module as well.
extern "C" {
// glibc's own entry points. Looking malloc up with dlsym instead could recurse, as dlsym may
// allocate.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
// Finds the definition that comes after this object in the search order, which is the real
// function behind a wrapper of the same name.
template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
// Uncounted allocation underneath operator new, so that one new counts once.
void* rawAlloc(std::size_t n) {
  return __libc_malloc(n);
}
void* rawAligned(std::size_t al, std::size_t n) {
  return __libc_memalign(al, n);
}
void rawFree(void* p) {
  __libc_free(p);
}
}  // namespace

#define TESTSUPPORT_EXPORTED __attribute__((visibility("default")))

extern "C" {
TESTSUPPORT_EXPORTED void* malloc(std::size_t n) {
  noteAlloc();
  return __libc_malloc(n);
}
TESTSUPPORT_EXPORTED void* calloc(std::size_t count, std::size_t n) {
  noteAlloc();
  return __libc_calloc(count, n);
}
// Counts as one allocation whatever it does, with no free noted even if the block moves.
TESTSUPPORT_EXPORTED void* realloc(void* p, std::size_t n) {
  noteAlloc();
  return __libc_realloc(p, n);
}
TESTSUPPORT_EXPORTED void* aligned_alloc(std::size_t al, std::size_t n) {
  noteAlloc();
  return __libc_memalign(al, n);
}
TESTSUPPORT_EXPORTED void* memalign(std::size_t al, std::size_t n) {
  noteAlloc();
  return __libc_memalign(al, n);
}
TESTSUPPORT_EXPORTED int posix_memalign(void** out, std::size_t al, std::size_t n) {
  noteAlloc();
  void* p = __libc_memalign(al, n);
  // Failure is reported by the return value, and *out keeps its old value.
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
TESTSUPPORT_EXPORTED void free(void* p) {
  noteFree(p);
  __libc_free(p);
}

TESTSUPPORT_EXPORTED int pthread_mutex_lock(pthread_mutex_t* m) {
  // Looked up on the first call and kept for later ones.
  static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  noteLock();
  return real(m);
}
// An attempt counts even when the mutex is busy.
TESTSUPPORT_EXPORTED int pthread_mutex_trylock(pthread_mutex_t* m) {
  static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
  noteLock();
  return real(m);
}
TESTSUPPORT_EXPORTED int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  static auto real = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
  noteLock();
  return real(l);
}
TESTSUPPORT_EXPORTED int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  static auto real = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
  noteLock();
  return real(l);
}
}  // extern "C"
#else
namespace {
// Goes through the sanitizer runtime's malloc, which leaves its own tracking of the block intact.
void* rawAlloc(std::size_t n) {
  return std::malloc(n);
}
void* rawAligned(std::size_t al, std::size_t n) {
  void* p = nullptr;
  // posix_memalign returns an error code, turned here into the null that the callers test for.
  return posix_memalign(&p, al, n) == 0 ? p : nullptr;
}
void rawFree(void* p) {
  std::free(p);
}
}  // namespace
#endif

#if !defined(TESTSUPPORT_TSAN)
namespace {

void* allocOrThrow(std::size_t n) {
  noteAlloc();
  // malloc(0) may return null, which would look like a failure, so zero bytes are requested as 1.
  if (void* p = rawAlloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* alignedOrThrow(std::size_t n, std::align_val_t al) {
  noteAlloc();
  // posix_memalign requires at least pointer alignment: a request for 4 becomes 8 on a 64-bit
  // target.
  const std::size_t alignment = std::max(sizeof(void*), static_cast<std::size_t>(al));
  if (void* p = rawAligned(alignment, n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

// Serves every replaced delete, aligned or not, because free also accepts blocks from the aligned
// allocators. The size and alignment arguments are therefore ignored.
void release(void* p) noexcept {
  noteFree(p);
  rawFree(p);
}

}  // namespace

// noinline keeps GCC from pairing a new with its delete and dropping both.
[[gnu::noinline]] void* operator new(std::size_t n) {
  return allocOrThrow(n);
}
[[gnu::noinline]] void* operator new[](std::size_t n) {
  return allocOrThrow(n);
}
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  noteAlloc();
  // Returns null on failure instead of throwing, so it cannot share allocOrThrow.
  return rawAlloc(n == 0 ? 1 : n);
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  noteAlloc();
  return rawAlloc(n == 0 ? 1 : n);
}
// The nothrow aligned forms are not replaced; the standard library's defaults call these, so they
// are counted as well.
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t al) {
  return alignedOrThrow(n, al);
}
[[gnu::noinline]] void* operator new[](std::size_t n, std::align_val_t al) {
  return alignedOrThrow(n, al);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  release(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
  release(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept {
  release(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept {
  release(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
#endif

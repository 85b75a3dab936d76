// A scope that gives floating-point code the environment its results are defined in.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

namespace tessel::dsp {

// Hosts may run their audio threads with flush-to-zero, denormals-are-zero or another rounding
// mode. For its lifetime the guard sets round-to-nearest, gradual underflow and all exceptions
// masked, for SSE (MXCSR) and x87 alike, and then puts the caller's settings, including its
// sticky exception flags, back. It makes no system call and may be used on the audio thread.
class FloatEnvironmentGuard {
 public:
  // All exceptions masked, round to nearest, no flush-to-zero, no denormals-are-zero.
  static constexpr uint32_t kMxcsr = 0x1F80;
  // All exceptions masked, 64-bit significand, round to nearest.
  static constexpr uint16_t kX87ControlWord = 0x037F;

  FloatEnvironmentGuard() : mxcsr_(_mm_getcsr()), x87_(ReadX87ControlWord()) {
    _mm_setcsr(kMxcsr);
    if (x87_ != kX87ControlWord) WriteX87ControlWord(kX87ControlWord);
  }
  ~FloatEnvironmentGuard() {
    if (x87_ != kX87ControlWord) WriteX87ControlWord(x87_);
    _mm_setcsr(mxcsr_);
  }
  FloatEnvironmentGuard(const FloatEnvironmentGuard&) = delete;
  FloatEnvironmentGuard& operator=(const FloatEnvironmentGuard&) = delete;

  static uint16_t ReadX87ControlWord() {
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
  }
  static void WriteX87ControlWord(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

 private:
  uint32_t mxcsr_;
  uint16_t x87_;
};

}  // namespace tessel::dsp

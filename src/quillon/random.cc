// The noise generators: seeding, the uniform, triangular and two Gaussian draws.
#include "quillon/random.h"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <random>

namespace quillon {
namespace {

using tessel::dsp::dither::DitherType;

// Each step is x * kMultiplier + 1 in uint32_t: the wrap at 2^32 is part of the recurrence, so a
// wider type would change the sequence.
constexpr uint32_t kMultiplier = 134775813;  // 0x08088405
// Two steps at once: x2 = x0 * a^2 + (a + 1).
constexpr uint32_t kMultiplier2 = 3563399193;      // 0xD4652819
constexpr uint32_t kIncrement2 = 134775814;        // 0x08088406
constexpr double kScale = 2.3283064365386963e-10;  // 2^-32

// A call interrupted by a signal is retried; any other failure or a short read falls back to
// random_device, two draws forming the high and low halves.
uint64_t entropy64() {
  uint64_t v = 0;
  for (;;) {
    const ssize_t n = getrandom(&v, sizeof v, 0);
    if (n == static_cast<ssize_t>(sizeof v)) return v;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) | device();
}

}  // namespace

// fast_ keeps 31 random bits and so starts below 2^31; system_ gets a full 32.
legacyRandom::legacyRandom()
    : fast_(static_cast<uint32_t>(entropy64() >> 33)),
      system_(static_cast<uint32_t>(entropy64() >> 32)) {}

// Steps before reading, giving [0, 2), or [-1, 1) when centred: state 0 becomes 1 and yields
// 2^-31, or 2^-31 - 1.
double legacyRandom::fastUniform(bool centred) {
  fast_ = fast_ * kMultiplier + 1;
  double u = 2 * (kScale * static_cast<double>(fast_));
  if (centred) u = u - 1;
  return u;
}

// The difference of two consecutive uniforms in [0, 1), hence within (-1, 1) without any centring.
// It moves system_ by two steps and leaves fast_ alone.
double legacyRandom::triangular() {
  const uint32_t x1 = system_ * kMultiplier + 1;
  const uint32_t x2 = system_ * kMultiplier2 + kIncrement2;
  system_ = x2;
  return kScale * static_cast<double>(x1) - kScale * static_cast<double>(x2);
}

legacyRandom::polarPair legacyRandom::polar(bool centred, bool single) {
  for (;;) {
    double x = fastUniform(centred);
    const double y = fastUniform(centred);
    if (single) x = static_cast<float>(x);
    double s = y * y + x * x;
    if (single) s = static_cast<float>(s);
    // Tested after the rounding, so an s that rounds up to 1 is redrawn. s > 0 allows the division
    // by s, s < 1 keeps its logarithm negative. Rejections make the number of fast_ steps per draw
    // vary.
    if (s > 0 && s < 1) return {x, s};
  }
}

double legacyRandom::fastGaussian(float x, float s) {
  const uint32_t bits = std::bit_cast<uint32_t>(s);
  const double m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
  // One below the true exponent; the cubic makes up for it. For s = 0.5, m = 1 and e = -2, the
  // cubic adds about 2.211, and log2s comes to -1.
  const int e = static_cast<int>(bits >> 23) - 128;
  const float log2s = static_cast<float>(
      -1.2112629413604736 +
      (e + ((0.1636597067117691 * m - 1.0966107845306396) * m + 3.144214391708374) * m));
  const float t = static_cast<float>(log2s * -0.043321698904037476 / static_cast<double>(s));
  // For the four values of s just below 1 the cubic puts log2(s) at or above 0; the exact
  // formula tends to 0 there, whereas the root estimate below would explode.
  if (!(t > 0)) return 0;
  // Halving the exponent bits gives a first root, which one Newton step refines: t = 2 gives g =
  // 1.5, then r = 1.4167.
  const double g =
      std::bit_cast<float>(((std::bit_cast<uint32_t>(t) - 0x00800000u) >> 1) + 0x20000000u);
  const double r = (t / g + g) * 0.5;
  return static_cast<float>(static_cast<double>(x) * r);
}

double legacyRandom::gaussian(bool centred) {
  const polarPair p = polar(centred, false);
  return std::sqrt(-0.0625 * std::log(p.s) / p.s) * p.x;
}

double legacyRandom::fastGaussianDraw(bool centred) {
  const polarPair p = polar(centred, true);
  return fastGaussian(static_cast<float>(p.x), static_cast<float>(p.s));
}

double legacyRandom::sample(DitherType type, bool centred) {
  switch (type) {
    case DitherType::Rectangular:
      return fastUniform(centred);
    case DitherType::Triangular:
      return triangular();
    case DitherType::Gaussian:
      return gaussian(centred);
    case DitherType::FastGaussian:
      return fastGaussianDraw(centred);
    case DitherType::None:
      break;
  }
  return 0;
}

void legacyRandom::fill(DitherType type, bool centred, double* out, std::size_t count) {
  // One loop per type, so the type is decided once per block.
  switch (type) {
    case DitherType::Rectangular:
      for (std::size_t i = 0; i < count; ++i) out[i] = fastUniform(centred);
      return;
    case DitherType::Triangular: {
      uint32_t state = system_;
      for (std::size_t i = 0; i < count; ++i) {
        const uint32_t x1 = state * kMultiplier + 1;
        state = state * kMultiplier2 + kIncrement2;
        out[i] = kScale * static_cast<double>(x1) - kScale * static_cast<double>(state);
      }
      // Without this store the next block would repeat the same noise.
      system_ = state;
      return;
    }
    case DitherType::Gaussian:
      for (std::size_t i = 0; i < count; ++i) out[i] = gaussian(centred);
      return;
    case DitherType::FastGaussian:
      for (std::size_t i = 0; i < count; ++i) out[i] = fastGaussianDraw(centred);
      return;
    case DitherType::None:
      break;
  }
  // Zeros must be written, since the quantizer reuses its noise buffer and would otherwise read
  // earlier draws.
  for (std::size_t i = 0; i < count; ++i) out[i] = 0;
}

}  // namespace quillon

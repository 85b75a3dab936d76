// The shaped requantisation noise: its averaged spectrum follows the error-feedback filter of every
// coefficient set and of the shelf editions.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "dsp/dither.h"
#include "dsp/fpenv.h"
#include "quillon/quantizer.h"
#include "quillon/shelf.h"

namespace quillon {
namespace {

using tessel::dsp::dither::DitherType;
using cplx = std::complex<double>;

constexpr std::size_t kSegment = 1024;
constexpr std::size_t kSegments = 256;  // per channel
constexpr double kRate = 48000;

void fft(std::vector<cplx>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const cplx step = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      cplx w = 1;
      for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
        const cplx u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// The averaged, Blackman-Harris windowed periodogram of (output - input) in quantisation steps,
// scaled so that white noise of variance v reads v in every bin. The signal is a quiet sine on
// both channels at 16 bits with triangular dither of one step.
std::vector<double> noiseSpectrum(int edition, int shape, double frequency) {
  quantizer q(static_cast<editionKind>(edition));
  legacyRandom random;
  random.SetStateForTest(12345, 67890);
  const quantizerSettings s{16, shape, false, DitherType::Triangular, 1, frequency};

  std::vector<double> window(kSegment);
  double windowPower = 0;
  for (std::size_t n = 0; n < kSegment; ++n) {
    const double p = 2 * M_PI * static_cast<double>(n) / kSegment;
    window[n] =
        0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    windowPower += window[n] * window[n];
  }

  std::vector<double> power(kSegment / 2 + 1, 0.0);
  std::vector<float> in[2], out[2];
  std::vector<cplx> bins(kSegment);
  for (int c = 0; c < 2; ++c) {
    in[c].resize(kSegment);
    out[c].resize(kSegment);
  }
  std::size_t t = 0;
  for (std::size_t segment = 0; segment < kSegments; ++segment) {
    for (std::size_t n = 0; n < kSegment; ++n, ++t) {
      const double phase = 2 * M_PI * static_cast<double>(t) / kRate;
      in[0][n] = static_cast<float>(20 / 32767.5 * std::sin(1000 * phase));
      in[1][n] = static_cast<float>(12 / 32767.5 * std::sin(3100 * phase + 1));
    }
    {
      tessel::dsp::FloatEnvironmentGuard guard;
      for (std::size_t at = 0; at < kSegment; at += 512) {
        q.prepare(kRate, s);
        q.process(random, {&in[0][at], &out[0][at], 512}, {&in[1][at], &out[1][at], 512});
      }
    }
    for (int c = 0; c < 2; ++c) {
      double mean = 0;
      std::vector<double> d(kSegment);
      for (std::size_t n = 0; n < kSegment; ++n) {
        d[n] = (static_cast<double>(out[c][n]) - in[c][n]) * q.multiplier();
        mean += d[n];
      }
      mean /= kSegment;
      for (std::size_t n = 0; n < kSegment; ++n) bins[n] = (d[n] - mean) * window[n];
      fft(bins);
      for (std::size_t k = 0; k <= kSegment / 2; ++k) power[k] += std::norm(bins[k]);
    }
  }
  for (double& p : power) p /= windowPower * 2 * kSegments;
  return power;
}

// Checks the measured spectrum against variance * |H|^2 bin by bin, wherever the expected level is
// within 40 dB of its peak (deeper notches drown in the window's leakage).
void expectShape(const std::vector<double>& measured, const std::function<cplx(double)>& h) {
  // Triangular dither of one step plus the rounding it decorrelates.
  constexpr double variance = 1.0 / 6 + 1.0 / 12;
  std::vector<double> expected(measured.size());
  double peak = 0;
  for (std::size_t k = 1; k < measured.size() - 1; ++k) {
    expected[k] = variance * std::norm(h(M_PI * static_cast<double>(k) / (kSegment / 2)));
    peak = std::max(peak, expected[k]);
  }
  double worst = 0;
  std::size_t worstBin = 0, compared = 0;
  for (std::size_t k = 1; k < measured.size() - 1; ++k) {
    if (expected[k] < peak * 1e-4) continue;
    ++compared;
    const double deviation = std::fabs(10 * std::log10(measured[k] / expected[k]));
    if (deviation > worst) {
      worst = deviation;
      worstBin = k;
    }
  }
  EXPECT_GT(compared, measured.size() / 2);
  EXPECT_LT(worst, 2.5) << "at " << static_cast<double>(worstBin) * kRate / kSegment << " Hz";
}

TEST(NoiseShaping, EveryCoefficientSet) {
  for (int shape = 0; shape < tessel::dsp::dither::kPresetCount; ++shape) {
    SCOPED_TRACE(testing::Message()
                 << "set " << shape << " " << tessel::dsp::dither::PresetName(shape));
    const std::vector<double> c = tessel::dsp::dither::Coefficients(shape);
    expectShape(noiseSpectrum(2, shape, 0), [&](double w) {
      cplx feedback = 0;
      for (std::size_t k = 0; k < c.size(); ++k) {
        feedback += c[k] * std::polar(1.0, -w * static_cast<double>(k + 1));
      }
      return 1.0 - feedback;
    });
  }
}

// The shelf editions feed the previous error through the shelf S: the noise follows 1 - z^-1 S(z).
TEST(NoiseShaping, ShelfEditions) {
  for (int edition = 0; edition <= 1; ++edition) {
    for (double frequency : {14000.0, 4000.0, 500.0, 0.0}) {
      SCOPED_TRACE(testing::Message() << "edition " << edition << ", " << frequency << " Hz");
      const tessel::dsp::biquad::Coefficients s =
          legacyShelf(static_cast<editionKind>(edition), frequency, kRate);
      expectShape(noiseSpectrum(edition, 0, frequency), [&](double w) {
        const cplx z1 = std::polar(1.0, -w);
        const cplx shelf = (s.B0 + s.B1 * z1 + s.B2 * z1 * z1) / (1.0 + s.A1 * z1 + s.A2 * z1 * z1);
        return 1.0 - z1 * shelf;
      });
    }
  }
}

}  // namespace
}  // namespace quillon

// Welch's method over FFTW real transforms.
#include "spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "words.h"

namespace quillon::render {

namespace {

// FFTW's planner is not thread-safe; transforms with their own plans are.
std::mutex& plannerMutex() {
  // One mutex for the whole process, created on first use; both the constructor and the destructor
  // below take it.
  static std::mutex m;
  return m;
}

}  // namespace

// Averages the power of the bins and only then takes the logarithm, so a loud bin outweighs quiet
// ones. The DC bin is never used, and silence or an empty density reads -400.
double Spectrum::BandDb(double f1, double f2) const {
  if (psd.empty()) return -400;
  const double hz = BinHz();
  const int last = static_cast<int>(psd.size()) - 1;
  int k1 = std::clamp(static_cast<int>(std::ceil(f1 / hz)), 1, last);
  int k2 = std::clamp(static_cast<int>(std::floor(f2 / hz)), 1, last);
  // A band narrower than a bin can fall between two of them. With 48000 Hz and 16384 samples, 1000
  // to 1001 Hz spans bins 341.33 to 341.67, so k1 = 342 and k2 = 341; the middle, 341.50, rounds
  // to bin 342.
  if (k2 < k1) k1 = k2 = std::clamp(static_cast<int>(std::lround((f1 + f2) / 2 / hz)), 1, last);
  double sum = 0;
  for (int k = k1; k <= k2; ++k) sum += psd[static_cast<size_t>(k)];
  const double mean = sum / (k2 - k1 + 1);
  return mean > 0 ? 10 * std::log10(mean) : -400;
}

double Itu468Db(double f) {
  const double f2 = f * f, f3 = f2 * f, f4 = f2 * f2, f5 = f4 * f, f6 = f3 * f3;
  const double h1 =
      -4.737338981378384e-24 * f6 + 2.043828333606125e-15 * f4 - 1.363894795463638e-07 * f2 + 1;
  const double h2 =
      1.306612257412824e-19 * f5 - 2.118150887518656e-11 * f3 + 5.559488023498642e-04 * f;
  const double r = 1.246332637532143e-4 * f / std::sqrt(h1 * h1 + h2 * h2);
  // At 1 kHz r is about 0.1225, or -18.24 dB, which the offset brings to about 0 dB. At f = 0 the
  // logarithm is minus infinity, so callers start above DC.
  return 18.2 + 20 * std::log10(r);
}

double Weighted468Dbfs(const Spectrum& s) {
  double power = 0;
  for (size_t k = 1; k < s.psd.size(); ++k) {
    power += s.psd[k] * std::pow(10.0, Itu468Db(static_cast<double>(k) * s.BinHz()) / 10);
  }
  // Density times bin width turns the sum into a mean square.
  power *= s.BinHz();
  // A full-scale sine has a mean square of 1/2: that is 0 dBFS.
  return power > 0 ? 10 * std::log10(2 * power) : -400;
}

int SegmentSizeFor(double rate) {
  // Doubles until a bin is at most 5 Hz wide: 48000 Hz stops at 16384, the first power of two not
  // below 9600, for bins of 2.93 Hz.
  int n = 1024;
  while (n < rate / 5 && n < (1 << 20)) n *= 2;
  return n;
}

double FlatRectangularDb(int bits, double rate) {
  const double step = 1.0 / static_cast<double>(Grid(bits).multiplier);
  // For 16 bits at 48000 Hz this gives about -141.9 dB.
  return 10 * std::log10(step * step / 6 / (rate / 2));
}

WelchAccumulator::WelchAccumulator(int channels, int size, double rate)
    : size_(size), rate_(rate), channels_(static_cast<size_t>(channels)) {
  for (auto& c : channels_) c.samples.assign(static_cast<size_t>(size), 0.0);
  window_.resize(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) {
    // Dividing by size rather than size - 1 makes the window periodic, so half-overlapped copies
    // add up to a constant.
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / size);
    window_[static_cast<size_t>(i)] = w;
    windowPower_ += w * w;
  }
  sum_.assign(static_cast<size_t>(size / 2 + 1), 0.0);
  std::lock_guard<std::mutex> lock(plannerMutex());
  in_ = fftw_alloc_real(static_cast<size_t>(size));
  auto* out = fftw_alloc_complex(static_cast<size_t>(size / 2 + 1));
  out_ = out;
  // The plan is bound to in_ and out_, which every channel shares, so one accumulator must not be
  // fed from two threads at once.
  plan_ = fftw_plan_dft_r2c_1d(size, in_, out, FFTW_ESTIMATE);
}

WelchAccumulator::~WelchAccumulator() {
  std::lock_guard<std::mutex> lock(plannerMutex());
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(in_);
  fftw_free(out_);
}

// Blocks may have any length, since fill carries over between calls; samples that never complete a
// segment are left out of the result.
void WelchAccumulator::Add(int channel, const float* output, const float* input, int64_t frames) {
  channelBuffer& c = channels_[static_cast<size_t>(channel)];
  for (int64_t i = 0; i < frames; ++i) {
    c.samples[static_cast<size_t>(c.fill++)] =
        static_cast<double>(output[i]) - static_cast<double>(input[i]);
    if (c.fill == size_) segment(c);
  }
}

void WelchAccumulator::segment(channelBuffer& c) {
  double mean = 0;
  for (double v : c.samples) mean += v;
  mean /= size_;
  for (int i = 0; i < size_; ++i) {
    in_[i] = (c.samples[static_cast<size_t>(i)] - mean) * window_[static_cast<size_t>(i)];
  }
  fftw_execute(static_cast<fftw_plan>(plan_));
  const auto* out = static_cast<const fftw_complex*>(out_);
  for (int k = 0; k <= size_ / 2; ++k) {
    sum_[static_cast<size_t>(k)] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
  }
  ++segments_;
  // Half overlap: the second half becomes the next segment's first.
  const int half = size_ / 2;
  // Only size_ / 2 new samples are needed before the next transform.
  std::copy(c.samples.begin() + half, c.samples.end(), c.samples.begin());
  c.fill = size_ - half;
}

Spectrum WelchAccumulator::Result() const {
  Spectrum s;
  s.rate = rate_;
  s.size = size_;
  s.segments = segments_;
  s.psd.assign(sum_.size(), 0.0);
  // With no complete segment the density stays all zeros, avoiding a division by zero.
  if (segments_ == 0) return s;
  // One-sided: every bin but DC and Nyquist carries the power of its negative twin.
  const double scale = 1.0 / (static_cast<double>(segments_) * rate_ * windowPower_);
  for (size_t k = 0; k < sum_.size(); ++k) {
    const bool edge = k == 0 || k == sum_.size() - 1;
    s.psd[k] = sum_[k] * scale * (edge ? 1 : 2);
  }
  return s;
}

}  // namespace quillon::render

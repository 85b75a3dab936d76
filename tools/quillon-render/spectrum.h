// Welch-averaged power spectral density of the added noise (output minus input), with FFTW.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quillon::render {

// A finished one-sided density in full-scale² per Hz, bin k at k · rate / size.
struct Spectrum {
  double rate = 0;
  int size = 0;             // the segment length
  int64_t segments = 0;     // segments averaged, over every channel
  std::vector<double> psd;  // size / 2 + 1 bins

  double BinHz() const { return rate / size; }
  // The mean density of the bins from f1 to f2 Hz (at least the bin nearest their middle),
  // in dB re full-scale² per Hz: the plot's curve is this over each pixel column's band.
  double BandDb(double f1, double f2) const;
};

// The added noise's level in dBFS (a full-scale sine reads 0 dBFS) weighted by ITU-R 468, the
// curve made for measuring noise: +12.2 dB at 6.3 kHz, 0 dB at 1 kHz. -400 for no noise.
double Weighted468Dbfs(const Spectrum& s);

// The ITU-R 468 weighting's gain at f Hz, in dB.
double Itu468Db(double f);

// The segment length for a sample rate: a power of two giving bins of about 5 Hz.
int SegmentSizeFor(double rate);

// The flat density of requantisation with rectangular dither of one step peak to peak and no
// shaping (rounding error and dither each Δ²/12, Δ = 1 / multiplier), in dB re full-scale²/Hz.
double FlatRectangularDb(int bits, double rate);

// Accumulates segments of `size` samples with half overlap and a Hann window, each channel on
// its own; each segment's mean is removed first (the non-centred dither types add an offset).
class WelchAccumulator {
 public:
  WelchAccumulator(int channels, int size, double rate);
  ~WelchAccumulator();
  WelchAccumulator(const WelchAccumulator&) = delete;
  WelchAccumulator& operator=(const WelchAccumulator&) = delete;

  // The noise of `frames` samples of one channel: output[i] - input[i].
  void Add(int channel, const float* output, const float* input, int64_t frames);
  Spectrum Result() const;

 private:
  struct channelBuffer {
    std::vector<double> samples;
    int fill = 0;
  };
  void segment(channelBuffer& c);

  int size_;
  double rate_;
  std::vector<channelBuffer> channels_;
  std::vector<double> window_;
  double windowPower_ = 0;
  std::vector<double> sum_;
  int64_t segments_ = 0;
  double* in_ = nullptr;
  void* out_ = nullptr;
  void* plan_ = nullptr;
};

}  // namespace quillon::render

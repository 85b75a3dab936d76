// Long renders through every edition and noise shaper: the output stays finite and on the level
// grid, and a burst of NaN and infinite input samples does not freeze the channel afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/process.h"
#include "quillon/processor.h"

namespace quillon {
namespace {

constexpr double kRate = 48000;
constexpr size_t kSeconds = 10;
constexpr size_t kLength = static_cast<size_t>(kRate) * kSeconds;
constexpr size_t kBlock = 512;
// The burst sits in the middle of the render; its effect is measured from kSettle samples after
// it (the shapers' memories are at most 12 samples long, the shelf's decays within a few).
constexpr size_t kBurstStart = kLength / 2;
constexpr size_t kBurstLength = 96;
constexpr size_t kSettle = 480;

struct Config {
  int edition;
  int shape;
};

std::string name(const Config& c) {
  return "edition " + std::to_string(c.edition) + " shape " + std::to_string(c.shape);
}

std::vector<Config> configs() {
  std::vector<Config> all = {{0, 0}, {1, 0}};
  for (int s = 0; s < 16; ++s) all.push_back({2, s});
  return all;
}

// Full-scale sines, one frequency per channel.
std::vector<std::vector<float>> input(bool burst) {
  std::vector<std::vector<float>> in(2, std::vector<float>(kLength));
  const double freq[2] = {997, 1499};
  for (int c = 0; c < 2; ++c) {
    for (size_t i = 0; i < kLength; ++i) {
      in[c][i] = static_cast<float>(std::sin(6.283185307179586 * freq[c] * i / kRate));
    }
  }
  if (burst) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int c = 0; c < 2; ++c) {
      for (size_t i = 0; i < kBurstLength; ++i) in[c][kBurstStart + i] = bad[(i + c) % 3];
    }
  }
  return in;
}

struct Render {
  std::vector<std::vector<float>> out;
  float multiplier = 0;
  float inverse = 0;
};

// Renders the input in blocks through a processor at its defaults (16 bits, limit on, triangular
// dither of one step) with the given shape.
Render render(const Config& config, std::vector<std::vector<float>> in) {
  auto p = std::make_unique<processor>(static_cast<editionKind>(config.edition));
  EXPECT_FALSE(p->Initialize(kRate, kBlock));
  if (config.edition == 2) p->Control(kShapeID).SetPlain(config.shape);
  Render r;
  r.out.assign(2, std::vector<float>(kLength));
  tessel::process::Context ctx(kBlock, 16, p->GetParameters());
  ctx.Input.Reserve(2);
  ctx.Output.Reserve(2);
  for (size_t offset = 0; offset < kLength; offset += kBlock) {
    const size_t n = std::min(kBlock, kLength - offset);
    ctx.Input.Clear();
    ctx.Output.Clear();
    for (int c = 0; c < 2; ++c) {
      ctx.Input.Append(std::span<float>(in[c]).subspan(offset, n));
      ctx.Output.Append(std::span<float>(r.out[c]).subspan(offset, n));
    }
    p->ProcessAudio(ctx);
  }
  r.multiplier = p->QuantizerForTest().multiplier();
  r.inverse = p->QuantizerForTest().inverse();
  return r;
}

// The first sample of [from, to) that is not finite or not a 16-bit level (word + 0.5) / multiplier
// with the word inside the limited range; `to` when there is none.
size_t offGrid(const Render& r, int c, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const float v = r.out[c][i];
    if (!std::isfinite(v)) return i;
    const double word = std::nearbyint(double(v) * r.multiplier - 0.5);
    if (word < -32768 || word > 32767) return i;
    if (static_cast<float>((word + 0.5) * double(r.inverse)) != v) return i;
  }
  return to;
}

struct ErrorStats {
  double mean = 0;
  double rms = 0;
};

ErrorStats errorStats(const Render& r, const std::vector<std::vector<float>>& in, int c,
                      size_t from, size_t to) {
  ErrorStats s;
  for (size_t i = from; i < to; ++i) {
    const double e = double(r.out[c][i]) - double(in[c][i]);
    s.mean += e;
    s.rms += e * e;
  }
  s.mean /= double(to - from);
  s.rms = std::sqrt(s.rms / double(to - from));
  return s;
}

TEST(LongRun, FullScaleSineStaysFiniteAndOnTheGrid) {
  const std::vector<std::vector<float>> in = input(false);
  for (const Config& config : configs()) {
    Render r = render(config, in);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(offGrid(r, c, 0, kLength), kLength) << name(config) << " channel " << c;
    }
  }
}

// With the burst, the error memories take 0 in place of every non-finite error, so once the
// input is finite again the output tracks it as before. The feedback is recursive, so samples
// after the burst need not equal the clean run's; their error against the input must have the
// clean run's statistics, where an error memory holding NaN would have frozen the output.
TEST(LongRun, BurstOfNonFiniteInputDoesNotFreezeTheOutput) {
  const std::vector<std::vector<float>> clean = input(false);
  const std::vector<std::vector<float>> dirty = input(true);
  const size_t from = kBurstStart + kBurstLength + kSettle;
  for (const Config& config : configs()) {
    SCOPED_TRACE(name(config));
    Render a = render(config, clean);
    Render b = render(config, dirty);
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(offGrid(b, c, 0, kLength), kLength);
      ErrorStats want = errorStats(a, clean, c, from, kLength);
      ErrorStats got = errorStats(b, dirty, c, from, kLength);
      EXPECT_NEAR(got.rms, want.rms, 0.1 * want.rms);
      EXPECT_NEAR(got.mean, want.mean, 0.1 * want.rms);
      // Right after the burst too: the first post-burst stretch follows the input closely.
      ErrorStats early = errorStats(b, dirty, c, kBurstStart + kBurstLength + 64, from);
      EXPECT_LT(early.rms, 2 * want.rms + 1e-4);
    }
  }
}

}  // namespace
}  // namespace quillon

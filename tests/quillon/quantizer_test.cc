// The quantizer: prepare, the defined sample step and its edge cases, what clears the error
// memories, the block path against the one-sample definition, the floating-point environment,
// and long runs with bad samples.
#include "quillon/quantizer.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dsp/fpenv.h"
#include "quillon/shelf.h"

namespace quillon {
namespace {

using tessel::dsp::dither::DitherType;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

quantizerSettings settingsOf(int bits, bool limit, DitherType type = DitherType::None,
                             double amplitude = 1, int shape = 0, double frequency = 0) {
  quantizerSettings s;
  s.bits = bits;
  s.shape = shape;
  s.limit = limit;
  s.distribution = type;
  s.amplitude = amplitude;
  s.frequency = frequency;
  return s;
}

// The processor's channel loop: channel 0's samples first, one draw and one sample() each.
void referenceBlock(quantizer& q, legacyRandom& random, const channelIO& c0, const channelIO& c1) {
  const channelIO io[2] = {c0, c1};
  for (int c = 0; c < 2; ++c) {
    if (io[c].input == nullptr || io[c].output == nullptr) continue;
    for (std::size_t i = 0; i < io[c].count; ++i) {
      const double noise =
          random.sample(q.settings().distribution, q.edition() == editionKind::standard);
      io[c].output[i] = q.sample(c, io[c].input[i], noise);
    }
  }
}

template <class T>
bool sameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Bit-for-bit equality, NaN patterns included.
bool sameFloats(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return false;
  }
  return true;
}

void expectSameState(const quantizer& a, const quantizer& b) {
  for (int c = 0; c < 2; ++c) {
    const channelState& x = a.channel(c);
    const channelState& y = b.channel(c);
    EXPECT_TRUE(sameBytes(x.ring, y.ring)) << "channel " << c;
    EXPECT_EQ(x.position, y.position) << "channel " << c;
    EXPECT_TRUE(sameBytes(x.lastError, y.lastError)) << "channel " << c;
    EXPECT_TRUE(sameBytes(x.shelf, y.shelf)) << "channel " << c;
  }
}

uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// Mostly ordinary samples, with exact level ties, subnormals, huge values and non-finite ones.
std::vector<float> nastyInput(std::size_t n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t r = nextRandom(state);
    const double u = (nextRandom(state) >> 8) * (1.0 / 16777216.0) * 2 - 1;
    switch (r >> 27) {
      case 0:
        v[i] = kNaN;
        break;
      case 1:
        v[i] = (r & 1) ? kInf : -kInf;
        break;
      case 2:
        v[i] = static_cast<float>(u * 1e30);
        break;
      case 3:
        v[i] = static_cast<float>(u * 1e-40);  // subnormal
        break;
      case 4:
      case 5:
        // k / 2^m: an exact integer or half-integer level at the power-of-two multipliers.
        v[i] = std::ldexp(static_cast<float>(static_cast<int>(r & 0xFFFF) - 0x8000),
                          -static_cast<int>((r >> 16) & 31));
        break;
      case 6:
        v[i] = static_cast<float>(u * 4);
        break;
      default:
        v[i] = static_cast<float>(u * 1.01);
        break;
    }
  }
  return v;
}

TEST(QuantizerPrepare, TellingRows) {
  struct row {
    int bits;
    double multiplier, inverse;
    int32_t minimum, maximum;
  };
  const row rows[] = {
      {1, 0.5, 2, -1, 0},
      {16, 32767.5, 3.051804378628731e-05, -32768, 32767},
      {24, 8388607.5, 1.1920930376163597e-07, -8388608, 8388607},
      {25, 16777216, 5.960464477539063e-08, -16777216, 16777216},
      {31, 1073741824, 9.313225746154785e-10, -1073741824, 1073741824},
      {32, 2147483648, 4.656612873077393e-10, -2147483648, 2147483647},
  };
  for (int edition = 0; edition <= 2; ++edition) {
    quantizer q(static_cast<editionKind>(edition));
    for (const row& r : rows) {
      SCOPED_TRACE(testing::Message() << "edition " << edition << ", " << r.bits << " bits");
      q.prepare(48000, settingsOf(r.bits, true));
      EXPECT_TRUE(q.ready());
      EXPECT_EQ(q.multiplier(), r.multiplier);
      EXPECT_EQ(q.inverse(), r.inverse);
      EXPECT_EQ(q.minimum(), r.minimum);
      EXPECT_EQ(q.maximum(), r.maximum);
    }
  }
}

TEST(QuantizerPrepare, FirEditionRoundsTheSetsToSingle) {
  const quantizer fir(editionKind::fir);
  for (int k = 0; k < tessel::dsp::dither::kPresetCount; ++k) {
    const std::vector<double> exact = tessel::dsp::dither::Coefficients(k);
    const std::span<const double> used = fir.coefficients(k);
    ASSERT_EQ(used.size(), exact.size());
    for (std::size_t j = 0; j < exact.size(); ++j) {
      EXPECT_EQ(used[j], static_cast<double>(static_cast<float>(exact[j])));
    }
  }
  EXPECT_TRUE(quantizer(editionKind::standard).coefficients(10).empty());
  EXPECT_TRUE(quantizer(editionKind::iirWin32).coefficients(10).empty());
}

// One sample from a fresh state (FIR shape 0, or the first sample of a shelf edition), through
// sample() and, where the noise is 0, through the block path.
TEST(QuantizerSample, EdgeCases) {
  struct row {
    const char* what;
    int bits;
    bool limit;
    float input;
    double noise;
    double output;
  };
  const row rows[] = {
      {"16-bit full scale", 16, true, 1.0f, 0, 1.0},
      {"16-bit negative full scale", 16, true, -1.0f, 0, -1.0},
      {"zero rounds to the even word 0", 16, true, 0.0f, 0, 1.5259021893143654e-05},
      {"tie 2.5 rounds to 2", 16, true, 0.0f, 3, 2.5 * static_cast<double>(1 / 32767.5f)},
      {"tie -1.5 rounds to -2", 16, true, 0.0f, -1, -1.5 * static_cast<double>(1 / 32767.5f)},
      {"limit off lets 2.0 through", 16, false, 2.0f, 0, 1.9999847412109375},
      {"limit on holds 2.0 at full scale", 16, true, 2.0f, 0, 1.0},
      {"32-bit saturation, limit on", 32, true, 1.0f, 0, 1.0},
      {"32-bit saturation, limit off", 32, false, 1.0f, 0, 1.0},
      {"32-bit negative saturation", 32, false, -4.0f, 0, -1.0},
      {"NaN gives word 0", 16, true, kNaN, 0, 1.5259021893143654e-05},
      {"+Inf saturates", 16, true, kInf, 0, 1.0},
      {"-Inf saturates", 16, true, -kInf, 0, -1.0},
      {"1-bit", 1, true, 0.3f, 0, 1.0},
  };
  for (int edition = 0; edition <= 2; ++edition) {
    for (const row& r : rows) {
      SCOPED_TRACE(testing::Message() << "edition " << edition << ": " << r.what);
      quantizer q(static_cast<editionKind>(edition));
      q.prepare(48000, settingsOf(r.bits, r.limit, DitherType::None, 1, 0, 14000));
      EXPECT_EQ(q.sample(0, r.input, r.noise), static_cast<float>(r.output));
      const float e = edition == 2 ? q.channel(0).errorHistory(0) : q.channel(0).lastError;
      EXPECT_TRUE(std::isfinite(e));
      if (r.noise == 0) {
        quantizer b(static_cast<editionKind>(edition));
        legacyRandom random;
        b.prepare(48000, q.settings());
        float out = 0;
        b.process(random, {&r.input, &out, 1}, {});
        EXPECT_EQ(out, static_cast<float>(r.output));
        expectSameState(q, b);
      }
    }
  }
}

// The error is taken against the word, without the dither, and fed back: with set 1 the next
// sample sees x - e.
TEST(QuantizerSample, FirFeedsTheErrorBack) {
  quantizer q(editionKind::fir);
  q.prepare(48000, settingsOf(16, true, DitherType::Rectangular, 1, 1));
  const float in = 0.25f;
  const float x = in * q.multiplier();  // 8191.875
  q.sample(0, in, 0.4);                 // v = 8191.775 -> 8192
  EXPECT_EQ(q.channel(0).errorHistory(0), 8192 - x);
  EXPECT_EQ(q.channel(0).position, 0);
  // x' = x - e = 8191.75, v = 8191.25 -> 8191
  EXPECT_EQ(q.sample(0, in, 0), static_cast<float>(8191.5 * q.inverse()));
  EXPECT_EQ(q.channel(0).errorHistory(0), 8191 - (x - (8192 - x)));
}

// A non-finite input leaves a zero error, so the channel recovers at the next sample instead of
// repeating one level for ever.
TEST(QuantizerSample, NonFiniteInputLeavesNoErrorBehind) {
  for (int edition = 0; edition <= 2; ++edition) {
    for (float bad : {kNaN, kInf, -kInf}) {
      SCOPED_TRACE(testing::Message() << "edition " << edition << ", input " << bad);
      quantizer q(static_cast<editionKind>(edition));
      q.prepare(48000, settingsOf(16, true, DitherType::None, 1, 10, 14000));
      for (int i = 0; i < 20; ++i) q.sample(0, 0.01f * static_cast<float>(i), 0);
      EXPECT_EQ(q.sample(0, bad, 0), bad != bad ? 1.5259021893143654e-05f : (bad > 0 ? 1 : -1));
      if (edition == 2) {
        EXPECT_EQ(q.channel(0).errorHistory(q.channel(0).position), 0.0f);
      } else {
        EXPECT_EQ(q.channel(0).lastError, 0.0f);
      }
      EXPECT_TRUE(std::isfinite(q.channel(0).shelf.d0));
      EXPECT_TRUE(std::isfinite(q.channel(0).shelf.d1));
      const float a = q.sample(0, 0.5f, 0);
      const float b = q.sample(0, -0.5f, 0);
      EXPECT_NEAR(a, 0.5f, 1e-3);
      EXPECT_NEAR(b, -0.5f, 1e-3);
    }
  }
}

TEST(QuantizerSample, FirShapeZeroWritesEntryZero) {
  quantizer q(editionKind::fir);
  q.prepare(48000, settingsOf(16, true));
  q.sample(0, 0.1f, 0);
  EXPECT_EQ(q.channel(0).position, 0);
  EXPECT_NE(q.channel(0).errorHistory(0), 0.0f);
  for (int j = 1; j < 12; ++j) EXPECT_EQ(q.channel(0).errorHistory(j), 0.0f);
}

// Fills the memories of both channels with something to clear.
void exercise(quantizer& q) {
  for (int i = 0; i < 37; ++i) {
    q.sample(0, 0.3f * std::sin(static_cast<float>(i)), 0.25);
    q.sample(1, 0.2f * std::cos(static_cast<float>(i)), -0.5);
  }
}

bool cleared(const channelState& s) {
  for (float e : s.ring) {
    if (e != 0) return false;
  }
  return s.position == 0 && s.shelf.d0 == 0 && s.shelf.d1 == 0;
}

TEST(QuantizerPrepare, WhatClearsTheMemories) {
  struct row {
    std::string what;
    quantizerSettings next;
    bool clears;
  };
  const quantizerSettings base = settingsOf(16, true, DitherType::Triangular, 1, 5, 14000);
  auto with = [&](auto change) {
    quantizerSettings s = base;
    change(s);
    return s;
  };
  const row rows[] = {
      {"dither type", with([](auto& s) { s.distribution = DitherType::Gaussian; }), true},
      {"shaper", with([](auto& s) { s.shape = 6; }), true},
      {"bits", with([](auto& s) { s.bits = 24; }), false},
      {"limit", with([](auto& s) { s.limit = false; }), false},
      {"amplitude", with([](auto& s) { s.amplitude = 0.5; }), false},
      {"frequency", with([](auto& s) { s.frequency = 2000; }), false},
      {"nothing", base, false},
  };
  for (int edition = 0; edition <= 2; ++edition) {
    for (const row& r : rows) {
      SCOPED_TRACE(testing::Message() << "edition " << edition << ": " << r.what);
      // The processor passes shape 0 to the shelf editions and frequency 0 to the FIR edition.
      if (edition != 2 && r.what == "shaper") continue;
      quantizerSettings first = base, next = r.next;
      if (edition != 2) first.shape = next.shape = 0;
      if (edition == 2) first.frequency = next.frequency = 0;
      quantizer q(static_cast<editionKind>(edition));
      q.prepare(44100, first);
      exercise(q);
      const quantizer before = q;
      ASSERT_FALSE(cleared(q.channel(0)) && cleared(q.channel(1)));
      q.prepare(44100, next);
      for (int c = 0; c < 2; ++c) {
        if (r.clears) {
          EXPECT_TRUE(cleared(q.channel(c)));
        } else {
          EXPECT_TRUE(sameBytes(q.channel(c).ring, before.channel(c).ring));
          EXPECT_EQ(q.channel(c).position, before.channel(c).position);
          EXPECT_EQ(q.channel(c).shelf.d0, before.channel(c).shelf.d0);
          EXPECT_EQ(q.channel(c).shelf.d1, before.channel(c).shelf.d1);
        }
        // lastError is cleared only by reset().
        EXPECT_EQ(q.channel(c).lastError, before.channel(c).lastError);
      }
      if (edition != 2) {
        const auto want = legacyShelf(static_cast<editionKind>(edition), next.frequency, 44100);
        EXPECT_EQ(static_cast<const tessel::dsp::biquad::Coefficients&>(q.channel(1).shelf), want);
      }
    }
  }
}

TEST(QuantizerPrepare, ShaperSwitchRestartsTheRing) {
  quantizer q(editionKind::fir);
  q.prepare(48000, settingsOf(16, true, DitherType::Triangular, 1, 10));
  for (int i = 0; i < 17; ++i) q.sample(0, 0.01f * static_cast<float>(i), 0.3);
  EXPECT_EQ(q.channel(0).position, 17 % 12);
  q.prepare(48000, settingsOf(16, true, DitherType::Triangular, 1, 1));
  EXPECT_TRUE(cleared(q.channel(0)));
  // With one tap the ring stays at entry 0, and the first sample sees no old error.
  const float out = q.sample(0, 0.25f, 0);
  EXPECT_EQ(out, static_cast<float>(8191.5 * q.inverse()));
  EXPECT_EQ(q.channel(0).position, 0);
  EXPECT_EQ(q.channel(0).errorHistory(0), 8191 - 0.25f * q.multiplier());
}

TEST(QuantizerPrepare, ResetClearsEverythingAndRecomputes) {
  for (int edition = 0; edition <= 2; ++edition) {
    quantizer q(static_cast<editionKind>(edition));
    const quantizerSettings s = settingsOf(16, true, DitherType::Triangular, 1, 3, 14000);
    q.prepare(48000, s);
    exercise(q);
    q.reset();
    EXPECT_FALSE(q.ready());
    const channelState empty{};
    EXPECT_TRUE(sameBytes(q.channel(0), empty));
    EXPECT_TRUE(sameBytes(q.channel(1), empty));
    q.prepare(96000, s);  // the same settings still recompute after a reset
    EXPECT_TRUE(q.ready());
    EXPECT_EQ(q.multiplier(), 32767.5f);
    if (edition != 2) {
      EXPECT_EQ(static_cast<const tessel::dsp::biquad::Coefficients&>(q.channel(0).shelf),
                legacyShelf(static_cast<editionKind>(edition), 14000, 96000));
    }
  }
}

// A sequence of blocks whose settings change between blocks, with channel layouts the processor
// produces: separate, in place, one channel, unequal lengths, a channel reading the other's output,
// and blocks longer than the noise buffer.
struct layout {
  const char* what;
  std::size_t n0, n1;
  enum { separate, inPlace, crossed } buffers;
};

void runBlockPathAgainstReference(int edition, int shape, DitherType type) {
  const quantizerSettings steps[] = {
      settingsOf(16, true, type, 1, shape, 14000),    settingsOf(24, false, type, 0.5, shape, 0),
      settingsOf(1, true, type, 4, shape, 200),       settingsOf(25, false, type, 1, shape, 23000),
      settingsOf(32, true, type, 2, shape, 14000),    settingsOf(8, false, type, 0, shape, 5000),
      settingsOf(16, false, type, 3.5, shape, 14000),
  };
  const layout layouts[] = {
      {"separate", 512, 512, layout::separate},   {"in place", 300, 300, layout::inPlace},
      {"unequal", 5, 700, layout::separate},      {"channel 1 only", 0, 64, layout::separate},
      {"channel 0 only", 33, 0, layout::inPlace}, {"crossed", 200, 150, layout::crossed},
      {"long", 2500, 2100, layout::separate},     {"one", 1, 1, layout::separate},
  };
  quantizer fast(static_cast<editionKind>(edition)), reference(static_cast<editionKind>(edition));
  legacyRandom fastNoise, referenceNoise;
  fastNoise.SetStateForTest(0x0BADC0DE, 0xFEEDBEEF);
  referenceNoise = fastNoise;
  uint32_t seed = static_cast<uint32_t>(edition * 1000 + shape * 10 + static_cast<int>(type));
  int step = 0;
  for (const quantizerSettings& s : steps) {
    for (const layout& l : layouts) {
      SCOPED_TRACE(testing::Message() << "step " << step << ", " << l.what);
      fast.prepare(44100, s);
      reference.prepare(44100, s);
      std::vector<float> in[2] = {nastyInput(l.n0, ++seed), nastyInput(l.n1, ++seed)};
      std::vector<float> out[2][2];  // [path][channel]
      channelIO io[2][2];
      for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < 2; ++c) out[p][c] = in[c];
        if (l.buffers == layout::crossed) {
          // Channel 1 reads what channel 0 writes.
          out[p][1].resize(l.n1);
          io[p][0] = {out[p][0].data(), out[p][0].data(), l.n0};
          io[p][1] = {out[p][0].data(), out[p][1].data(), l.n1};
        } else {
          for (int c = 0; c < 2; ++c) {
            const float* src = l.buffers == layout::inPlace ? out[p][c].data() : in[c].data();
            io[p][c] = {src, out[p][c].data(), c == 0 ? l.n0 : l.n1};
          }
        }
      }
      fast.process(fastNoise, io[0][0], io[0][1]);
      referenceBlock(reference, referenceNoise, io[1][0], io[1][1]);
      for (int c = 0; c < 2; ++c) {
        ASSERT_TRUE(sameFloats(out[0][c], out[1][c])) << "channel " << c;
      }
      expectSameState(fast, reference);
      ASSERT_EQ(fastNoise.fastState(), referenceNoise.fastState());
      ASSERT_EQ(fastNoise.systemState(), referenceNoise.systemState());
    }
    ++step;
  }
}

TEST(QuantizerBlockPath, MatchesTheDefinitionShelfEditions) {
  for (int edition = 0; edition <= 1; ++edition) {
    for (int type = 0; type <= 4; ++type) {
      SCOPED_TRACE(testing::Message() << "edition " << edition << ", type " << type);
      runBlockPathAgainstReference(edition, 0, static_cast<DitherType>(type));
    }
  }
}

TEST(QuantizerBlockPath, MatchesTheDefinitionEverySet) {
  for (int shape = 0; shape < tessel::dsp::dither::kPresetCount; ++shape) {
    for (int type = 0; type <= 4; ++type) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << ", type " << type);
      runBlockPathAgainstReference(2, shape, static_cast<DitherType>(type));
    }
  }
}

// A host's audio thread with flush-to-zero, denormals-are-zero and truncation: guarded processing
// gives the bytes of the defined environment, and the host gets its settings back.
TEST(QuantizerBlockPath, GuardedResultsIgnoreTheHostsEnvironment) {
  const uint32_t saved = _mm_getcsr();
  const uint32_t host = 0x1F80 | 0x8000 | 0x0040 | 0x6000;
  for (int edition = 0; edition <= 2; ++edition) {
    SCOPED_TRACE(edition);
    std::vector<float> in = nastyInput(4096, 77);
    for (std::size_t i = 0; i < in.size(); i += 3) in[i] = 1e-39f * static_cast<float>(i % 7);
    auto run = [&](bool hostEnvironment, bool guarded) {
      quantizer q(static_cast<editionKind>(edition));
      legacyRandom noise;
      noise.SetStateForTest(1, 2);
      std::vector<float> out(2 * in.size());
      if (hostEnvironment) _mm_setcsr(host);
      {
        std::optional<tessel::dsp::FloatEnvironmentGuard> guard;
        if (guarded) guard.emplace();
        for (std::size_t at = 0; at < in.size(); at += 512) {
          q.prepare(44100, settingsOf(24, true, DitherType::Gaussian, 1, 10, 14000));
          q.process(noise, {&in[at], &out[at], 512}, {&in[at], &out[in.size() + at], 512});
        }
      }
      const uint32_t after = _mm_getcsr();
      _mm_setcsr(saved);
      if (hostEnvironment) {
        EXPECT_EQ(after & ~0x3Fu, host);
      }
      return out;
    };
    const std::vector<float> defined = run(false, false);
    const std::vector<float> guarded = run(true, true);
    const std::vector<float> unguarded = run(true, false);
    EXPECT_TRUE(sameFloats(defined, guarded));
    // Without the guard the host's environment does change the bytes.
    EXPECT_FALSE(sameFloats(defined, unguarded));
  }
}

// The grid check: out is (word + 0.5) * inverse for a word inside the limits.
bool onGrid(const quantizer& q, float out) {
  if (!std::isfinite(out)) return false;
  const double word = std::nearbyint(static_cast<double>(out) * q.multiplier() - 0.5);
  if (word < q.minimum() || word > q.maximum()) return false;
  return static_cast<float>((word + 0.5) * static_cast<double>(q.inverse())) == out;
}

struct errorStats {
  double mean = 0, rms = 0;
};

// Ten seconds of a full-scale 997 Hz sine at 48 kHz through the block path, in blocks of 512; with
// `burst`, 100 samples of NaN and infinities start at 5 s. Every output must lie on the grid.
errorStats longRun(int edition, int shape, bool burst, std::size_t from) {
  constexpr std::size_t rate = 48000, total = 10 * rate, burstAt = 5 * rate, burstLength = 100;
  quantizer q(static_cast<editionKind>(edition));
  legacyRandom noise;
  const quantizerSettings s = settingsOf(16, true, DitherType::Triangular, 1, shape, 14000);
  std::vector<float> in(512), out0(512), out1(512);
  double sum = 0, squares = 0;
  std::size_t count = 0, offGrid = 0;
  for (std::size_t at = 0; at < total; at += in.size()) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      const std::size_t n = at + i;
      in[i] = static_cast<float>(std::sin(2 * M_PI * 997 * static_cast<double>(n) / rate));
      if (burst && n >= burstAt && n < burstAt + burstLength) {
        in[i] = (n % 3 == 0) ? kNaN : (n % 3 == 1 ? kInf : -kInf);
      }
    }
    tessel::dsp::FloatEnvironmentGuard guard;
    q.prepare(rate, s);
    q.process(noise, {in.data(), out0.data(), in.size()}, {in.data(), out1.data(), in.size()});
    for (std::size_t i = 0; i < in.size(); ++i) {
      offGrid += !onGrid(q, out0[i]) + !onGrid(q, out1[i]);
      if (at + i >= from) {
        const double e = (static_cast<double>(out0[i]) - in[i]) * q.multiplier();
        sum += e;
        squares += e * e;
        ++count;
      }
    }
  }
  EXPECT_EQ(offGrid, 0u);
  errorStats r;
  r.mean = sum / static_cast<double>(count);
  r.rms = std::sqrt(squares / static_cast<double>(count));
  return r;
}

TEST(QuantizerLongRun, FullScaleSineAndABurstOfBadSamples) {
  constexpr std::size_t afterBurst = 5 * 48000 + 100 + 4800;
  struct config {
    int edition, shape;
  };
  std::vector<config> configs = {{0, 0}, {1, 0}};
  for (int shape = 0; shape < tessel::dsp::dither::kPresetCount; ++shape)
    configs.push_back({2, shape});
  for (const config& c : configs) {
    SCOPED_TRACE(testing::Message() << "edition " << c.edition << ", shape " << c.shape);
    const errorStats clean = longRun(c.edition, c.shape, false, afterBurst);
    const errorStats burst = longRun(c.edition, c.shape, true, afterBurst);
    // After the burst the output tracks the input again with the same error statistics (a frozen
    // output would be off by the sine itself: an rms error of about 23000 steps).
    EXPECT_NEAR(burst.rms, clean.rms, 0.05 * clean.rms);
    EXPECT_NEAR(burst.mean, clean.mean, 0.05 * clean.rms);
  }
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// How many of the next `draws` fast Gaussian draws meet the four values of s just below 1.
int nearOneDraws(legacyRandom random, bool centred, std::size_t draws) {
  int hits = 0;
  for (std::size_t i = 0; i < draws; ++i) {
    const uint32_t s = std::bit_cast<uint32_t>(static_cast<float>(random.polar(centred, true).s));
    hits += s >= 0x3F7FFFFC && s <= 0x3F7FFFFF;
  }
  return hits;
}

// Three minutes of 48 kHz stereo silence with fast Gaussian dither of amplitude 4 and no shaping:
// no output strays further from the input than the amplitude allows (|noise| < 1.7 steps), also
// at the draws where s comes just below 1, which this seed meets several times.
TEST(QuantizerLongRun, FastGaussianStaysInRange) {
  constexpr std::size_t block = 512, samples = 3 * 60 * 48000;
  constexpr uint32_t seed = 20240611;
  quantizer q(editionKind::fir);
  legacyRandom random;
  random.SetStateForTest(seed, 0);
  ASSERT_GE(nearOneDraws(random, false, 2 * samples), 2);
  const std::vector<float> in(block, 0.0f);
  std::vector<float> out0(block), out1(block);
  double worst = 0;
  for (std::size_t at = 0; at < samples; at += block) {
    q.prepare(48000, settingsOf(16, true, DitherType::FastGaussian, 4));
    q.process(random, {in.data(), out0.data(), block}, {in.data(), out1.data(), block});
    for (std::size_t i = 0; i < block; ++i) {
      const double m = q.multiplier();
      worst = std::max({worst, std::fabs(out0[i] * m), std::fabs(out1[i] * m)});
    }
  }
  EXPECT_LE(worst, 4 * 1.7 + 1);
}

// The centred draws of edition 0 over the same length stay inside the same bound.
TEST(QuantizerLongRun, CentredFastGaussianStaysInRange) {
  constexpr std::size_t draws = 2 * 3 * 60 * 48000;
  legacyRandom random;
  random.SetStateForTest(20240611, 0);
  ASSERT_GE(nearOneDraws(random, true, draws), 2);
  std::vector<double> v(4096);
  double worst = 0;
  for (std::size_t at = 0; at < draws; at += v.size()) {
    random.fill(DitherType::FastGaussian, true, v.data(), v.size());
    for (double x : v) worst = std::max(worst, std::fabs(x));
  }
  EXPECT_LT(worst, 1.7);
  EXPECT_GT(worst, 0.8);  // the tail reaches about 5.5 standard deviations here
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

uint64_t fnv1a(const std::vector<float>& v, uint64_t h = 0xCBF29CE484222325ull) {
  for (float x : v) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    for (int b = 0; b < 4; ++b) {
      h ^= (bits >> (8 * b)) & 0xFF;
      h *= 0x100000001B3ull;
    }
  }
  return h;
}

// Fixed renders whose bytes are pinned: the same in every build of the project, -march=native
// included. (The Gaussian kind is left out: its logarithm is the C library's.) The input clamps
// many words, so these hashes follow the feedback rule for clamped errors; the unclamped renders
// are pinned on their own (UnclampedRendersKeepTheirBytes).
TEST(QuantizerBlockPath, PinnedBytes) {
  struct config {
    int edition, shape;
    double frequency;
    DitherType type;
    uint64_t hash;
  };
  const config configs[] = {
      {0, 0, 14000, DitherType::Triangular, 0xf6bb350e049eae3f},
      {0, 0, 14000, DitherType::FastGaussian, 0x35528dd0ae988968},
      {1, 0, 2000, DitherType::Rectangular, 0x957f88e177fae655},
      {1, 0, 0, DitherType::None, 0x1a90a218a7493d21},
      {2, 1, 0, DitherType::Triangular, 0x20f072d4f0c72bbc},
      {2, 7, 0, DitherType::FastGaussian, 0x9486417f5a5b3a7e},
      {2, 10, 0, DitherType::Rectangular, 0xba6b0f28ed518eba},
      {2, 15, 0, DitherType::None, 0x829f12b0ae05f319},
  };
  for (const config& c : configs) {
    quantizer q(static_cast<editionKind>(c.edition));
    legacyRandom random;
    random.SetStateForTest(0xC0FFEE, 0xFACADE);
    std::vector<float> in = nastyInput(8192, 4242);
    for (std::size_t i = 0; i < in.size(); i += 2) {
      in[i] = static_cast<float>(0.3 * std::sin(0.001 * static_cast<double>(i)));
    }
    std::vector<float> out0(in.size()), out1(in.size());
    for (std::size_t at = 0; at < in.size(); at += 1024) {
      q.prepare(44100, settingsOf(16, at % 2048 == 0, c.type, 1.5, c.shape, c.frequency));
      q.process(random, {&in[at], &out0[at], 1024}, {&in[at], &out1[at], 1000});
    }
    const uint64_t h = fnv1a(out1, fnv1a(out0));
    EXPECT_EQ(h, c.hash) << "edition " << c.edition << ", shape " << c.shape << std::hex << ": 0x"
                         << h;
  }
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// Overloads: a word held by the limit or by saturation must not leave its overshoot in the error
// memory. Every run is compared with the run of the same material without the overload, drawing
// the same noise; once the error memories hold only errors of unclamped words again, the two
// differ by at most the feedback of one step per tap plus rounding.

constexpr double kRate = 44100;

struct shaper {
  int edition;
  int shape;
  double frequency;  // shelf editions; 0 runs the shelf without a frequency
};

std::vector<shaper> everyShaper() {
  std::vector<shaper> all;
  for (int shape = 0; shape < tessel::dsp::dither::kPresetCount; ++shape)
    all.push_back({2, shape, 0});
  for (int edition = 0; edition <= 1; ++edition) {
    for (double f : {200.0, 1000.0, 14000.0, 20000.0, 0.0}) all.push_back({edition, 0, f});
  }
  return all;
}

// The feedback's weight: the sum of |c| of a set, or of the shelf's impulse response.
double feedbackWeight(const quantizer& q, const shaper& s) {
  if (s.edition == 2) {
    double sum = 0;
    for (double c : q.coefficients(s.shape)) sum += std::fabs(c);
    return sum;
  }
  tessel::dsp::biquad::Section shelf;
  shelf.SetCoefficients(legacyShelf(static_cast<editionKind>(s.edition), s.frequency, kRate));
  double sum = std::fabs(shelf.ProcessSample(1));
  for (int i = 0; i < 100000; ++i) sum += std::fabs(shelf.ProcessSample(0));
  return sum;
}

std::vector<float> quietSine(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / kRate));
  }
  return v;
}

// Channel 0 through the block path, in blocks of 512, from pinned generator states.
std::vector<float> render(const shaper& sh, const quantizerSettings& s,
                          const std::vector<float>& in) {
  quantizer q(static_cast<editionKind>(sh.edition));
  legacyRandom random;
  random.SetStateForTest(0x5EED5EED, 0x0DDBA11);
  std::vector<float> out(in.size());
  for (std::size_t at = 0; at < in.size(); at += 512) {
    const std::size_t n = std::min<std::size_t>(512, in.size() - at);
    q.prepare(kRate, s);
    q.process(random, {&in[at], &out[at], n}, {});
  }
  return out;
}

// The last sample at or after `from` whose word differs from the clean run's by more than
// `allowed` steps (from - 1 when there is none); fails on any non-finite output.
std::ptrdiff_t lastDisturbance(const std::vector<float>& out, const std::vector<float>& clean,
                               float multiplier, double allowed, std::size_t from) {
  std::ptrdiff_t last = static_cast<std::ptrdiff_t>(from) - 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!std::isfinite(out[i])) {
      ADD_FAILURE() << "non-finite output at " << i;
      return static_cast<std::ptrdiff_t>(out.size());
    }
    const double a = std::nearbyint(static_cast<double>(out[i]) * multiplier - 0.5);
    const double b = std::nearbyint(static_cast<double>(clean[i]) * multiplier - 0.5);
    if (i >= from && std::fabs(a - b) > allowed) last = static_cast<std::ptrdiff_t>(i);
  }
  return last;
}

TEST(QuantizerOverload, EveryShaperRecoversWithinTwelveSamples) {
  constexpr std::size_t at = 300, burst = 441, length = at + burst + 4410;
  const std::vector<float> clean = quietSine(length);
  std::ptrdiff_t worst = 0;
  for (const shaper& sh : everyShaper()) {
    for (bool limit : {true, false}) {
      for (int bits : {16, 24}) {
        for (DitherType type : {DitherType::None, DitherType::Triangular}) {
          const quantizerSettings s = settingsOf(bits, limit, type, 1, sh.shape, sh.frequency);
          quantizer q(static_cast<editionKind>(sh.edition));
          q.prepare(kRate, s);
          const double allowed = std::floor(feedbackWeight(q, sh)) + 2;
          const std::vector<float> reference = render(sh, s, clean);
          for (std::size_t n : {std::size_t{1}, burst}) {
            for (float level : {1.001f, 1.1f, 2.0f, 10.0f, 1e6f}) {
              SCOPED_TRACE(testing::Message()
                           << "edition " << sh.edition << ", set " << sh.shape << ", "
                           << sh.frequency << " Hz, limit " << limit << ", " << bits << " bits, "
                           << "dither " << static_cast<int>(type) << ", " << n << " x " << level);
              std::vector<float> in = clean;
              for (std::size_t i = at; i < at + n; ++i) in[i] = clean[i] < 0 ? -level : level;
              const std::vector<float> out = render(sh, s, in);
              const std::size_t end = at + n;
              const std::ptrdiff_t last =
                  lastDisturbance(out, reference, q.multiplier(), allowed, end);
              worst = std::max(worst, last + 1 - static_cast<std::ptrdiff_t>(end));
              ASSERT_LT(last, static_cast<std::ptrdiff_t>(end + 12));
            }
          }
        }
      }
    }
  }
  RecordProperty("worstRecoverySamples", static_cast<int>(worst));
}

// A sine over full scale for 20 ms between two quiet stretches, against the same material clipped
// to full scale before it enters: no disturbance outlasts the clipped stretch by more than 1 ms.
TEST(QuantizerOverload, SineOversRecoverWithinAMillisecond) {
  constexpr std::size_t quiet = 882, loud = 882, length = quiet + loud + 2646;
  constexpr std::size_t millisecond = 44;
  std::ptrdiff_t worst = 0;
  for (double gain : {0.1, 1.0, 3.0}) {
    std::vector<float> in(length), clipped(length);
    std::size_t end = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const double amplitude = (i >= quiet && i < quiet + loud) ? std::pow(10, gain / 20) : 0.1;
      in[i] = static_cast<float>(amplitude *
                                 std::sin(2 * M_PI * 1000 * static_cast<double>(i) / kRate));
      clipped[i] = std::clamp(in[i], -1.0f, 1.0f);
      if (std::fabs(in[i]) > 1) end = i + 1;
    }
    ASSERT_GT(end, quiet);
    for (const shaper& sh : everyShaper()) {
      for (int bits : {16, 24}) {
        for (DitherType type : {DitherType::None, DitherType::Triangular}) {
          SCOPED_TRACE(testing::Message() << "+" << gain << " dB, edition " << sh.edition
                                          << ", set " << sh.shape << ", " << sh.frequency << " Hz, "
                                          << bits << " bits, dither " << static_cast<int>(type));
          const quantizerSettings s = settingsOf(bits, true, type, 1, sh.shape, sh.frequency);
          quantizer q(static_cast<editionKind>(sh.edition));
          q.prepare(kRate, s);
          const double allowed = std::floor(feedbackWeight(q, sh)) + 2;
          const std::ptrdiff_t last = lastDisturbance(render(sh, s, in), render(sh, s, clipped),
                                                      q.multiplier(), allowed, end);
          worst = std::max(worst, last + 1 - static_cast<std::ptrdiff_t>(end));
          EXPECT_LT(last, static_cast<std::ptrdiff_t>(end + millisecond));
        }
      }
    }
  }
  RecordProperty("worstRecoverySamples", static_cast<int>(worst));
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// Where the error of a clamped word stops being fed back: at 25 bits the multiplier is 2^24 and at
// 1 bit 0.5, so these inputs give exact errors of 16 (kept) and just beyond (dropped), through
// the one-sample rule and the block path, from a fresh state in every edition.
TEST(QuantizerOverload, ErrorBoundEdges) {
  struct row {
    int bits;
    float input;
    float stored;
  };
  const row rows[] = {
      {25, 1 + 0x1p-20f, -16},
      {25, 1 + 18 * 0x1p-24f, 0},
      {25, -1 - 0x1p-20f, 16},
      {1, 32, -16},
      {1, 33, 0},
      {1, -34, 16},
      {1, -36, 0},
      {16, kNaN, 0},
      {16, kInf, 0},
  };
  for (int edition = 0; edition <= 2; ++edition) {
    for (const row& r : rows) {
      SCOPED_TRACE(testing::Message()
                   << "edition " << edition << ", " << r.bits << " bits, input " << r.input);
      quantizer one(static_cast<editionKind>(edition)), block(static_cast<editionKind>(edition));
      const quantizerSettings s = settingsOf(r.bits, true, DitherType::None, 1, 0, 14000);
      one.prepare(48000, s);
      block.prepare(48000, s);
      const float a = one.sample(0, r.input, 0);
      float b = 0;
      legacyRandom random;
      block.process(random, {&r.input, &b, 1}, {});
      EXPECT_EQ(a, b);
      expectSameState(one, block);
      EXPECT_EQ(edition == 2 ? one.channel(0).errorHistory(0) : one.channel(0).lastError, r.stored);
    }
  }
}

// Material that never clamps a word keeps the bytes it had before clamped errors were dropped:
// the hash was taken with the earlier rule, every set and shelf, every dither type but the
// Gaussian (whose logarithm is the C library's) at the largest amplitude.
TEST(QuantizerOverload, UnclampedRendersKeepTheirBytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const shaper& sh : everyShaper()) {
    for (int bits : {16, 24}) {
      for (DitherType type : {DitherType::None, DitherType::Rectangular, DitherType::Triangular,
                              DitherType::FastGaussian}) {
        quantizer q(static_cast<editionKind>(sh.edition));
        legacyRandom random;
        random.SetStateForTest(0xC0FFEE, 0xFACADE);
        std::vector<float> in(2048), out0(in.size()), out1(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
          const double t = static_cast<double>(i) / kRate;
          in[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 997 * t) +
                                     0.3 * std::sin(2 * M_PI * 15000 * t));
        }
        for (std::size_t at = 0; at < in.size(); at += 512) {
          q.prepare(kRate, settingsOf(bits, true, type, 4, sh.shape, sh.frequency));
          q.process(random, {&in[at], &out0[at], 512}, {&in[at], &out1[at], 512});
        }
        for (const std::vector<float>* out : {&out0, &out1}) {
          for (float v : *out) {
            const double word = std::nearbyint(static_cast<double>(v) * q.multiplier() - 0.5);
            ASSERT_GT(word, q.minimum());
            ASSERT_LT(word, q.maximum());
          }
        }
        h = fnv1a(out1, fnv1a(out0, h));
      }
    }
  }
  EXPECT_EQ(h, 0x4dd03c50f97c9ff3ull) << std::hex << "0x" << h;
}

}  // namespace
}  // namespace quillon

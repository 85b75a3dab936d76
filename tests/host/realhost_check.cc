// Checks a real host's renders of the module (32-bit float WAV files) against the quantizer.
//
//   realhost_check grid OUT.wav BITS            every sample lies on the BITS-bit level grid
//   realhost_check rule EDITION IN.wav OUT.wav  OUT is the quantizer's rule (dither none,
//                                               defaults) applied to IN, sample for sample
//   realhost_check differ A.wav B.wav           A and B have the same shape and differ somewhere
//   realhost_check same A.wav B.wav             A and B are identical, sample for sample
//   realhost_check near A.wav B.wav BITS STEPS  A and B differ by at most STEPS levels of the
//                                               BITS-bit grid in any sample
//
// Prints one "CHECK OK ..." or "CHECK FAIL ..." line; the exit status is 0 or 1.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "reference_quantizer.h"

namespace {

struct wav {
  // readWav fills samples as one vector per channel, all of the same length, which is why frames()
  // need only look at the first.
  int channels = 0;
  uint32_t rate = 0;
  std::vector<std::vector<float>> samples;  // per channel
  size_t frames() const { return samples.empty() ? 0 : samples[0].size(); }
};

uint32_t le32(const unsigned char* p) {
  // Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more never reaches
  // the sign bit of an int. The bytes 00 00 80 3F give 0x3F800000, the pattern of 1.0f.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A RIFF/WAVE file of IEEE float 32-bit samples (plain or extensible format), or none.
std::optional<wav> readWav(const std::string& path, std::string& why) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    why = "cannot open " + path;
    return std::nullopt;
  }
  const std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
  // The length test comes first because the comparisons read up to byte 12.
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 ||
      std::memcmp(d.data() + 8, "WAVE", 4) != 0) {
    why = path + " is not a RIFF/WAVE file";
    return std::nullopt;
  }
  wav w;
  int tag = 0;
  int bits = 0;
  size_t dataAt = 0;
  size_t dataSize = 0;
  // Chunks follow the 12-byte RIFF header, each with a four-byte name and a four-byte size before
  // its body. Unknown chunks are stepped over, so fmt and data need not be adjacent.
  for (size_t pos = 12; pos + 8 <= d.size();) {
    const uint32_t size = le32(d.data() + pos + 4);
    const unsigned char* body = d.data() + pos + 8;
    if (std::memcmp(d.data() + pos, "fmt ", 4) == 0 && size >= 16) {
      tag = le16(body);
      w.channels = le16(body + 2);
      w.rate = le32(body + 4);
      bits = le16(body + 14);
      // 0xFFFE marks the extensible format, whose real format code is the first two bytes of the
      // sub-format field at offset 24. That field is there only when the body has 40 bytes.
      if (tag == 0xFFFE && size >= 40) tag = le16(body + 24);
    } else if (std::memcmp(d.data() + pos, "data", 4) == 0) {
      dataAt = pos + 8;
      // A size larger than what is left of the file is cut to the bytes present.
      dataSize = std::min<size_t>(size, d.size() - dataAt);
    }
    // Chunk bodies are padded to an even length and the size field leaves the pad byte out: a body
    // of 5 bytes advances 8 + 5 + 1 = 14.
    pos += 8 + size + (size % 2);
  }
  // Tag 3 is IEEE float. A file without a fmt chunk still has tag 0 here, and dataAt 0 means no
  // data chunk was found, since a real one starts past the header. At least one channel is
  // required because the count divides below.
  if (tag != 3 || bits != 32 || w.channels < 1 || dataAt == 0) {
    why = path + ": not 32-bit float samples";
    return std::nullopt;
  }
  // An incomplete last frame is dropped: 20 bytes of stereo make 20 / 4 / 2 = 2 frames, and the
  // last 4 bytes are ignored.
  const size_t frames = dataSize / 4 / static_cast<size_t>(w.channels);
  w.samples.assign(static_cast<size_t>(w.channels), std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < w.channels; ++c) {
      // Samples are interleaved by frame: in stereo, channel 1 of frame 3 lies at byte 4 * (3 * 2
      // + 1) = 28 of the data. The bits are then copied, not converted, into the float.
      uint32_t bitsOf = le32(d.data() + dataAt +
                             4 * (i * static_cast<size_t>(w.channels) + static_cast<size_t>(c)));
      std::memcpy(&w.samples[static_cast<size_t>(c)][i], &bitsOf, 4);
    }
  }
  return w;
}

// Returns the exit status 1, so a check can print its verdict and leave in one statement.
int fail(const std::string& what) {
  std::printf("CHECK FAIL %s\n", what.c_str());
  return 1;
}

int grid(const wav& out, int bits) {
  size_t off = 0;
  size_t first = 0;
  for (const auto& ch : out.samples) {
    for (size_t i = 0; i < ch.size(); ++i) {
      if (!testhost::onGrid(ch[i], bits)) {
        // Channels are scanned one after the other, so this is the first frame found in the lowest
        // channel that has a fault, not necessarily the earliest in time.
        if (off++ == 0) first = i;
      }
    }
  }
  if (off != 0) {
    return fail(std::to_string(off) + " samples off the " + std::to_string(bits) +
                "-bit grid, the first at frame " + std::to_string(first));
  }
  std::printf("CHECK OK grid: %zu frames x %d channels on the %d-bit grid\n", out.frames(),
              out.channels, bits);
  return 0;
}

int rule(int edition, const wav& in, const wav& out) {
  if (in.channels != 2 || out.channels != 2 || in.frames() != out.frames()) {
    return fail("in and out differ in shape");
  }
  testhost::referenceQuantizer ref(edition, out.rate);
  for (int c = 0; c < 2; ++c) {
    const auto& x = in.samples[static_cast<size_t>(c)];
    const auto& y = out.samples[static_cast<size_t>(c)];
    // Samples enter the reference in order from frame 0, as its result may depend on those before.
    for (size_t i = 0; i < x.size(); ++i) {
      const float expected = ref.sample(c, x[i]);
      // The comparison is exact, with no tolerance, and a NaN in the render fails it.
      if (y[i] != expected) {
        char msg[160];
        // Nine significant digits tell any two different floats apart, so the two printed values
        // never look equal. Channels are counted from 1 in the message, frames from 0.
        std::snprintf(msg, sizeof msg, "channel %d frame %zu: %.9g, the rule gives %.9g", c + 1, i,
                      static_cast<double>(y[i]), static_cast<double>(expected));
        return fail(msg);
      }
    }
  }
  std::printf("CHECK OK rule: %zu frames x 2 channels equal the quantizer's rule (edition %d)\n",
              out.frames(), edition);
  return 0;
}

// The largest difference between A and B, with its place; the shapes must agree.
struct difference {
  // The gap and its place mean something only when count is not 0.
  double largest = 0;
  size_t count = 0, channel = 0, frame = 0;
};

std::optional<difference> compare(const wav& a, const wav& b) {
  if (a.channels != b.channels || a.frames() != b.frames()) return std::nullopt;
  difference d;
  for (size_t c = 0; c < a.samples.size(); ++c) {
    for (size_t i = 0; i < a.frames(); ++i) {
      const float x = a.samples[c][i];
      const float y = b.samples[c][i];
      // Positive and negative zero count as equal here. A NaN equals nothing, not even another
      // NaN, so it goes on to be counted.
      if (x == y) continue;
      // Subtracting a NaN would give a NaN, which loses every > test and would go unnoticed;
      // HUGE_VAL makes it the largest gap instead.
      const double gap = std::isnan(x) || std::isnan(y)
                             ? HUGE_VAL
                             : std::fabs(static_cast<double>(x) - static_cast<double>(y));
      // The first difference is recorded whatever its size; later ones must be strictly larger, so
      // the earliest of equal gaps is kept.
      if (d.count++ == 0 || gap > d.largest) {
        d.largest = gap;
        d.channel = c;
        d.frame = i;
      }
    }
  }
  return d;
}

int differ(const wav& a, const wav& b) {
  const auto d = compare(a, b);
  if (!d) return fail("shapes differ");
  // Success is reversed here: one differing sample is enough to pass, and identical renders fail.
  if (d->count == 0) return fail("the renders are identical");
  std::printf("CHECK OK differ: %zu of %zu samples differ\n", d->count,
              a.frames() * static_cast<size_t>(a.channels));
  return 0;
}

int same(const wav& a, const wav& b) {
  const auto d = compare(a, b);
  if (!d) return fail("shapes differ");
  if (d->count != 0) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "%zu samples differ, the most (%.3g) at channel %zu frame %zu",
                  d->count, d->largest, d->channel + 1, d->frame);
    return fail(msg);
  }
  std::printf("CHECK OK same: %zu frames x %d channels identical\n", a.frames(), a.channels);
  return 0;
}

int near(const wav& a, const wav& b, int bits, double steps) {
  const auto d = compare(a, b);
  if (!d) return fail("shapes differ");
  const double step = 1.0 / static_cast<double>(testhost::levelMultiplier(bits));
  // The gap is compared in sample units, with a millionth of slack for rounding: STEPS 2 allows
  // 2.000002 levels. A NaN on either side has an infinite gap and fails for any finite STEPS.
  if (d->largest > steps * step * (1 + 1e-6)) {
    char msg[192];
    std::snprintf(msg, sizeof msg,
                  "channel %zu frame %zu differs by %.3g levels of the %d-bit grid (at most %g)",
                  d->channel + 1, d->frame, d->largest / step, bits, steps);
    return fail(msg);
  }
  std::printf("CHECK OK near: %zu samples differ, by at most %.3g levels of the %d-bit grid\n",
              d->count, d->largest / step, bits);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // With no arguments the mode is empty, matches no branch and ends at the usage text. The argc
  // tests count the program name and the mode too.
  const std::string mode = argc > 1 ? argv[1] : "";
  std::string why;
  if (mode == "grid" && argc == 4) {
    auto out = readWav(argv[2], why);
    return out ? grid(*out, std::atoi(argv[3])) : fail(why);
  }
  if (mode == "rule" && argc == 5) {
    auto in = readWav(argv[3], why);
    // why is filled only by a failed read, so the first file's error is reported before the second
    // file is opened.
    if (!in) return fail(why);
    auto out = readWav(argv[4], why);
    return out ? rule(std::atoi(argv[2]), *in, *out) : fail(why);
  }
  if (mode == "differ" && argc == 4) {
    auto a = readWav(argv[2], why);
    if (!a) return fail(why);
    auto b = readWav(argv[3], why);
    return b ? differ(*a, *b) : fail(why);
  }
  if ((mode == "same" && argc == 4) || (mode == "near" && argc == 6)) {
    auto a = readWav(argv[2], why);
    if (!a) return fail(why);
    auto b = readWav(argv[3], why);
    if (!b) return fail(why);
    // The conditional evaluates only the chosen side, so argv[4] and argv[5] are touched only for
    // near, where argc is 6.
    return mode == "same" ? same(*a, *b) : near(*a, *b, std::atoi(argv[4]), std::atof(argv[5]));
  }
  std::fprintf(stderr,
               "usage: realhost_check grid OUT BITS | rule EDITION IN OUT | differ A B | same A B |"
               " near A B BITS STEPS\n");
  // Status 2 keeps a wrong command line apart from a failed check, which gives 1.
  return 2;
}

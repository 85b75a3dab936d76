// The shaping of rendered noise, measured with the same Welch computation the plots draw:
// where the shapers put their noise, and the classic curves against SoX's.
#include "spectrum.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "tool_run.h"
#include "words.h"

namespace rendertest {
namespace {

using quillon::render::FlatRectangularDb;
using quillon::render::Grid;
using quillon::render::SegmentSizeFor;
using quillon::render::Spectrum;
using quillon::render::WelchAccumulator;

constexpr int kRate = 44100;

class RenderToolShapeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() /
                        ("quillon-render-shapes-" + std::to_string(getpid())));
    fs::create_directories(*dir_);
    // Ten seconds of a quiet tone: the noise, not the music, is measured.
    std::vector<float> tone(2 * 10 * kRate);
    for (size_t i = 0; i < tone.size() / 2; ++i) {
      for (int c = 0; c < 2; ++c) {
        tone[2 * i + c] = static_cast<float>(0.1 * std::sin(2 * M_PI * 997.0 * i / kRate + c));
      }
    }
    WriteAudio(Input(), 2, kRate, tone);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    if (!fs::exists(ModulePath())) RENDERTEST_SKIP_OR_FAIL("no module at " + ModulePath());
  }
  static std::string Input() { return (*dir_ / "tone.wav").string(); }
  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }

  // The noise a 16-bit file adds to the input; `level` turns a stored word into its value.
  template <class Level>
  static Spectrum NoiseOf(const std::string& out, Level level) {
    const Audio in = ReadAudio(Input());
    const Audio a = ReadAudio(out);
    EXPECT_EQ(a.info.frames, in.info.frames);
    WelchAccumulator w(2, SegmentSizeFor(kRate), kRate);
    const size_t frames = static_cast<size_t>(std::min(a.info.frames, in.info.frames));
    std::vector<float> x(frames), y(frames);
    for (int c = 0; c < 2; ++c) {
      for (size_t i = 0; i < frames; ++i) {
        x[i] = in.floats[2 * i + c];
        y[i] = level(a.ints[2 * i + c] >> 16);
      }
      w.Add(c, y.data(), x.data(), static_cast<int64_t>(frames));
    }
    return w.Result();
  }

  // A 16-bit render of the tone by Quillon (FIR) with the given settings.
  Spectrum Quillon(const std::vector<std::string>& sets) {
    std::vector<std::string> args = {"--module", ModulePath(), "-c", "fir"};
    for (const std::string& s : sets) args.insert(args.end(), {"-s", s});
    const std::string out = Path("quillon.wav");
    args.insert(args.end(), {Input(), "-o", out, "-f"});
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const Grid g(16);
    return NoiseOf(out, [&](int64_t w) { return g.Level(w); });
  }

  static fs::path* dir_;
};

fs::path* RenderToolShapeTest::dir_ = nullptr;

// Third-octave bands from 100 Hz to 20 kHz.
std::vector<double> bandCentres() {
  std::vector<double> f;
  for (double c = 100; c <= 20000 * 1.0001; c *= std::pow(2.0, 1.0 / 3)) f.push_back(c);
  return f;
}

double band(const Spectrum& s, double centre) {
  const double half = std::pow(2.0, 1.0 / 6);
  return s.BandDb(centre / half, centre * half);
}

TEST_F(RenderToolShapeTest, SuperBitMappingMovesNoiseFromTheMidrangeToNyquist) {
  const double flat = FlatRectangularDb(16, kRate);
  const Spectrum sbm = Quillon({"Noiseshaper Type=10"});
  EXPECT_LT(sbm.BandDb(3000, 5000), flat - 5) << "3-5 kHz";
  EXPECT_GT(sbm.BandDb(19000, 22000), flat + 10) << "near Nyquist";
  EXPECT_LT(sbm.BandDb(200, 2000), flat - 5) << "the low midrange";
}

// Without shaping, rectangular dither of one step peak to peak lies on the reference line.
TEST_F(RenderToolShapeTest, UnshapedRectangularDitherIsTheFlatReference) {
  const double flat = FlatRectangularDb(16, kRate);
  const Spectrum s = Quillon({"Dither Type=Rectangular", "Dither Amplitude=0.5"});
  for (double f : bandCentres()) EXPECT_NEAR(band(s, f), flat, 1.0) << f << " Hz";
}

// The curves that SoX also offers have the same shape in both: the difference of their band
// levels is the same everywhere within 1.5 dB (they measure within about 0.6 dB; the levels
// themselves differ with the dither's size).
TEST_F(RenderToolShapeTest, ClassicCurvesMatchSoxInShape) {
  if (std::system("sox --version > /dev/null 2>&1") != 0) RENDERTEST_SKIP_OR_FAIL("no sox");
  struct curve {
    int set;
    const char* sox;
  };
  const curve curves[] = {
      {5, "modified-e-weighted"}, {6, "lipshitz"}, {7, "improved-e-weighted"}, {9, "f-weighted"}};
  for (const curve& c : curves) {
    SCOPED_TRACE(std::string("set ") + std::to_string(c.set) + " against " + c.sox);
    const Spectrum ours = Quillon({"Noiseshaper Type=" + std::to_string(c.set)});
    const std::string soxOut = Path("sox.wav");
    const std::string cmd = "sox '" + Input() + "' -b 16 '" + soxOut + "' dither -f " + c.sox;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Spectrum theirs =
        NoiseOf(soxOut, [](int64_t w) { return static_cast<float>(w / 32768.0); });
    std::vector<double> diff;
    for (double f : bandCentres()) diff.push_back(band(ours, f) - band(theirs, f));
    double mean = 0;
    for (double d : diff) mean += d;
    mean /= static_cast<double>(diff.size());
    const std::vector<double> centres = bandCentres();
    for (size_t i = 0; i < diff.size(); ++i) {
      EXPECT_NEAR(diff[i], mean, 1.5) << centres[i] << " Hz";
    }
  }
}

}  // namespace
}  // namespace rendertest

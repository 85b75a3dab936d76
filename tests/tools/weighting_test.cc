// The figures of the spectrum plots: the ITU-R 468 weighting at the standard's table points, the
// weighted level of a known density, and the bands a file's rate allows.
#include <gtest/gtest.h>

#include "plot.h"
#include "spectrum.h"

namespace quillon::render {
namespace {

TEST(Itu468Weighting, FollowsTheStandardsTable) {
  const struct {
    double hz, db;
  } table[] = {{31.5, -29.9}, {100, -19.8}, {400, -7.8},    {1000, 0.0},
               {2000, 5.6},   {4000, 10.5}, {6300, 12.2},   {8000, 11.4},
               {10000, 8.1},  {12500, 0.0}, {16000, -11.7}, {20000, -22.2}};
  for (const auto& p : table) EXPECT_NEAR(Itu468Db(p.hz), p.db, 0.15) << p.hz << " Hz";
}

TEST(Itu468Weighting, WeightedLevelInDbfs) {
  Spectrum s;
  s.rate = 48000;
  s.size = 4800;  // 10 Hz bins
  s.psd.assign(2401, 0.0);
  EXPECT_EQ(Weighted468Dbfs(s), -400);
  // A full-scale sine's power (a mean square of 1/2) at 1 kHz, where the weight is 0 dB: 0 dBFS.
  s.psd[100] = 0.5 / s.BinHz();
  EXPECT_NEAR(Weighted468Dbfs(s), 0.0, 0.1);
  // The same power at 6.3 kHz reads 12.2 dB higher.
  s.psd[100] = 0;
  s.psd[630] = 0.5 / s.BinHz();
  EXPECT_NEAR(Weighted468Dbfs(s), 12.2, 0.15);
}

// The 3-5 kHz figure only where the file reaches 5 kHz: not at 8 kHz, whose Nyquist is 4 kHz.
TEST(NoiseFigures, GiveTheMidBandOnlyWhereItExists) {
  const struct {
    double rate;
    bool band;
  } cases[] = {{8000, false}, {9000, false}, {10000, true}, {44100, true}};
  for (const auto& c : cases) {
    Spectrum s;
    s.rate = c.rate;
    s.size = 1024;
    s.psd.assign(513, 1e-14);
    const std::string text = NoiseFigures(s, FlatRectangularDb(16, c.rate));
    EXPECT_EQ(text.find("3–5 kHz") != std::string::npos, c.band) << c.rate << ": " << text;
    EXPECT_NE(text.find("against flat; "), std::string::npos) << text;
    EXPECT_NE(text.find(" dBFS ITU-R 468"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quillon::render

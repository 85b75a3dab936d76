// The ITU-R 468 noise weighting of the spectrum plots: the curve at the standard's table points,
// and the weighted level of a known density.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillon::render

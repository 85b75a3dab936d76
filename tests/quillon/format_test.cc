// Display texts of the amplitude, bit depth and frequency parameters.
#include "quillon/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillon {
namespace {

TEST(Format, LegacyNumber) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {14000, "1.4E0004"},
      {20000, "2E0004"},
      {12345, "1.234E0004"},  // the tie 1.2345 rounds to even
      {12355, "1.236E0004"},
      {9999, "9999"},
      {9999.5, "1E0004"},  // four digits round up into the next decade
      {200, "200"},
      {1, "1"},
      {0.5, "0.5"},
      {1.0 / 3, "0.3333"},
      {0.00004, "0"},
      {0.00035, "0.0003"},  // single(0.00035) lies below the tie
      {1.00005, "1"},
      {0.00025, "0.0003"},
      {4, "4"},
      {0, "0"},
      {-0.00004, "0"},
      {1234.56, "1235"},
      {-14000, "-1.4E0004"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLegacyNumber(c.v), c.text) << c.v;
}

TEST(Format, DepthAndFrequencyShowZeroWithoutTheirPresenceFlag) {
  EXPECT_EQ(formatDepth(1, false), "0");
  EXPECT_EQ(formatDepth(1, true), "1");
  EXPECT_EQ(formatDepth(16, false), "16");
  EXPECT_EQ(formatDepth(24.5, true), "24");
  EXPECT_EQ(formatDepth(25.5, true), "26");
  EXPECT_EQ(formatDepth(32, true), "32");

  EXPECT_EQ(formatFrequency(200, false), "0");
  EXPECT_EQ(formatFrequency(200, true), "200");
  EXPECT_EQ(formatFrequency(14000, false), "1.4E0004");
  EXPECT_EQ(formatFrequency(20000, true), "2E0004");
}

}  // namespace
}  // namespace quillon

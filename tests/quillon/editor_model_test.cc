// The editor model's pure parts: frequency positions, the bit-depth parser, the host key table,
// the list texts, and the processor's shown values and edit targets.
#include "quillon/editor_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quillon/processor.h"
#include "quillon/shelf.h"

namespace quillon {
namespace {

TEST(FrequencyPosition, EndsAndRoundTripOverEveryPosition) {
  EXPECT_EQ(frequencyPosition(200), 0);
  EXPECT_EQ(frequencyPosition(20000), 1000);
  EXPECT_EQ(frequencyAtPosition(0), 200);
  EXPECT_EQ(frequencyAtPosition(1000), 20000);
  double previous = 0;
  for (int p = 0; p <= 1000; ++p) {
    const double f = frequencyAtPosition(p);
    ASSERT_EQ(f, static_cast<float>(f)) << p;  // single precision by definition
    ASSERT_EQ(frequencyPosition(f), p) << f;
    if (p > 0) {
      ASSERT_GT(f, previous) << p;
    }
    previous = f;
  }
}

TEST(FrequencyPosition, FollowsTheLogarithmicCurve) {
  // The frequency whose exact position is 500 lies at 200 + 198 * (sqrt(101) - 1).
  const double mid = 200 + 198 * (std::sqrt(101.0) - 1);
  EXPECT_EQ(frequencyPosition(mid), 500);
  EXPECT_EQ(frequencyPosition(14000), 923);
  EXPECT_EQ(frequencyPosition(1000), 350);
}

TEST(SpinEditValue, Table) {
  struct row {
    const char* text;
    bool ok;
    int32_t value;
  } rows[] = {
      {"16", true, 16},
      {"+5", true, 5},
      {"05", true, 5},
      {"-3", true, -3},
      {"0x1f", true, 31},
      {"0X1F", true, 31},
      {"$20", true, 32},
      {"x10", true, 16},
      {"-x10", true, -16},
      {"+0x8", true, 8},
      {"0xffffffff", true, -1},
      {"-0x80000000", true, std::numeric_limits<int32_t>::min()},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int32_t>::min()},
      {"0", true, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"0x", false, 0},
      {"$", false, 0},
      {"2147483648", false, 0},
      {"0x100000000", false, 0},
      {"1 ", false, 0},
      {" 1", false, 0},
      {"1e2", false, 0},
      {"++1", false, 0},
      {"0xg", false, 0},
      {"$0x5", false, 0},
      {"\xef\xbf\xbd", false, 0},
  };
  for (const row& r : rows) {
    tessel::Result<int32_t> got = spinEditValue(r.text);
    EXPECT_EQ(got.ok(), r.ok) << '"' << r.text << '"';
    if (r.ok) {
      EXPECT_EQ(got.value, r.value) << '"' << r.text << '"';
    }
  }
}

TEST(EditorTables, KeySymbolsAndListTexts) {
  const std::pair<int, uint32_t> keys[] = {
      {1, 65288},  {2, 65289},  {4, 65293},  {6, 65307},  {7, 32},     {9, 65367},  {10, 65360},
      {11, 65361}, {12, 65362}, {13, 65363}, {14, 65364}, {15, 65365}, {16, 65366}, {22, 65535},
      {0, 0},      {3, 0},      {5, 0},      {8, 0},      {17, 0},     {19, 0},     {21, 0},
  };
  for (auto [code, symbol] : keys) EXPECT_EQ(ditherKeySymbols[code], symbol) << code;

  EXPECT_EQ(ditherTypeTexts[0], "none");
  EXPECT_EQ(ditherTypeTexts[4], "Fast Gauss");
  EXPECT_EQ(noiseShaperTexts[9], "F-weighting (9th Order)");
  EXPECT_EQ(noiseShaperTexts[10], "Sony \"Super Bit Mapping\"");
  EXPECT_EQ(noiseShaperTexts[11], "Reduced \"Super Bit Mapping\"");
  EXPECT_EQ(noiseShaperTexts[15], "Experimental");
}

TEST(EditorValues, DefaultsPresetsAndShownRules) {
  processor shelf(editionKind::standard);
  auto v = shelf.editorValues();
  EXPECT_EQ(v, (std::array<double, 5>{16, 1, 2, 1, 923}));

  processor fir(editionKind::fir);
  fir.Control(kShapeID).SetPlain(12);
  EXPECT_EQ(fir.editorValues(), (std::array<double, 5>{16, 1, 2, 1, 12}));

  // A program without bit depth and frequency shows both as 0.
  shelf.ApplyFactoryProgram(1);
  EXPECT_EQ(shelf.editorValues(), (std::array<double, 5>{0, 0, 0, 0, 0}));
  shelf.HasDepth().SetNormalized(1);
  shelf.HasFrequency()->SetNormalized(1);
  EXPECT_EQ(shelf.editorValues()[kDepthID], 1);
  EXPECT_EQ(shelf.editorValues()[kShapeID], 0);  // 200 Hz

  // The limit shows on only above one half; the amplitude in single precision.
  shelf.Control(kLimitID).SetNormalized(0.5);
  EXPECT_EQ(shelf.editorValues()[kLimitID], 0);
  shelf.Control(kLimitID).SetNormalized(0.5000001);
  EXPECT_EQ(shelf.editorValues()[kLimitID], 1);
  shelf.Control(kAmplitudeID).SetPlain(0.1);
  EXPECT_EQ(shelf.editorValues()[kAmplitudeID], static_cast<double>(0.1f));
  EXPECT_NE(shelf.editorValues()[kAmplitudeID], 0.1);

  // The shown position is that of the frequency the shelf runs at.
  shelf.Control(kShapeID).SetPlain(1000);
  EXPECT_EQ(shelf.editorValues()[kShapeID], frequencyPosition(shelf.ShelfFrequency()));
}

TEST(EditorChange, TargetsAndChangedTable) {
  processor shelf(editionKind::standard);
  processor fir(editionKind::fir);
  const tessel::param::Parameter& depth = shelf.Control(kDepthID);
  const tessel::param::Parameter& amp = shelf.Control(kAmplitudeID);
  const tessel::param::Parameter& freq = shelf.Control(kShapeID);
  const double sqrtHalf = std::sqrt(0.5);  // amplitude 2 of 4 in square-root space
  struct row {
    const char* what;
    processor* p;
    int id, mode;
    double plain, shownDepth;
    double normalized;
    bool changed;
  } rows[] = {
      {"depth set", &shelf, 0, kEditSet, 8, 16, depth.Normalize(8), true},
      {"depth set unchanged", &shelf, 0, kEditSet, 16, 16, depth.Normalize(16), false},
      {"depth step", &shelf, 0, kEditStep, 1, 16, depth.Normalize(17), true},
      {"depth step from the shown depth", &shelf, 0, kEditStep, -1, 5, depth.Normalize(4), true},
      {"depth clamped high", &shelf, 0, kEditSet, 40, 16, 1, true},
      {"depth clamped low", &shelf, 0, kEditStep, -1, 1, 0, true},
      {"depth NaN", &shelf, 0, kEditSet, NAN, 16, 0, false},
      {"limit", &shelf, 1, kEditSet, 0, 16, 0, true},
      {"dither type", &shelf, 2, kEditSet, 4, 16, 1, true},
      {"amplitude set", &shelf, 3, kEditSet, 2, 16, 0.5, true},
      {"amplitude set in single", &shelf, 3, kEditSet, 1.00000001, 16, 0.25, false},
      {"amplitude drag", &shelf, 3, kEditDrag, sqrtHalf - 0.5, 16,
       amp.Normalize(static_cast<float>(4 * sqrtHalf * sqrtHalf)), true},
      {"amplitude step to the top", &shelf, 3, kEditStep, 2, 16, 1, true},
      {"amplitude step to the bottom", &shelf, 3, kEditStep, -2, 16, 0, true},
      {"amplitude track sets", &shelf, 3, kEditTrack, 3, 16, 0.75, true},
      {"amplitude set clamped", &shelf, 3, kEditSet, 9, 16, 1, true},
      {"amplitude infinite", &shelf, 3, kEditSet, INFINITY, 16, 0, false},
      {"frequency position", &shelf, 4, kEditSet, 500, 16, freq.Normalize(frequencyAtPosition(500)),
       true},
      {"frequency beyond the end", &shelf, 4, kEditSet, 5000, 16, 1, true},
      {"noise shaper", &fir, 4, kEditSet, 15, 16, 1, true},
      {"noise shaper unchanged", &fir, 4, kEditSet, 0, 16, 0, false},
      {"no such control", &shelf, 5, kEditSet, 1, 16, 0, false},
      {"negative id", &shelf, -1, kEditSet, 1, 16, 0, false},
  };
  for (const row& r : rows) {
    processor::editorChangeResult got = r.p->editorChange(r.id, r.mode, r.plain, r.shownDepth);
    EXPECT_EQ(got.changed, r.changed) << r.what;
    if (r.changed) {
      EXPECT_DOUBLE_EQ(got.normalized, r.normalized) << r.what;
    }
  }
}

TEST(EditorChange, MissingPresenceMakesAnEqualValueAChange) {
  processor shelf(editionKind::standard);
  shelf.ApplyFactoryProgram(1);  // depth 1 and 200 Hz, both flagged absent
  EXPECT_TRUE(shelf.editorChange(kDepthID, kEditSet, 1, 0).changed);
  EXPECT_TRUE(shelf.editorChange(kShapeID, kEditSet, 0, 16).changed);
  shelf.HasDepth().SetNormalized(1);
  shelf.HasFrequency()->SetNormalized(1);
  EXPECT_FALSE(shelf.editorChange(kDepthID, kEditSet, 1, 1).changed);
  EXPECT_FALSE(shelf.editorChange(kShapeID, kEditSet, 0, 16).changed);

  processor fir(editionKind::fir);
  fir.HasDepth().SetNormalized(0);
  EXPECT_TRUE(fir.editorChange(kDepthID, kEditSet, 16, 0).changed);
  EXPECT_FALSE(fir.editorChange(kShapeID, kEditSet, 0, 0).changed);
}

}  // namespace
}  // namespace quillon

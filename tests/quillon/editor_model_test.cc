// The editor model's pure parts: frequency positions, the bit-depth parser, the host key table,
// the list texts, and the processor's shown values and edit targets.
#include "quillon/editor_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "quillon/processor.h"
#include "quillon/shelf.h"

namespace quillon {
namespace {

// The positions run from 0 to 1000 for 200 to 20000 Hz. Every whole position must survive the trip
// to a frequency and back, since an editor that writes a position and reads it again would
// otherwise see the value drift.
TEST(FrequencyPosition, EndsAndRoundTripOverEveryPosition) {
  EXPECT_EQ(frequencyPosition(200), 0);
  EXPECT_EQ(frequencyPosition(20000), 1000);
  EXPECT_EQ(frequencyAtPosition(0), 200);
  EXPECT_EQ(frequencyAtPosition(1000), 20000);
  double previous = 0;
  for (int p = 0; p <= 1000; ++p) {
    const double f = frequencyAtPosition(p);
    // ASSERT rather than EXPECT, so the first bad position ends the loop instead of printing up to
    // a thousand failures.
    ASSERT_EQ(f, static_cast<float>(f)) << p;  // single precision by definition
    ASSERT_EQ(frequencyPosition(f), p) << f;
    if (p > 0) {
      // Strictly rising means that no two positions share a frequency, even after the rounding to
      // single precision.
      ASSERT_GT(f, previous) << p;
    }
    previous = f;
  }
}

TEST(FrequencyPosition, FollowsTheLogarithmicCurve) {
  // The frequency whose exact position is 500 lies at 200 + 198 * (sqrt(101) - 1).
  const double mid = 200 + 198 * (std::sqrt(101.0) - 1);
  // With position = 1000 * ln(1 + (f - 200) / 198) / ln(101), this frequency gives ln(sqrt(101)) /
  // ln(101), which is one half. The next two lines show rounding to the nearest whole position:
  // 14000 Hz lies at about 922.7 and gives 923, 1000 Hz lies at about 350.5 (350.475) and gives
  // 350.
  EXPECT_EQ(frequencyPosition(mid), 500);
  EXPECT_EQ(frequencyPosition(14000), 923);
  EXPECT_EQ(frequencyPosition(1000), 350);
}

// The strict parser: an optional sign, then decimal digits or hex digits after 0x, x or $, with
// nothing before or after, not even a space. Hex may fill all 32 bits and is read as a bit
// pattern, so 0xffffffff is -1, while decimal 2147483648 is already too large and fails.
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
    // The value of a failed parse is left unchecked; the 0 in those rows is only a filler.
    if (r.ok) {
      EXPECT_EQ(got.value, r.value) << '"' << r.text << '"';
    }
  }
}

// A number too long for 32 bits reads as the end of the range on its side; anything that is
// not a number reads as none.
TEST(EditorParse, SpinEditNumberSaturatesOnlyNumbers) {
  // Overflow saturates only when the whole text is a number. 99999999999x is too long before its
  // last character is reached, yet must read as none, so a parser may not return the limit as soon
  // as the digits overflow.
  const struct {
    const char* text;
    std::optional<int32_t> number;
  } rows[] = {
      {"24", 24},
      {"-0x5", -5},
      {"2147483648", std::numeric_limits<int32_t>::max()},
      {"9999999999", std::numeric_limits<int32_t>::max()},
      {"-2147483649", std::numeric_limits<int32_t>::min()},
      {"0x100000000", std::numeric_limits<int32_t>::max()},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"0x", std::nullopt},
      {"99999999999x", std::nullopt},
      {"0x1fffffffffg", std::nullopt},
  };
  // Compares optionals, so an empty result differs from every number, 0 included.
  for (const auto& r : rows) EXPECT_EQ(spinEditNumber(r.text), r.number) << '"' << r.text << '"';
}

TEST(EditorTables, HostKeysAndListTexts) {
  using namespace tessel::panel;
  // Pairs of host key code and expected key. The codes paired with KeyNone are gaps inside the
  // table, which must stay in place because the table is indexed by the code itself.
  const std::pair<int, Key> keys[] = {
      {1, KeyBackspace}, {2, KeyTab},     {4, KeyEnter},     {6, KeyEscape},  {7, KeySpace},
      {9, KeyEnd},       {10, KeyHome},   {11, KeyLeft},     {12, KeyUp},     {13, KeyRight},
      {14, KeyDown},     {15, KeyPageUp}, {16, KeyPageDown}, {22, KeyDelete}, {0, KeyNone},
      {3, KeyNone},      {5, KeyNone},    {8, KeyNone},      {17, KeyNone},   {19, KeyNone},
      {21, KeyNone},
  };
  for (auto [code, key] : keys) EXPECT_EQ(ditherHostKeys[code], key) << code;
  // A host key: the code names a control character's key; other characters are the key's own.
  const struct {
    // Character, code, then modifier bits. In these rows bit 1 gives Shift, bits 2 and 8 both give
    // Control, and bit 4 gives nothing. The row with '9' carries code 12, which is KeyUp in the
    // table, and must still come out as a plain character.
    tessel::plugin::EditorKey host;
    ditherKey want;
  } hostKeys[] = {
      {{0, 14, 0}, {KeyDown, 0, false, 0}},
      {{8, 1, 0}, {KeyBackspace, 8, false, 0}},
      {{3, 0, 8}, {KeyNone, 3, false, ModControl}},       // Ctrl+C as ETX, no named key
      {{0, 50, 0}, {KeyNone, 0, false, 0}},               // a code beyond the table
      {{' ', 0, 0}, {KeySpace, U' ', false, 0}},          // the space character is the space key
      {{'9', 12, 1}, {KeyNone, U'9', false, ModShift}},   // a character's code is not looked at
      {{'a', 0, 2}, {KeyNone, U'a', false, ModControl}},  // Alternate acts as Control
      {{0xFF50, 0, 4}, {KeyNone, 0xFF50, false, 0}},      // a character, not a keysym; Command
  };
  for (const auto& c : hostKeys) {
    const ditherKey got = hostKey(c.host);
    EXPECT_EQ(got.key, c.want.key) << c.host.Character << " " << c.host.Code;
    EXPECT_EQ(got.rune, c.want.rune) << c.host.Character << " " << c.host.Code;
    EXPECT_EQ(got.keypad, false);
    EXPECT_EQ(got.mods, c.want.mods) << c.host.Character << " " << c.host.Code;
  }

  // The texts are looked up by index, so reordering a list changes what a stored value is shown
  // as. Index 4 here and 15 below are the top values of their parameters: the change table further
  // down normalises both to 1.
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
  // Ordered by control id: bit depth, limit, dither type, amplitude, shape. For the shelf the last
  // is a position, and 923 is the one that 14000 Hz maps to.
  EXPECT_EQ(v, (std::array<double, 5>{16, 1, 2, 1, 923}));

  processor fir(editionKind::fir);
  fir.Control(kShapeID).SetPlain(12);
  // In the fir edition the fifth value is the noise shaper's index as it stands, with no frequency
  // curve applied.
  EXPECT_EQ(fir.editorValues(), (std::array<double, 5>{16, 1, 2, 1, 12}));

  // A program without bit depth and frequency shows both as 0.
  shelf.ApplyFactoryProgram(1);
  EXPECT_EQ(shelf.editorValues(), (std::array<double, 5>{0, 0, 0, 0, 0}));
  // Setting the presence flags alone brings out the values stored underneath: a depth of 1 and 200
  // Hz, the latter at position 0.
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
  // 0.1f widens to about 0.1000000015, so this fails if the amplitude is passed through in double
  // precision.
  EXPECT_NE(shelf.editorValues()[kAmplitudeID], 0.1);

  // The shown position is that of the frequency the shelf runs at.
  shelf.Control(kShapeID).SetPlain(1000);
  EXPECT_EQ(shelf.editorValues()[kShapeID], frequencyPosition(shelf.ShelfFrequency()));
}

TEST(EditorChange, TargetsAndChangedTable) {
  // All rows share these two processors at their defaults, so the table relies on editorChange
  // only computing a result. If it stored the target, the row setting amplitude 2 would spoil the
  // later one that expects 1 to be the current value.
  processor shelf(editionKind::standard);
  processor fir(editionKind::fir);
  const tessel::param::Parameter& depth = shelf.Control(kDepthID);
  const tessel::param::Parameter& amp = shelf.Control(kAmplitudeID);
  const tessel::param::Parameter& freq = shelf.Control(kShapeID);
  // The default amplitude 1 lies at sqrt(1 / 4) = 0.5 there. A drag of sqrtHalf - 0.5 thus ends at
  // sqrtHalf, and 4 * sqrtHalf * sqrtHalf gives 2.
  const double sqrtHalf = std::sqrt(0.5);  // amplitude 2 of 4 in square-root space
  struct row {
    const char* what;
    processor* p;
    int id;
    editMode mode;
    // For set and track, plain is the target; for step and drag it is a distance. A depth step
    // starts from shownDepth, not the stored depth: -1 from a shown 5 gives 4 while 16 is stored.
    // An amplitude step of 2 reaches the top, where a linear one from 1 would stop at 3, or 0.75
    // normalised.
    double plain, shownDepth;
    double normalized;
    // False both for a target equal to the current value and for input that is refused, such as
    // NaN, infinity or an unknown id. Finite values out of range are clamped instead. 1.00000001
    // counts as equal because it rounds to 1 in single precision.
    bool changed;
  } rows[] = {
      {"depth set", &shelf, 0, editMode::set, 8, 16, depth.Normalize(8), true},
      {"depth set unchanged", &shelf, 0, editMode::set, 16, 16, depth.Normalize(16), false},
      {"depth step", &shelf, 0, editMode::step, 1, 16, depth.Normalize(17), true},
      {"depth step from the shown depth", &shelf, 0, editMode::step, -1, 5, depth.Normalize(4),
       true},
      {"depth clamped high", &shelf, 0, editMode::set, 40, 16, 1, true},
      {"depth clamped low", &shelf, 0, editMode::step, -1, 1, 0, true},
      {"depth NaN", &shelf, 0, editMode::set, NAN, 16, 0, false},
      {"limit", &shelf, 1, editMode::set, 0, 16, 0, true},
      {"dither type", &shelf, 2, editMode::set, 4, 16, 1, true},
      {"amplitude set", &shelf, 3, editMode::set, 2, 16, 0.5, true},
      {"amplitude set in single", &shelf, 3, editMode::set, 1.00000001, 16, 0.25, false},
      {"amplitude drag", &shelf, 3, editMode::drag, sqrtHalf - 0.5, 16,
       amp.Normalize(static_cast<float>(4 * sqrtHalf * sqrtHalf)), true},
      {"amplitude step to the top", &shelf, 3, editMode::step, 2, 16, 1, true},
      {"amplitude step to the bottom", &shelf, 3, editMode::step, -2, 16, 0, true},
      {"amplitude track sets", &shelf, 3, editMode::track, 3, 16, 0.75, true},
      {"amplitude set clamped", &shelf, 3, editMode::set, 9, 16, 1, true},
      {"amplitude infinite", &shelf, 3, editMode::set, INFINITY, 16, 0, false},
      {"frequency position", &shelf, 4, editMode::set, 500, 16,
       freq.Normalize(frequencyAtPosition(500)), true},
      {"frequency beyond the end", &shelf, 4, editMode::set, 5000, 16, 1, true},
      {"noise shaper", &fir, 4, editMode::set, 15, 16, 1, true},
      {"noise shaper unchanged", &fir, 4, editMode::set, 0, 16, 0, false},
      {"no such control", &shelf, 5, editMode::set, 1, 16, 0, false},
      {"negative id", &shelf, -1, editMode::set, 1, 16, 0, false},
  };
  for (const row& r : rows) {
    processor::editorChangeResult got = r.p->editorChange(r.id, r.mode, r.plain, r.shownDepth);
    EXPECT_EQ(got.changed, r.changed) << r.what;
    // The normalised value has a meaning only when something changed, so it is not compared
    // otherwise.
    if (r.changed) {
      EXPECT_DOUBLE_EQ(got.normalized, r.normalized) << r.what;
    }
  }
}

TEST(EditorChange, MissingPresenceMakesAnEqualValueAChange) {
  processor shelf(editionKind::standard);
  shelf.ApplyFactoryProgram(1);  // depth 1 and 200 Hz, both flagged absent
  // The stored depth is already 1, but its flag is off and the editor shows 0, so setting 1 must
  // still count as an edit. The same call with the flag on is no change.
  EXPECT_TRUE(shelf.editorChange(kDepthID, editMode::set, 1, 0).changed);
  EXPECT_TRUE(shelf.editorChange(kShapeID, editMode::set, 0, 16).changed);
  shelf.HasDepth().SetNormalized(1);
  shelf.HasFrequency()->SetNormalized(1);
  EXPECT_FALSE(shelf.editorChange(kDepthID, editMode::set, 1, 1).changed);
  EXPECT_FALSE(shelf.editorChange(kShapeID, editMode::set, 0, 16).changed);

  processor fir(editionKind::fir);
  fir.HasDepth().SetNormalized(0);
  EXPECT_TRUE(fir.editorChange(kDepthID, editMode::set, 16, 0).changed);
  // The cleared depth flag must affect the depth alone: shaper 0 is the current value, so setting
  // it stays no change.
  EXPECT_FALSE(fir.editorChange(kShapeID, editMode::set, 0, 0).changed);
}

}  // namespace
}  // namespace quillon

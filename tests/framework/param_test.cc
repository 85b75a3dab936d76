// Tests of parameters: normalisation, builder validation, display texts, list parameters, registry.
#include "framework/param.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace tessel::param {
namespace {

// Checks parameters from definition to lookup: the mapping between plain and normalised values,
// what the builder accepts, display texts and their parsing, option lists, and the registry.
// Parameters hold a normalised value from 0 to 1, while ranges, defaults, formatters and parsers
// work in plain units, so most expected numbers come from converting one into the other. Building
// always hands back a parameter, with any errors beside it. The last test adds to a registry while
// another thread reads it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The step count must equal the span, 32 - 1 = 31, so that each step is one whole plain unit.
std::shared_ptr<Parameter> bitDepth() {
  return New(0, "Bit Depth").Range(1, 32).Steps(31).Build();
}
// The default is given in plain units and stored normalised. On this curve 14000 becomes log(1 +
// 10 * 13800 / 19800) / log(11), about 0.866.
std::shared_ptr<Parameter> frequency() {
  return New(4, "Frequency").Range(200, 20000).Logarithmic(10).Default(14000).Unit("Hz").Build();
}

TEST(ParameterTest, NormalizeAndDenormalize) {
  auto linear = New(1, "Amount").Range(-2, 6).Build();
  auto depth = bitDepth();
  auto freq = frequency();
  // Each step is 0.25 wide, which puts the rounding boundary at a number doubles hold exactly:
  // 0.125 * 4 = 0.5 goes up to 1, and 0.12 * 4 = 0.48 goes down to 0.
  auto quarter = New(2, "Quarter").Range(0, 4).Steps(4).Build();
  // The curve divides by log(1 + factor), here with factor 10, so that Max lands on 1.
  const double logScale = std::log(11.0);

  struct Case {
    const char* what;
    std::function<double()> got;
    double want;
  };
  // On the range -2..6, plain 0 is (0 + 2) / 8 = 0.25, and 0.75 maps back to -2 + 0.75 * 8 = 4.
  // Steps are rounded only on the way to plain: 0.5 of 31 steps is 15.5, rounded to 16, plus Min 1
  // gives 17, while 1.5 normalises to 0.5 / 31 unrounded. NaN acts as the lower end in both
  // directions.
  const Case cases[] = {
      {"linear normalize NaN", [&] { return linear->Normalize(kNaN); }, 0},
      {"linear normalize mid", [&] { return linear->Normalize(0); }, 0.25},
      {"linear normalize clamps high", [&] { return linear->Normalize(100); }, 1},
      {"linear normalize clamps low", [&] { return linear->Normalize(-100); }, 0},
      {"linear denormalize NaN is Min", [&] { return linear->Denormalize(kNaN); }, -2},
      {"linear denormalize", [&] { return linear->Denormalize(0.75); }, 4},
      {"linear denormalize clamps", [&] { return linear->Denormalize(1.5); }, 6},
      {"stepped denormalize 0.5", [&] { return depth->Denormalize(0.5); }, 17},
      {"stepped normalize 16", [&] { return depth->Normalize(16); }, 15.0 / 31.0},
      {"stepped normalize is not rounded", [&] { return depth->Normalize(1.5); }, 0.5 / 31.0},
      {"stepped normalize NaN", [&] { return depth->Normalize(kNaN); }, 0},
      {"stepped denormalize NaN", [&] { return depth->Denormalize(kNaN); }, 1},
      {"stepped rounds halves away from zero", [&] { return quarter->Denormalize(0.125); }, 1},
      {"stepped rounds below half down", [&] { return quarter->Denormalize(0.12); }, 0},
      {"curve normalize 14000", [&] { return freq->Normalize(14000); },
       std::log(1 + 10 * (14000.0 - 200) / (20000.0 - 200)) / logScale},
      {"curve normalize min", [&] { return freq->Normalize(200); }, 0},
      {"curve normalize max", [&] { return freq->Normalize(20000); }, 1},
      {"curve denormalize 0 exactly Min", [&] { return freq->Denormalize(0); }, 200},
      {"curve denormalize 1 exactly Max", [&] { return freq->Denormalize(1); }, 20000},
      {"curve denormalize NaN", [&] { return freq->Denormalize(kNaN); }, 200},
  };
  // EXPECT_DOUBLE_EQ lets the last few bits differ, which is why the two ends of the curve are
  // compared again below with EXPECT_EQ.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.got(), c.want) << c.what;
  }
  EXPECT_EQ(freq->Denormalize(0), 200.0);  // exactly, not within rounding
  EXPECT_EQ(freq->Denormalize(1), 20000.0);
}

TEST(ParameterTest, CurveRoundTripsAndStaysInRange) {
  auto freq = frequency();
  for (double plain : {200.5, 440.0, 1000.0, 5000.0, 14000.0, 19999.0}) {
    // The tolerance grows with the value, as rounding in the logarithm and its inverse does.
    EXPECT_NEAR(freq->Denormalize(freq->Normalize(plain)), plain, plain * 1e-12) << plain;
  }
  // Rounding must not carry a value past either end of the range, so the sweep covers 0 and 1 and
  // 999 points between them.
  for (int i = 0; i <= 1000; ++i) {
    double v = freq->Denormalize(i / 1000.0);
    EXPECT_GE(v, 200.0);
    EXPECT_LE(v, 20000.0);
  }
}

// Finite values outside the range are clamped, but an infinity is ignored like NaN and does not
// jump to an end. The value set before must survive both setters.
TEST(ParameterTest, SetNormalizedClampsAndIgnoresNonFinite) {
  auto p = New(1, "Amount").Default(0.5).Build();
  EXPECT_EQ(p->GetNormalized(), 0.5);
  for (double bad : {kNaN, kInf, -kInf}) {
    p->SetNormalized(bad);
    EXPECT_EQ(p->GetNormalized(), 0.5) << bad;
    p->SetPlain(bad);
    EXPECT_EQ(p->GetNormalized(), 0.5) << bad;
  }
  p->SetNormalized(1.7);
  EXPECT_EQ(p->GetNormalized(), 1.0);
  p->SetNormalized(-0.3);
  EXPECT_EQ(p->GetNormalized(), 0.0);

  auto depth = bitDepth();
  // 16 lies 15 steps above Min, so 15 / 31 is stored, and reading it back gives 16 again.
  depth->SetPlain(16);
  EXPECT_DOUBLE_EQ(depth->GetNormalized(), 15.0 / 31.0);
  EXPECT_DOUBLE_EQ(depth->GetPlain(), 16);
}

TEST(ParameterTest, SmootherFollowsPlainTargetBeyondThreshold) {
  auto p = New(1, "Gain").Range(0, 10).Build();
  Smoother s;
  // The threshold is in plain units, like the target: on this range a change of 0.05 in the
  // normalised value counts as 0.5.
  s.SetThreshold(0.5);
  p->AttachSmoother(&s);
  p->SetNormalized(0.5);
  EXPECT_EQ(s.Target(), 5.0);
  EXPECT_TRUE(s.IsSmoothing());

  // Cleared by hand, so that the check below shows the small change did not start smoothing again.
  s.smoothing.store(false);
  p->SetNormalized(0.52);  // 5.2 lies within the threshold of 5
  EXPECT_EQ(s.Target(), 5.0);
  EXPECT_FALSE(s.IsSmoothing());
  // The threshold holds back only the smoother; the parameter itself takes every change.
  EXPECT_EQ(p->GetNormalized(), 0.52);

  s.SetTarget(kNaN);
  EXPECT_EQ(s.Target(), 5.0);
  // Once detached, the smoother must not follow. The jump to plain 10 is far beyond the threshold
  // and would show if it still did.
  p->AttachSmoother(nullptr);
  p->SetNormalized(1);
  EXPECT_EQ(s.Target(), 5.0);
}

TEST(BuilderTest, NewAndBuildFillTheParameter) {
  auto freq = frequency();
  EXPECT_EQ(freq->ID, 4u);
  EXPECT_EQ(freq->Name, "Frequency");
  EXPECT_EQ(freq->ShortName, "Frequency");
  EXPECT_EQ(freq->Unit, "Hz");
  EXPECT_EQ(freq->Flags, kCanAutomate);
  EXPECT_EQ(freq->UnitID, 0);
  EXPECT_EQ(freq->StepCount, 0);
  EXPECT_EQ(freq->LogarithmicFactor(), 10.0);
  // The scale is kept as log1p of the factor, the divisor that Normalize uses on the curve.
  EXPECT_EQ(freq->LogarithmicScale(), std::log1p(10.0));
  EXPECT_EQ(freq->DefaultValue, freq->Normalize(14000));
  EXPECT_EQ(freq->GetNormalized(), freq->DefaultValue);
  EXPECT_EQ(freq->GetSmoother(), nullptr);

  // Toggle sets the range 0..1 with one step, and AddFlags adds to the default automation flag
  // without replacing it.
  auto toggle = New(9, "Limit").Toggle().Default(1).AddFlags(kIsProgramChange).Build();
  EXPECT_EQ(toggle->Min, 0);
  EXPECT_EQ(toggle->Max, 1);
  EXPECT_EQ(toggle->StepCount, 1);
  EXPECT_EQ(toggle->DefaultValue, 1);
  EXPECT_EQ(toggle->Flags, kCanAutomate | kIsProgramChange);

  // TryBuild returns the parameter and the error together; an error that tests false means the
  // definition is valid.
  auto valid = New(0, "Bit Depth").Range(1, 32).Steps(31).Default(16).TryBuild();
  EXPECT_FALSE(valid.err) << valid.err.Text();
  EXPECT_DOUBLE_EQ(valid.value->DefaultValue, 15.0 / 31.0);
}

// An invalid setting does not stop the builder. The errors are joined by newlines, and each must
// still be recognisable by its sentinel within the joined error.
TEST(BuilderTest, ValidationCollectsEveryErrorInOrder) {
  struct Case {
    const char* what;
    std::function<Builder()> make;
    std::string text;
    std::vector<Sentinel const*> sentinels;
  };
  // Steps, Default and Logarithmic report a bad argument when called, whereas name, range and span
  // are judged at build time. That is why the range error comes last in the final case. A range of
  // 1..32 spans 31, so 30 steps fail. The range 0..Inf passes the check of max against min and
  // fails only because a curve needs a finite span.
  const Case cases[] = {
      {"empty name",
       [] { return New(1, ""); },
       "parameter name must not be empty",
       {&ErrMissingName}},
      {"inverted range",
       [] { return New(1, "Gain").Range(5, 1); },
       "\"Gain\": min 5, max 1: parameter max must be greater than min",
       {&ErrInvalidRange}},
      {"empty range",
       [] { return New(1, "Gain").Range(2.5, 2.5); },
       "\"Gain\": min 2.5, max 2.5: parameter max must be greater than min",
       {&ErrInvalidRange}},
      {"NaN bound",
       [] { return New(1, "Gain").Range(kNaN, 1); },
       "\"Gain\": min NaN, max 1: parameter max must be greater than min",
       {&ErrInvalidRange}},
      {"span differs from steps",
       [] { return New(0, "Bit Depth").Range(1, 32).Steps(30); },
       "\"Bit Depth\": range 1..32 does not span 30 steps: invalid step count",
       {&ErrInvalidStepCount}},
      {"negative steps",
       [] { return New(1, "Mode").Steps(-2); },
       "step count -2: invalid step count",
       {&ErrInvalidStepCount}},
      {"default not finite",
       [] { return New(1, "Gain").Default(kInf); },
       "default value +Inf: invalid number",
       {&ErrInvalidNumber}},
      {"curve factor zero",
       [] { return New(1, "Gain").Logarithmic(0); },
       "factor 0: invalid logarithmic curve factor",
       {&ErrInvalidCurveFactor}},
      {"curve factor NaN",
       [] { return New(1, "Gain").Logarithmic(kNaN); },
       "factor NaN: invalid logarithmic curve factor",
       {&ErrInvalidCurveFactor}},
      {"curve on stepped, empty name",
       [] { return New(1, "").Range(0, 4).Steps(4).Logarithmic(2); },
       "parameter name must not be empty\n"
       "\"\": logarithmic normalization requires a continuous parameter: invalid step count",
       {&ErrMissingName, &ErrInvalidStepCount}},
      {"curve on infinite span",
       [] { return New(1, "F\"q").Range(0, kInf).Logarithmic(10); },
       "\"F\\\"q\": logarithmic normalization requires a finite range span: "
       "parameter max must be greater than min",
       {&ErrInvalidRange}},
      {"builder errors come first, in call order",
       [] { return New(1, "X").Logarithmic(-1).Steps(-1).Default(kNaN).Range(3, 1.5); },
       "factor -1: invalid logarithmic curve factor\n"
       "step count -1: invalid step count\n"
       "default value NaN: invalid number\n"
       "\"X\": min 3, max 1.5: parameter max must be greater than min",
       {&ErrInvalidCurveFactor, &ErrInvalidStepCount, &ErrInvalidNumber, &ErrInvalidRange}},
  };
  // Each case is tested against this whole list, so a sentinel that it does not name must not
  // match either.
  const Sentinel* all[] = {&ErrInvalidNumber, &ErrUnknownOption,      &ErrMissingName,
                           &ErrInvalidRange,  &ErrInvalidCurveFactor, &ErrInvalidStepCount,
                           &ErrNoOptions,     &ErrDuplicateID};
  for (const Case& c : cases) {
    auto built = c.make().TryBuild();
    // Even a failed build has to hand back a parameter, and the error has to test true.
    ASSERT_TRUE(built.value) << c.what;
    ASSERT_TRUE(built.err) << c.what;
    EXPECT_EQ(built.err.Text(), c.text) << c.what;
    for (const Sentinel* s : all) {
      bool want = std::find(c.sentinels.begin(), c.sentinels.end(), s) != c.sentinels.end();
      EXPECT_EQ(Is(built.err, Error(*s)), want) << c.what << ": " << s->text;
    }
  }
}

TEST(BuilderTest, InvalidDefinitionStillYieldsUsableParameter) {
  // The default of 2 on 0..4 becomes 0.5, and 0.5 maps back to step 2. The curve with factor 2
  // would have given about 1.46.
  auto p = New(1, "").Range(0, 4).Steps(4).Logarithmic(2).Default(2).Build();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->DefaultValue, 0.5);
  EXPECT_EQ(p->GetNormalized(), 0.5);
  EXPECT_EQ(p->Denormalize(0.5), 2);  // stepped mapping wins over the curve
  // Rejected builder calls leave the earlier settings alone.
  auto q = New(2, "Mode").Range(0, 3).Steps(3).Steps(-1).Default(1).Default(kNaN).Build();
  // The refused Steps(-1) and Default(NaN) come after valid calls, so 3 steps and the default 1 /
  // 3 must still stand.
  EXPECT_EQ(q->StepCount, 3);
  EXPECT_DOUBLE_EQ(q->DefaultValue, 1.0 / 3.0);
}

TEST(ParameterTest, FormatValueFallsBackToFixedPoint) {
  // Without a formatter, a continuous parameter prints its plain value with two decimals, 0.25 * 4
  // as 1.00, and a stepped one prints none. NaN prints as Min.
  auto amount = New(3, "Dither Amplitude").Range(0, 4).Build();
  EXPECT_EQ(amount->FormatValue(0.25), "1.00");
  EXPECT_EQ(amount->FormatValue(1.0 / 3.0), "1.33");
  EXPECT_EQ(amount->FormatValue(kNaN), "0.00");
  EXPECT_EQ(bitDepth()->FormatValue(0.5), "17");
  auto custom = New(4, "Hz").Range(0, 10).Formatter(
      [](double v) { return "v=" + std::to_string(v); }, nullptr);
  EXPECT_EQ(custom.Build()->FormatValue(0.5), "v=5.000000");
}

TEST(ParameterTest, ParseValue) {
  // Text is read in plain units and the result is normalised: "2" on 0..4 gives 0.5. Numbers
  // outside the range are clamped, so "-3" gives 0 and "9.5" gives 1.
  auto amount = New(3, "Dither Amplitude").Range(0, 4).Build();
  struct Case {
    const char* text;
    double want;
  };
  // Numbers below the smallest double are well formed: they read as zero, unlike overflow.
  for (const Case& c :
       {Case{"2", 0.5}, Case{"+1", 0.25}, Case{"1e0", 0.25}, Case{"-3", 0}, Case{"9.5", 1},
        Case{"0.5", 0.125}, Case{"1e-400", 0}, Case{"-2.5e-99999999999999999999", 0},
        Case{"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000000000001",
             0},
        Case{"0.00001e-400", 0}}) {
    auto got = amount->ParseValue(c.text);
    EXPECT_FALSE(got.err) << c.text << ": " << got.err.Text();
    EXPECT_DOUBLE_EQ(got.value, c.want) << c.text;
  }
  // Nothing is trimmed, and the whole text must be a number. Overflow is judged by the value and
  // not by the exponent alone: both 1000e306 and 0.1e310 are 1e309, beyond the largest double.
  for (const char* bad :
       {"", " 2", "2 ", "abc", "2x", "1e999", "-1e999", "1000e306", "0.1e310", "+", "--1"}) {
    auto got = amount->ParseValue(bad);
    EXPECT_TRUE(Is(got.err, Error(ErrInvalidNumber))) << '"' << bad << "\" " << got.err.Text();
  }

  // The parser below captures this error by reference, so it must outlive the parameter.
  Error parserErr = NewError("custom: no");
  auto custom = New(5, "P")
                    .Range(0, 10)
                    .Formatter(nullptr,
                               [&](std::string_view s) -> Result<double> {
                                 if (s == "five") return {5, {}};
                                 return {0, parserErr};
                               })
                    .Build();
  // The parser answers in plain units, and ParseValue turns its 5 into 0.5.
  EXPECT_EQ(custom->ParseValue("five").value, 0.5);
  // A parser that refuses has the last word: "2" is a valid number, yet the built-in number
  // parsing is not tried. SameAs compares the error itself and not just its text.
  EXPECT_TRUE(custom->ParseValue("2").err.SameAs(parserErr));  // returned unchanged
  EXPECT_EQ(custom->FormatValue(0.5), "5.00");                 // no formatter: fixed point
}

TEST(ChoiceTest, FormatsAndParsesOptions) {
  // The range and step count come from the options: values 0 and 1 give 0..1 with one step. The
  // default is 0 unless it is set.
  auto onOff = Choice(1, "Limit", {{0, "Off", {}}, {1, "On", {"yes", "enabled"}}}).Build();
  EXPECT_EQ(onOff->Flags, kCanAutomate | kIsList);
  EXPECT_EQ(onOff->StepCount, 1);
  EXPECT_EQ(onOff->Min, 0);
  EXPECT_EQ(onOff->Max, 1);
  EXPECT_EQ(onOff->DefaultValue, 0);

  // FormatValue takes a normalised value, so this lets the checks be written with plain option
  // values.
  auto plainText = [&](double plain) { return onOff->FormatValue(onOff->Normalize(plain)); };
  EXPECT_EQ(plainText(0), "Off");
  EXPECT_EQ(plainText(1), "On");

  // A stepped list only ever formats option values; a continuous twin over a wider range reaches
  // the formatter with plain values between and beyond them.
  auto wide = Choice(2, "Wide", {{0, "Off", {}}, {1, "On", {}}}).Range(-10, 10).Steps(0).Build();
  // Plain 1.9 on -10..10 is normalised to 0.595 and comes back as 1.9, which is cut to index 1.
  // Plain 5 and -1 fall outside the two options.
  auto wideText = [&](double plain) { return wide->FormatValue(wide->Normalize(plain)); };
  EXPECT_EQ(wideText(0.7), "Off");  // truncated to index 0
  EXPECT_EQ(wideText(1.9), "On");
  EXPECT_EQ(wideText(5), "Unknown");
  EXPECT_EQ(wideText(-1), "Unknown");

  struct Case {
    const char* text;
    double want;  // plain; NaN = unknown option
  };
  // Names and aliases both ignore case, but only aliases are matched with the spaces trimmed. "
  // on" therefore fails while " YES\t" finds option 1.
  const Case cases[] = {
      {"On", 1},  {"on", 1},     {"OFF", 0},     {" on", kNaN}, {"on ", kNaN},
      {"yes", 1}, {" YES\t", 1}, {"Enabled", 1}, {"", kNaN},    {"maybe", kNaN},
  };
  for (const Case& c : cases) {
    auto got = onOff->ParseValue(c.text);
    // NaN equals nothing, itself included, so the marker has to be tested with isnan.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(Is(got.err, Error(ErrUnknownOption))) << '"' << c.text << '"';
      // The error repeats the text as it was typed, with its spaces.
      EXPECT_EQ(got.err.Text(), std::string("unknown option: ") + c.text);
    } else {
      EXPECT_FALSE(got.err) << '"' << c.text << "\" " << got.err.Text();
      EXPECT_EQ(got.value, onOff->Normalize(c.want)) << '"' << c.text << '"';
    }
  }
}

TEST(ChoiceTest, FirstMatchingOptionWins) {
  // Three options give the range 0..2, so option 1 is 0.5 and the default of 2 is stored as 1.
  auto p = Choice(3, "Mode", {{0, "A", {"x"}}, {1, "B", {"a"}}, {2, "C", {}}}).Default(2).Build();
  EXPECT_EQ(p->ParseValue("a").value, 0);     // the name of option 0 before the alias of option 1
  EXPECT_EQ(p->ParseValue(" a").value, 0.5);  // untrimmed name fails, trimmed alias matches
  EXPECT_EQ(p->DefaultValue, 1);
  EXPECT_EQ(p->FormatValue(0.5), "B");
}

TEST(ChoiceTest, InvalidOptionLists) {
  // With no options the parameter falls back to the range 0..1. Its text is then empty, not the
  // fixed-point "0.50", but numbers can still be parsed.
  auto none = Choice(7, "Empty", {}).TryBuild();
  EXPECT_EQ(none.err.Text(), "\"Empty\": choice parameter requires at least one option");
  EXPECT_TRUE(Is(none.err, Error(ErrNoOptions)));
  EXPECT_EQ(none.value->Min, 0);
  EXPECT_EQ(none.value->Max, 1);
  EXPECT_EQ(none.value->FormatValue(0.5), "");
  EXPECT_EQ(none.value->ParseValue("1").value, 1);  // no parser: read as a number

  // The step count is one less than the number of options, here 1, but the values span 0..2.
  // Option values therefore have to follow each other without gaps.
  auto gap = Choice(8, "Gap", {{0, "A", {}}, {2, "B", {}}}).TryBuild();
  EXPECT_EQ(gap.err.Text(), "\"Gap\": range 0..2 does not span 1 steps: invalid step count");
}

TEST(RegistryTest, LooksUpByIdAndOrder) {
  Registry reg;
  EXPECT_EQ(reg.Count(), 0);
  EXPECT_EQ(reg.GetByIndex(0), nullptr);
  // The IDs 10, 0 and 3 are out of order, so the index checks show that entries keep the order in
  // which they were added. ID 0 is as valid as any other.
  auto a = New(10, "A").Default(0.25).Build();
  auto b = New(0, "B").Build();
  auto c = New(3, "C").Build();
  ASSERT_FALSE(reg.Add(a, b));
  ASSERT_FALSE(reg.Add(c));
  EXPECT_EQ(reg.Count(), 3);
  EXPECT_EQ(reg.Get(10), a.get());
  EXPECT_EQ(reg.Get(0), b.get());
  EXPECT_EQ(reg.Get(4), nullptr);
  EXPECT_EQ(reg.GetOK(3).param, c.get());
  EXPECT_TRUE(reg.GetOK(3).found);
  EXPECT_FALSE(reg.GetOK(99).found);
  EXPECT_EQ(reg.GetNormalized(10).value, 0.25);
  EXPECT_TRUE(reg.GetNormalized(10).found);
  // An unknown ID reads as 0, which is also a valid value, so only found tells the two apart.
  EXPECT_EQ(reg.GetNormalized(99).value, 0);
  EXPECT_FALSE(reg.GetNormalized(99).found);
  EXPECT_EQ(reg.GetByIndex(0), a.get());
  EXPECT_EQ(reg.GetByIndex(2), c.get());
  EXPECT_EQ(reg.GetByIndex(-1), nullptr);
  EXPECT_EQ(reg.GetByIndex(reg.Count()), nullptr);
  auto all = reg.All();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], b);
  EXPECT_EQ(all[2], c);
}

TEST(RegistryTest, DuplicateIdStopsAndKeepsEarlierEntries) {
  auto reg = NewRegistry();
  ASSERT_FALSE(reg->Add(New(7, "First").Build()));
  auto before = New(1, "Before").Build();
  auto dup = New(7, "Again").Build();
  auto after = New(2, "After").Build();
  // Add works through its arguments in turn and does not roll back: Before is registered, the
  // duplicate stops the call, and After is never reached.
  Error err = reg->Add(before, dup, after);
  EXPECT_EQ(err.Text(), "parameter ID already registered: 7");
  EXPECT_TRUE(Is(err, Error(ErrDuplicateID)));
  EXPECT_EQ(reg->Count(), 2);
  EXPECT_EQ(reg->Get(7)->Name, "First");
  EXPECT_EQ(reg->Get(1), before.get());
  EXPECT_EQ(reg->Get(2), nullptr);

  // A duplicate inside one call is caught too.
  Error inCall = reg->Add(New(5, "X").Build(), New(5, "Y").Build());
  EXPECT_EQ(inCall.Text(), "parameter ID already registered: 5");
  EXPECT_EQ(reg->Get(5)->Name, "X");

  // A null pointer is refused with an error, and the count remains at First, Before and X.
  EXPECT_TRUE(reg->Add(std::shared_ptr<Parameter>()));
  EXPECT_EQ(reg->Count(), 3);
}

TEST(RegistryTest, ReadersSeeConsistentEntriesWhileAdding) {
  Registry reg;
  constexpr uint32_t kCount = 300;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      // The count is read once, and every index below it must already give a parameter that can
      // also be found by its ID. Add therefore may not raise the count before both lookups work
      // for the new entry.
      int32_t n = reg.Count();
      for (int32_t i = 0; i < n; ++i) {
        Parameter* p = reg.GetByIndex(i);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(reg.Get(p->ID), p);
      }
    }
  });
  // The IDs run down from 300 to 1, so each new one is smaller than those before it and lookup by
  // ID cannot lean on the order of adding.
  for (uint32_t id = 0; id < kCount; ++id) {
    ASSERT_FALSE(reg.Add(New(kCount - id, "P").Build()));
  }
  // The reader loops until it sees this flag, so it has to be set before the join, or the join
  // would never return.
  done.store(true);
  reader.join();
  EXPECT_EQ(reg.Count(), static_cast<int32_t>(kCount));
  for (uint32_t id = 1; id <= kCount; ++id) EXPECT_EQ(reg.Get(id)->ID, id);
}

}  // namespace
}  // namespace tessel::param

// Errors, formatting placeholders, panic logging and fixed-field text copying.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "base/error.h"
#include "base/format.h"
#include "base/panic.h"
#include "base/utf8.h"

namespace tessel {
namespace {

// Checks the base helpers through their visible results: the identity, text and payload of errors,
// number and placeholder formatting, the panic guard, and text cut to a fixed field. The tests run
// in any order, sharing only these two constant sentinels. Several use a table of cases, where a
// new rule needs just a new row.
inline constexpr Sentinel ErrA{"a failed"};
inline constexpr Sentinel ErrB{"b failed"};

TEST(Error, WrapJoinAndIdentity) {
  Error ok;
  EXPECT_FALSE(ok);
  // No error counts as the same as no error, although an empty Error is false.
  EXPECT_TRUE(Is(ok, Error()));

  Error wrapped = Errorf("outer %d: %w", 3, Error(ErrA));
  EXPECT_EQ(wrapped.Text(), "outer 3: a failed");
  EXPECT_TRUE(Is(wrapped, ErrA));
  EXPECT_FALSE(Is(wrapped, ErrB));

  // Same text, different identity.
  Error lookalike = NewError("a failed");
  EXPECT_FALSE(Is(lookalike, ErrA));
  EXPECT_TRUE(Is(Errorf("x: %w", lookalike), lookalike));

  Error twice = Errorf("step: %w", Errorf("inner: %w", Error(ErrB)));
  EXPECT_TRUE(Is(twice, ErrB));

  // The empty member in the middle leaves no blank line in the joined text, and a join of nothing
  // but empty members is itself no error.
  Error joined = Join({Error(ErrA), Error(), Errorf("c: %w", Error(ErrB))});
  EXPECT_EQ(joined.Text(), "a failed\nc: b failed");
  EXPECT_TRUE(Is(joined, ErrA));
  EXPECT_TRUE(Is(joined, ErrB));
  EXPECT_FALSE(Join({Error(), Error()}));

  // %v prints an error's text but does not wrap it.
  EXPECT_FALSE(Is(Errorf("%v", Error(ErrA)), ErrA));
}

TEST(Error, PayloadsAreFoundThroughWrappingAndNeverByText) {
  struct detail {
    int code;
  };
  const Error leaf = Error::WithPayload("op failed", {Error(ErrA)}, detail{7});
  EXPECT_EQ(leaf.Text(), "op failed");
  EXPECT_TRUE(Is(leaf, ErrA));
  // ASSERT stops the test here, since the next line would dereference a null pointer.
  ASSERT_NE(leaf.Payload<detail>(), nullptr);
  EXPECT_EQ(leaf.Payload<detail>()->code, 7);
  // Lookup goes by the exact stored type, so the int inside detail is not found.
  EXPECT_EQ(leaf.Payload<int>(), nullptr) << "another type";

  // The first payload depth first, through %w and joins; the outer errors carry none.
  const Error outer = Errorf("load: %w", Join({Error(ErrB), Errorf("read: %w", leaf)}));
  // The member function looks at this one error only; PayloadOf also walks what it wraps.
  EXPECT_EQ(outer.Payload<detail>(), nullptr);
  ASSERT_NE(PayloadOf<detail>(outer), nullptr);
  EXPECT_EQ(PayloadOf<detail>(outer)->code, 7);
  EXPECT_EQ(PayloadOf<detail>(NewError("op failed")), nullptr) << "same text, no payload";
  EXPECT_EQ(PayloadOf<detail>(Error(ErrA)), nullptr);
  EXPECT_EQ(PayloadOf<detail>(Error()), nullptr);
}

TEST(Format, Shortest) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {48000, "48000"},
      {-48000, "-48000"},
      {1e6, "1e+06"},
      {123456789, "1.23456789e+08"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {1e-10, "1e-10"},
      {20000, "20000"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  // The rows pin where the exponent form begins: 48000 stays plain but 1e6 does not, and 0.0001
  // stays plain but 1e-5 does not. They also show that digits are added only as needed to read
  // back the same double: 0.1 needs one, 0.30000000000000004 needs seventeen.
  for (const Case& c : cases) EXPECT_EQ(FormatShortest(c.v), c.want) << c.want;
}

TEST(Format, Placeholders) {
  EXPECT_EQ(Sprintf("%q", "a\"b\\c\n\t"), "\"a\\\"b\\\\c\\n\\t\"");
  EXPECT_EQ(Sprintf("%q", "Préset"), "\"Préset\"");
  EXPECT_EQ(Sprintf("%q", std::string("\x01", 1)), "\"\\x01\"");
  EXPECT_EQ(Sprintf("%d %d %s", -5, 7u, "x"), "-5 7 x");
  EXPECT_EQ(Sprintf("0x%08X", 1u), "0x00000001");
  // Hex prints the 32-bit pattern of a negative number, not a minus sign.
  EXPECT_EQ(Sprintf("0x%08X", int32_t{-1}), "0xFFFFFFFF");
  EXPECT_EQ(Sprintf("%v %g", 0.25, std::nan("")), "0.25 NaN");
  // The double nearest 1.005 lies just below it, so it rounds down to 1.00; 2.5 is an exact tie
  // and goes to the even 2.
  EXPECT_EQ(Sprintf("%.2f %.0f", 1.005, 2.5), "1.00 2");
  EXPECT_EQ(Sprintf("100%%"), "100%");
  // A missing argument shows up as a marker in the text.
  EXPECT_EQ(Sprintf("%d"), "%!d(MISSING)");
}

TEST(Panic, GuardLogsAndReturnsFailure) {
  testing::internal::CaptureStderr();
  // The lambda needs its written return type, as a body that only throws would deduce void.
  int r = Guard("CoreSomething", 1, []() -> int { throw std::runtime_error("boom"); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 1);
  // rfind from position 0 tests for a prefix, so more lines may follow the message.
  EXPECT_EQ(err.rfind("tessel: panic in CoreSomething: boom\n", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(Guard("x", 1, [] { return 0; }), 0);
}

TEST(Text, CopyStringToChar8Cuts) {
  struct Case {
    std::string in;
    size_t want;
  } cases[] = {
      {std::string(70, 'a'), 63},
      {std::string(63, 'a'), 63},
      {std::string(62, 'a') + "\xC3\xA9", 62},  // 2-byte char at bytes 62..63 is cut
      {std::string(61, 'a') + "\xC3\xA9", 63},  // fits exactly
      {"", 0},
  };
  for (const Case& c : cases) {
    char field[64];
    // The filler makes the zero check below meaningful: every byte after the text must have been
    // written by the copy, not just one terminator.
    std::memset(field, 'x', sizeof field);
    copyStringToChar8(c.in, field, sizeof field);
    EXPECT_EQ(std::strlen(field), c.want);
    EXPECT_EQ(std::string(field), c.in.substr(0, c.want));
    for (size_t k = c.want; k < sizeof field; ++k) EXPECT_EQ(field[k], 0);
  }
}

}  // namespace
}  // namespace tessel

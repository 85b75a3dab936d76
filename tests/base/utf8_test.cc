// The text codec's rules: one table of byte sequences and every form the codec gives them.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "base/format.h"

namespace tessel::utf8 {
namespace {

// Runs each byte sequence through decoding, repair, Latin-1 and UTF-16 and compares every form
// with a table, then covers what the table cannot hold: invalid code points, lone surrogates and
// positions within a text. This helper turns a text into code points by calling Decode until the
// end. It relies on Decode moving the index forward each time, even on malformed bytes, or the
// loop would not end.
std::u32string decodeAll(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) out.push_back(Decode(text, i));
  return out;
}

TEST(Utf8, TableOfSequences) {
  // decoded: one U+FFFD per byte that starts no well-formed sequence; valid: one per run of them;
  // latin1: the STRING form, '?' for what Latin-1 cannot hold.
  const struct {
    const char* name;
    // Some literals are split in two because a hex escape takes every hex digit that follows: \xAC
    // directly before 5 would be read as one longer escape.
    std::string in;
    std::u32string decoded;
    std::string valid, latin1;
  } cases[] = {
      {"empty", "", U"", "", ""},
      {"ASCII", "abc 5", U"abc 5", "abc 5", "abc 5"},
      {"two bytes", "caf\xC3\xA9", U"caf\u00E9", "caf\xC3\xA9", "caf\xE9"},
      {"the last Latin-1 character", "\xC3\xBF", U"\u00FF", "\xC3\xBF", "\xFF"},
      {"the first beyond Latin-1", "\xC4\x80", U"\u0100", "\xC4\x80", "?"},
      {"three bytes",
       "\xE2\x82\xAC"
       "5",
       U"\u20AC5",
       "\xE2\x82\xAC"
       "5",
       "?5"},
      {"four bytes", "\xF0\x9F\x8E\xB5!", U"\U0001F3B5!", "\xF0\x9F\x8E\xB5!", "?!"},
      {"the largest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", "\xF4\x8F\xBF\xBF", "?"},
      {"a literal U+FFFD", "\xEF\xBF\xBD", U"\uFFFD", "\xEF\xBF\xBD", "?"},
      {"cut short", "\xC3", U"\uFFFD", "\xEF\xBF\xBD", "?"},
      {"three bytes cut short", "\xE2\x82", U"\uFFFD\uFFFD", "\xEF\xBF\xBD", "??"},
      {"bad continuation", "\xC3(", U"\uFFFD(", "\xEF\xBF\xBD(", "?("},
      {"overlong two bytes", "\xC0\xAF", U"\uFFFD\uFFFD", "\xEF\xBF\xBD", "??"},
      {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD", "???"},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD",
       "????"},
      {"a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD", "???"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD", "????"},
      {"lead bytes that start nothing", "\xF5\x80\x80", U"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD",
       "???"},
      {"stray continuation",
       "\x80"
       "a",
       U"\uFFFDa",
       "\xEF\xBF\xBD"
       "a",
       "?a"},
      {"runs apart",
       "1\xFF\xFE"
       "2\xFF",
       U"1\uFFFD\uFFFD2\uFFFD",
       "1\xEF\xBF\xBD"
       "2\xEF\xBF\xBD",
       "1??2?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeAll(c.in), c.decoded);
    EXPECT_EQ(MakeValid(c.in), c.valid);
    EXPECT_EQ(ToLatin1(c.in), c.latin1);
    std::string reencoded;
    std::u16string units;
    // The expected code points are encoded again, which gives one U+FFFD per bad byte, unlike
    // MakeValid's one per run. For "\xE2\x82" that is six bytes against three, so the result is
    // compared with the input only where the input was well formed.
    for (const char32_t cp : c.decoded) {
      Append(reencoded, cp);
      char16_t pair[2];
      // EncodeUTF16 returns how many units it wrote: U+1F3B5 takes two, 0xD83C and 0xDFB5.
      units.append(pair, EncodeUTF16(cp, pair));
    }
    if (c.valid == c.in) {
      EXPECT_EQ(reencoded, c.in);
    }
    EXPECT_EQ(ToUTF16(c.in), units);
    EXPECT_EQ(FromUTF16(units), reencoded);
  }
}

TEST(Utf8, WhatNoSequenceHolds) {
  // Code points no UTF-8 or UTF-16 form may carry are written as U+FFFD.
  for (const char32_t cp : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
    std::string out;
    Append(out, cp);
    EXPECT_EQ(out, "\xEF\xBF\xBD") << static_cast<uint32_t>(cp);
    char16_t units[2];
    // One unit is written, so units[1] stays unset and must not be read.
    ASSERT_EQ(EncodeUTF16(cp, units), 1u);
    EXPECT_EQ(units[0], 0xFFFD);
  }
  // Unpaired surrogates in UTF-16, at either end and reversed.
  EXPECT_EQ(FromUTF16(u"a\xD83C\xDFB5"
                      u"b"),
            "a\xF0\x9F\x8E\xB5"
            "b");
  // Only the middle two units form a pair: 0x10000 + 0x3B5 = U+103B5, the four bytes F0 90 8E B5.
  // The first and last stand alone and become U+FFFD. The array has no terminator, so its length
  // is passed.
  const char16_t unpaired[] = {0xDC00, u'x', 0xD800, 0xDFB5, 0xD83C};
  EXPECT_EQ(FromUTF16({unpaired, 5}), "\xEF\xBF\xBDx\xF0\x90\x8E\xB5\xEF\xBF\xBD");
  const char16_t reversed[] = {0xDFB5, 0xD83C};
  // Each lone surrogate gets its own U+FFFD; they are not merged.
  EXPECT_EQ(FromUTF16({reversed, 2}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, Latin1RoundTrip) {
  std::string all;
  // The counter is an int because an 8-bit one would wrap before reaching 256.
  for (int b = 0; b < 256; b++) all.push_back(static_cast<char>(b));
  const std::string text = FromLatin1(all);
  // The lower 128 characters take one byte and the upper 128 take two, 384 in all.
  EXPECT_EQ(text.size(), 128u + 2 * 128u);
  EXPECT_EQ(decodeAll(text).size(), 256u);
  EXPECT_EQ(ToLatin1(text), all);
  EXPECT_EQ(FromLatin1("\xB5s"), "\xC2\xB5s");
  // The replacement stands for a whole character, so three bytes give one '#'.
  EXPECT_EQ(ToLatin1("\xE2\x82\xAC", '#'), "#");
}

TEST(Utf8, Boundaries) {
  // "a", "é" (2 bytes), "€" (3 bytes), "🎵" (4 bytes), "z": character starts 0, 1, 3, 6, 10.
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5z";
  // The last entry is the text's size, 1 + 2 + 3 + 4 + 1 = 11, which lets the loops below use
  // starts[k + 1] as the end of character k.
  const size_t starts[] = {0, 1, 3, 6, 10, 11};
  EXPECT_EQ(Count(s), 5u);
  // Four bytes end just after the first byte of the euro sign, and that cut character still
  // counts.
  EXPECT_EQ(Count(std::string_view(s).substr(0, 4)), 3u);
  for (size_t n = 0; n < 6; ++n) EXPECT_EQ(Offset(s, n), starts[n]) << n;
  EXPECT_EQ(Offset(s, 9), s.size());
  for (size_t k = 0; k + 1 < 6; ++k) {
    EXPECT_EQ(After(s, starts[k]), starts[k + 1]);
    EXPECT_EQ(Before(s, starts[k + 1]), starts[k]);
    // Any byte inside a character leads back to its first: 6, 7, 8 and 9 all give 6.
    for (size_t i = starts[k]; i < starts[k + 1]; ++i) EXPECT_EQ(Start(s, i), starts[k]) << i;
  }
  // Positions at or past either end are clamped: 99 counts as the end, so the character before it
  // is the "z" at 10.
  EXPECT_EQ(Before(s, 0), 0u);
  EXPECT_EQ(After(s, s.size()), s.size());
  EXPECT_EQ(Start(s, 99), s.size());
  EXPECT_EQ(Before(s, 99), 10u);
  // Continuation bytes alone stay in range.
  EXPECT_EQ(Start("\x80\x80", 1), 0u);
  // Both stray bytes are passed in one step, whereas Decode takes them one at a time.
  EXPECT_EQ(After("\x80\x80", 0), 2u);
}

}  // namespace
}  // namespace tessel::utf8

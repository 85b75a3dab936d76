// The Latin-1 forms of clipboard texts.
#include "native/clipboard_text.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace tessel::native {
namespace {

TEST(ClipboardText, Latin1BytesOfUtf8) {
  struct Case {
    std::string utf8, latin1;
  } cases[] = {
      {"", ""},
      {"abc 5", "abc 5"},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xC3\xBF", "\xFF"},  // U+00FF, the last Latin-1 character
      {"\xC4\x80", "?"},     // U+0100
      {"\xE2\x82\xAC"
       "5",
       "?5"},                        // euro sign
      {"\xF0\x9F\x8E\xB5!", "?!"},   // a four-byte character
      {"\xC3", "?"},                 // cut short
      {"\xC3(", "?("},               // bad continuation
      {"\xC0\xA9", "??"},            // overlong
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
      {"\x80"
       "a",
       "?a"},  // stray continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(latin1Bytes(c.utf8), c.latin1) << Quote(c.utf8);
}

TEST(ClipboardText, Latin1StringIsUtf8) {
  EXPECT_EQ(latin1String(""), "");
  EXPECT_EQ(latin1String("abc"), "abc");
  EXPECT_EQ(latin1String("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(latin1String("\x80\xFF"), "\xC2\x80\xC3\xBF");
  // Every Latin-1 byte survives the way back.
  std::string all;
  for (int b = 1; b < 256; b++) all.push_back(char(b));
  EXPECT_EQ(latin1Bytes(latin1String(all)), all);
}

}  // namespace
}  // namespace tessel::native

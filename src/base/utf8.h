// The one text codec: UTF-8 decoding and repair, character boundaries, Latin-1 and UTF-16 forms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessel {

namespace utf8 {

// What every ill-formed sequence decodes to.
inline constexpr char32_t kReplacement = 0xFFFD;

// Well formed means the shortest form of a code point up to U+10FFFF that is not a surrogate:
// overlong forms, surrogates (U+D800..U+DFFF), values above U+10FFFF, stray continuation bytes
// and sequences cut short are ill formed.

// Decodes the character at text[i] (i < text.size()) and moves i past it. A byte that does not
// start a well-formed sequence gives kReplacement and moves i on by that one byte only, so the
// next character is found even after damage.
char32_t Decode(std::string_view text, size_t& i);

// Appends the UTF-8 form of c; a surrogate or a value above U+10FFFF appends kReplacement.
void Append(std::string& out, char32_t c);

// The text with each run of bytes that do not form characters replaced by one U+FFFD.
std::string MakeValid(std::string_view text);

// Boundaries in well-formed text. They look only at continuation bytes (10xxxxxx), so they never
// step into the middle of a character, and on ill-formed text they still stay in range.
// The start of the character holding byte i; i itself when it is a boundary or the end.
size_t Start(std::string_view text, size_t i);
// The start of the character before boundary i (0 at 0).
size_t Before(std::string_view text, size_t i);
// The boundary after the character at i (the end at the end).
size_t After(std::string_view text, size_t i);
// The byte offset of the n-th character, or the end when the text has fewer.
size_t Offset(std::string_view text, size_t n);
// The number of characters in text (its bytes that are not continuation bytes).
size_t Count(std::string_view text);

// Each byte of latin1 taken as the code point of its value, in UTF-8.
std::string FromLatin1(std::string_view latin1);
// Each character below U+0100 as its byte; other characters and bytes that do not start a
// well-formed sequence become missing.
std::string ToLatin1(std::string_view text, char missing = '?');

// Writes the UTF-16 form of c (a scalar value; anything else gives U+FFFD) into units and
// returns the number of units, 1 or 2.
size_t EncodeUTF16(char32_t c, char16_t units[2]);
// The UTF-16 form of text, ill-formed bytes as U+FFFD (one per byte, as Decode).
std::u16string ToUTF16(std::string_view text);
// The UTF-8 form of UTF-16 units; an unpaired surrogate becomes U+FFFD. Zero units are kept:
// cut a zero-terminated field before calling.
std::string FromUTF16(std::u16string_view units);

}  // namespace utf8

// Copies s into dst[0..width): at most width-1 bytes, cut on a character boundary, zero-filled.
void copyStringToChar8(std::string_view s, char* dst, size_t width);

}  // namespace tessel

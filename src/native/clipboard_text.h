// Latin-1 forms of clipboard texts: the STRING target's bytes and their UTF-8 reading.
#pragma once

#include <string>
#include <string_view>

namespace tessel::native {

// Each character of the UTF-8 text below 256 becomes its byte; every other character, and every
// byte that does not start a well-formed character, becomes '?'.
std::string latin1Bytes(std::string_view utf8);
// Each byte read as a Latin-1 character, in UTF-8.
std::string latin1String(std::string_view latin1);

}  // namespace tessel::native

// Display texts of the processor's parameters, independent of the thread's rounding mode.
#include "quillon/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/format.h"

namespace quillon {
namespace {

void trimZeros(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
}

}  // namespace

double roundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  double lower = std::floor(x);
  double diff = x - lower;  // exact: below 2^52 the fraction is representable, above it is 0
  if (diff > 0.5) return lower + 1;
  if (diff < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

std::string formatLegacyNumber(double v) {
  double r = roundHalfEven(static_cast<double>(static_cast<float>(v)) * 10000) / 10000;
  if (!std::isfinite(r)) return tessel::FormatShortest(r);
  if (r == 0) r = 0;  // no "-0" for small negative inputs
  // to_chars rounds the exact binary value to the nearest, ties to even, whatever the
  // thread's rounding mode; the exponent it reports is the one after rounding.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::scientific, 3);
  std::string sci(buf, res.ptr);
  size_t epos = sci.find('e');
  int exponent = std::atoi(sci.c_str() + epos + 1);
  if (exponent >= -4 && exponent <= 3) {
    res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 3 - exponent);
    std::string fixed(buf, res.ptr);
    trimZeros(fixed);
    return fixed;
  }
  std::string mantissa = sci.substr(0, epos);
  trimZeros(mantissa);
  char e[16];
  std::snprintf(e, sizeof e, "E%s%04d", exponent < 0 ? "-" : "", std::abs(exponent));
  return mantissa + e;
}

std::string formatDepth(double v, bool depthPresent) {
  if (v == 1 && !depthPresent) return "0";
  double r = roundHalfEven(v);
  if (!std::isfinite(r)) return tessel::FormatShortest(r);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

std::string formatFrequency(double v, bool frequencyPresent) {
  if (v == 200 && !frequencyPresent) return "0";
  return formatLegacyNumber(v);
}

}  // namespace quillon

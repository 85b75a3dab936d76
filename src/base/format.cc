// Formatting with the system's placeholders and shortest round-trip numbers.
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tessel {

// Builds text from a format string and type-erased arguments. FormatArgs scans the format, reads
// the flags, width and precision of a placeholder, turns the next argument into a body and hands
// it to pad, which applies the width. argText supplies an argument's plain form, with
// FormatShortest for doubles, and %q sends that form through Quote. Unknown verbs and a wrong
// number of arguments show up as %! marks in the result instead of stopping the call. Nothing is
// kept between calls.
std::string FormatShortest(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same double; the
  // code below only moves the point.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci is [-]d[.ddd]e(+|-)XX
  bool neg = false;
  size_t pos = 0;
  if (sci[0] == '-') {
    neg = true;
    pos = 1;
  }
  size_t epos = sci.find('e');
  std::string digits;
  for (size_t k = pos; k < epos; ++k) {
    if (sci[k] != '.') digits += sci[k];
  }
  // stoi accepts the sign, so "+06" gives 6 and "-05" gives -5.
  int exp = std::stoi(sci.substr(epos + 1));
  std::string out = neg ? "-" : "";
  // 100000 has exponent 5 and stays plain, 1000000 has 6 and becomes "1e+06"; 0.0001 stays plain,
  // 0.00001 becomes "1e-05".
  if (exp < -4 || exp >= 6) {  // the general form's exponent rule at shortest precision
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    char e[16];
    std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out += e;
    return out;
  }
  if (exp < 0) {
    out += "0.";
    // 0.00125 has digits "125" and exponent -3, so two zeros go between the point and the digits.
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
    return out;
  }
  // 1500 has digits "15" and four integer places, so two zeros are appended; 12.5 has "125" and
  // two places, so the point falls after "12".
  size_t intDigits = static_cast<size_t>(exp) + 1;
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, intDigits);
    out += '.';
    out.append(digits, intDigits, std::string::npos);
  }
  return out;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (size_t k = 0; k < s.size(); ++k) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and fall into the
    // control-character escape below.
    unsigned char c = static_cast<unsigned char>(s[k]);
    // One escape per line.
    // clang-format off
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char b[8];
          std::snprintf(b, sizeof b, "\\x%02x", c);
          out += b;
        } else {
          out += static_cast<char>(c);  // UTF-8 passes through unchanged
        }
    }
    // clang-format on
  }
  out += '"';
  return out;
}

namespace {

std::string argText(const FmtArg& a) {
  // One kind per line.
  // clang-format off
  switch (a.kind) {
    case FmtArg::Kind::Int: return std::to_string(a.i);
    case FmtArg::Kind::Uint: return std::to_string(a.u);
    case FmtArg::Kind::Double: return FormatShortest(a.d);
    case FmtArg::Kind::Str: return std::string(a.s);
    case FmtArg::Kind::Err: return a.e->ok() ? "<nil>" : a.e->Text();
    case FmtArg::Kind::Bool: return a.i ? "true" : "false";
    case FmtArg::Kind::Ptr: {
      char b[32];
      std::snprintf(b, sizeof b, "%p", a.p);
      return b;
    }
  }
  // clang-format on
  return {};
}

// Width counts bytes, not characters, and never truncates. Left alignment wins over zero filling;
// zeros go after a sign, so "-5" at width 4 gives "-005".
void pad(std::string& out, const std::string& body, int width, bool zero, bool left) {
  if (width <= 0 || static_cast<int>(body.size()) >= width) {
    out += body;
    return;
  }
  size_t fill = static_cast<size_t>(width) - body.size();
  if (left) {
    out += body;
    out.append(fill, ' ');
  } else if (zero) {
    size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+')) ? 1 : 0;
    out.append(body, 0, signLen);
    out.append(fill, '0');
    out.append(body, signLen, std::string::npos);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

}  // namespace

std::string FormatArgs(std::string_view f, const FmtArg* args, size_t count,
                       std::vector<Error>* wrapped) {
  std::string out;
  size_t next = 0;
  for (size_t k = 0; k < f.size(); ++k) {
    char c = f[k];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++k >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // Flags may come in any order and repeat. A leading 0 is taken here, so "%08x" sets zero and
    // leaves 8 as the width.
    bool zero = false, left = false, plus = false;
    for (; k < f.size(); ++k) {
      if (f[k] == '0')
        zero = true;
      else if (f[k] == '-')
        left = true;
      else if (f[k] == '+')
        plus = true;
      else
        break;
    }
    int width = 0;
    while (k < f.size() && f[k] >= '0' && f[k] <= '9') width = width * 10 + (f[k++] - '0');
    // -1 means no precision was given, which differs from 0: a point without digits, as in "%.f",
    // asks for 0.
    int prec = -1;
    if (k < f.size() && f[k] == '.') {
      prec = 0;
      ++k;
      while (k < f.size() && f[k] >= '0' && f[k] <= '9') prec = prec * 10 + (f[k++] - '0');
    }
    if (k >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    char verb = f[k];
    // "%%" is handled before an argument is fetched, so it uses none up.
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next >= count) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const FmtArg& a = args[next++];
    std::string body;
    switch (verb) {
      case 'w':
        // Empty errors are printed as "<nil>" but not collected, so the wrapped list gains only
        // real errors.
        if (a.kind == FmtArg::Kind::Err && wrapped && *a.e) wrapped->push_back(*a.e);
        body = argText(a);
        break;
      case 'v':
      case 's':
        body = argText(a);
        break;
      case 'q':
        body = Quote(argText(a));
        break;
      case 'd':
        if (a.kind == FmtArg::Kind::Double)
          body = FormatShortest(a.d);
        else
          body = argText(a);
        if (plus && !body.empty() && body[0] != '-') body = "+" + body;
        break;
      case 'g':
      case 'f':
      case 'e': {
        double v = a.kind == FmtArg::Kind::Double ? a.d
                   : a.kind == FmtArg::Kind::Int  ? static_cast<double>(a.i)
                                                  : static_cast<double>(a.u);
        // Only a plain %g takes the shortest form; with a precision it goes to snprintf like %f
        // and %e.
        if (verb == 'g' && prec < 0) {
          body = FormatShortest(v);
        } else if (std::isnan(v)) {
          body = "NaN";
        } else if (std::isinf(v)) {
          body = v > 0 ? "+Inf" : "-Inf";
        } else {
          char fmtBuf[16], b[512];
          // Builds a C format such as "%+.2f" from the parsed parts. The width is left out because
          // pad applies it afterwards.
          std::snprintf(fmtBuf, sizeof fmtBuf, "%%%s.%d%c", plus ? "+" : "", prec < 0 ? 6 : prec,
                        verb);
          std::snprintf(b, sizeof b, fmtBuf, v);
          body = b;
        }
        break;
      }
      case 'x':
      case 'X': {
        uint64_t v = a.kind == FmtArg::Kind::Int ? static_cast<uint64_t>(a.i) : a.u;
        // A negative value that fits 32 bits prints as its 32-bit pattern, so -1 gives "ffffffff"
        // and not sixteen digits; smaller values keep all 64 bits.
        if (a.kind == FmtArg::Kind::Int && a.i < 0 && a.i >= INT32_MIN) v &= 0xFFFFFFFFu;
        char b[32];
        std::snprintf(b, sizeof b, verb == 'x' ? "%llx" : "%llX",
                      static_cast<unsigned long long>(v));
        body = b;
        break;
      }
      default:
        // An unknown verb still uses up its argument, so later placeholders stay aligned: 5 under
        // %z gives "%!z(5)".
        body = std::string("%!") + verb + "(" + argText(a) + ")";
    }
    pad(out, body, width, zero, left);
  }
  // The count from Sprintf and Errorf excludes the extra element that keeps their arrays from
  // being empty, so it does not trigger this mark.
  if (next < count) out += "%!(EXTRA)";
  return out;
}

}  // namespace tessel

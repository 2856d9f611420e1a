/*
 * Formats doubles as general, exponent or fixed text and parses integers and floats strictly,
 * raising ConversionError on anything but a complete number. General and exponent output both go
 * through ToDecimal, which yields rounded significant digits and a decimal exponent that
 * FixedDigits, Mantissa and ExponentText then lay out. The plain Format functions always write
 * '.', the Local ones the current process-wide separator, which SetDecimalSeparator changes for
 * all later calls.
 */
#include "common/number_format.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <string>

#include "common/text.hpp"

namespace common {

namespace {

std::atomic<char> g_decimal_separator{'.'};

// A finite nonzero value as decimal significant digits "d1 d2 ... dn" and the exponent x of
// d1, i.e. |value| = d1.d2...dn * 10^x.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Rounds to `digits` significant digits in two steps: first to the full 15 digits of a
// double (so binary noise such as 9.99994999... for 9.99995 does not decide), then half away
// from zero on the decimal digits.
Decimal ToDecimal(double value, int digits) {
  Decimal d;
  d.negative = std::signbit(value);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                               std::chars_format::scientific, kFullPrecision - 1);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e_pos = text.find('e');
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') d.digits.push_back(c);
  }
  // from_chars for integers accepts '-' but not '+', hence the skip; "e+02" gives exponent 2 and
  // "e-05" gives -5.
  std::from_chars(text.data() + e_pos + 1 + (text[e_pos + 1] == '+'), text.data() + text.size(),
                  d.exponent);

  const auto n = static_cast<std::size_t>(digits);
  if (n < d.digits.size()) {
    const bool round_up = d.digits[n] >= '5';
    d.digits.resize(n);
    if (round_up) {
      std::size_t i = n;
      while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
      // When every kept digit was 9 the carry adds a new leading 1, e.g. 9.99995 at 5 digits:
      // "99999" becomes "10000" with exponent 1, which GeneralText finally writes as "10".
      if (i == 0) {
        d.digits.insert(d.digits.begin(), '1');
        d.digits.pop_back();
        ++d.exponent;
      } else {
        ++d.digits[i - 1];
      }
    }
  }
  return d;
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

void StripTrailingZeros(std::string& digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string ExponentText(int exponent, int min_digits, bool always_sign) {
  std::string text = exponent < 0 ? "-" : (always_sign ? "+" : "");
  std::string number = std::to_string(std::abs(exponent));
  if (static_cast<int>(number.size()) < min_digits) {
    number.insert(0, static_cast<std::size_t>(min_digits) - number.size(), '0');
  }
  return text + number;
}

// Digits d1...dn with exponent x written as a plain decimal number.
std::string FixedDigits(const Decimal& d, char separator) {
  const int count = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    // A value below 1 gets -exponent - 1 zeros after the point, e.g. digits "25" with exponent -3
    // give "0.0025".
    return "0" + std::string(1, separator) +
           std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  }
  const auto integer_digits = static_cast<std::size_t>(d.exponent + 1);
  // When all digits lie before the point, zeros pad to exponent + 1 places, e.g. "12" with
  // exponent 3 gives "1200"; otherwise the point goes after exponent + 1 digits, so "125" with
  // exponent 0 gives "1.25".
  if (count <= d.exponent + 1) return d.digits + std::string(integer_digits - d.digits.size(), '0');
  return d.digits.substr(0, integer_digits) + separator + d.digits.substr(integer_digits);
}

// Mantissa d1.d2...dn (the point only when n > 1).
std::string Mantissa(const Decimal& d, char separator) {
  std::string text(1, d.digits[0]);
  if (d.digits.size() > 1) text += separator + d.digits.substr(1);
  return text;
}

std::string GeneralText(double value, int digits, char separator) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (value == 0) return "0";
  const int precision = std::clamp(digits, 1, kFullPrecision);
  Decimal d = ToDecimal(value, precision);
  StripTrailingZeros(d.digits);
  const std::string sign = d.negative ? "-" : "";
  // Plain notation when the integer part fits in precision digits and the value is at least 1E-5;
  // e.g. 123456 at 5 digits rounds to "12346" with exponent 5, and 6 > 5, so it is written
  // "1.2346E5".
  if (d.exponent + 1 <= precision && d.exponent >= -5) return sign + FixedDigits(d, separator);
  return sign + Mantissa(d, separator) + "E" + ExponentText(d.exponent, 1, false);
}

std::string ExponentFormatText(double value, int digits, int exponent_digits, char separator) {
  if (!std::isfinite(value)) return NonFinite(value);
  const int precision = std::clamp(digits, 1, kFullPrecision);
  Decimal d;
  if (value == 0) {
    // Zero still gets precision digits, e.g. 3 digits with 2 exponent digits give "0.00E+00".
    d.digits.assign(static_cast<std::size_t>(precision), '0');
  } else {
    d = ToDecimal(value, precision);
  }
  const std::string sign = d.negative ? "-" : "";
  return sign + Mantissa(d, separator) + "E" +
         ExponentText(d.exponent, std::clamp(exponent_digits, 1, 4), true);
}

std::string FixedText(double value, int decimals, char separator) {
  if (!std::isfinite(value)) return NonFinite(value);
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                               std::clamp(decimals, 0, 30));
  std::string text(buf, r.ptr);
  std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text behind at most one leading sign.
std::string_view Unsigned(std::string_view t) {
  return !t.empty() && (t.front() == '+' || t.front() == '-') ? t.substr(1) : t;
}

[[noreturn]] void NotA(std::string_view text, const char* kind) {
  throw ConversionError("'" + std::string(text) + "' is not a valid " + kind);
}

template <typename Int>
Int ParseInt(std::string_view text, const char* kind) {
  std::string_view t = Trim(text);
  const std::string_view body = Unsigned(t);
  // A digit must follow the optional sign, so "+-1" or blank text fails; the '+' is then removed
  // because from_chars accepts only '-'.
  if (body.empty() || !IsDigit(body.front())) NotA(text, kind);
  if (t.front() == '+') t.remove_prefix(1);
  Int value{};
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  // Out-of-range values and trailing characters both raise, e.g. "2147483648" for a 32-bit result,
  // or "12a".
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) NotA(text, kind);
  return value;
}

}  // namespace

char DecimalSeparator() { return g_decimal_separator.load(); }
void SetDecimalSeparator(char separator) { g_decimal_separator.store(separator); }

std::string FormatGeneral(double value, int digits) { return GeneralText(value, digits, '.'); }
std::string FormatExponent(double value, int digits, int exponentDigits) {
  return ExponentFormatText(value, digits, exponentDigits, '.');
}
std::string FormatFixed(double value, int decimals) { return FixedText(value, decimals, '.'); }

std::string FormatGeneralLocal(double value, int digits) {
  return GeneralText(value, digits, DecimalSeparator());
}
std::string FormatExponentLocal(double value, int digits, int exponentDigits) {
  return ExponentFormatText(value, digits, exponentDigits, DecimalSeparator());
}
std::string FormatFixedLocal(double value, int decimals) {
  return FixedText(value, decimals, DecimalSeparator());
}

// Picks a format from the decimal magnitude e of value relative to d; with d = 3 and '.' as
// separator, 1234 gives "1234" (e - d = 0.09, general with 5 digits), 0.005 gives "5.00E-03" (e =
// -2.3, 3 + trunc(e) = 1 < 2), and 12.345 gives "12.3" (general with 3 digits).
std::string FloatToStrConst(int d, double value) {
  if (value == 0) return "0";
  const double e = std::log10(std::fabs(value));
  if (e - d >= -0.0001 && e - d < 2) return FormatGeneralLocal(value, d + 2);
  if (e > -6 && e < -0.0001 && d + std::trunc(e) < 2) return FormatExponentLocal(value, d, 2);
  return FormatGeneralLocal(value, d);
}

double StrToFloatP(std::string_view text) {
  std::string t(text);
  // Commas become points before parsing, so "1,5" and "1.5" both give 1.5; the error message shows
  // the text as given.
  std::replace(t.begin(), t.end(), ',', '.');
  try {
    return StrToFloat(t);
  } catch (const ConversionError&) {
    NotA(text, "floating point value");
  }
}

double StrToFloat(std::string_view text) {
  std::string_view t = Trim(text);
  const std::string_view body = Unsigned(t);
  // from_chars would also take "inf" and "nan"; a number starts with a digit or a point.
  if (body.empty() || !(IsDigit(body.front()) || body.front() == '.')) {
    NotA(text, "floating point value");
  }
  if (t.front() == '+') t.remove_prefix(1);
  double value = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) NotA(text, "floating point value");
  return value;
}

std::int32_t StrToInt(std::string_view text) {
  return ParseInt<std::int32_t>(text, "integer value");
}
std::int64_t StrToInt64(std::string_view text) {
  return ParseInt<std::int64_t>(text, "integer value");
}

}  // namespace common

// Number texts for the whole suite, independent of the process locale: the general,
// exponent and fixed formats, FloatToStrConst for axis and cursor labels, and strict
// text-to-number conversions for file readers. Used by graphs, project files and plugins.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

// Raised when a text is not a number of the wanted kind.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kFullPrecision = 15;

// Process-wide decimal separator of display texts ('.' by default). The plain formats below
// always use '.'; only the *Local variants and FloatToStrConst use this setting.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// Shortest of fixed or scientific with `digits` significant digits (clamped to 1..15),
// e.g. 1.2346E8, 1E-7, 0.00001, -12.5.
std::string FormatGeneral(double value, int digits = kFullPrecision);
// Mantissa with `digits` significant digits (clamped to 1..15), "E", the exponent sign and
// at least `exponentDigits` exponent digits (clamped to 1..4), e.g. 1.23456E+02.
std::string FormatExponent(double value, int digits, int exponentDigits);
// Fixed-point with `decimals` decimals (clamped to 0..30), as "%1.<decimals>f".
std::string FormatFixed(double value, int decimals);

std::string FormatGeneralLocal(double value, int digits = kFullPrecision);
std::string FormatExponentLocal(double value, int digits, int exponentDigits);
std::string FormatFixedLocal(double value, int decimals);

// Label text with `d` digits of precision; uses the process-wide decimal separator.
std::string FloatToStrConst(int d, double value);
// Converts a text with either decimal separator ("," or "."); raises ConversionError.
double StrToFloatP(std::string_view text);

// Strict conversions: optional surrounding blanks, optional sign, nothing else besides the
// number; '.' is the only decimal separator. Raise ConversionError on anything else.
double StrToFloat(std::string_view text);
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);

}  // namespace common

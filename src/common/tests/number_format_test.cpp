/*
 * Table tests for number-to-text conversion and parsing. FormatGeneral rounds to the given
 * significant digits and picks plain or E notation. FormatExponent pads the mantissa and the
 * exponent, and FormatFixed follows printf %f. The Local variants and FloatToStrConst use the
 * process-wide decimal separator, which each test sets back to '.'. FloatToStrConst chooses its
 * form from e, the decimal logarithm of the magnitude, and the precision d. The parsers raise
 * ConversionError with the offending text quoted.
 */
#include "common/number_format.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

struct GeneralCase {
  double value;
  int digits;
  const char* text;
};

TEST(NumberFormatTest, GeneralFormatTable) {
  // After rounding to digits significant figures, plain notation is used while the decimal
  // exponent lies from -5 to digits - 1, and E notation otherwise, with no plus sign or padding.
  // Example: 12345 at 4 digits rounds to 1.235E4, and exponent 4 is not below 4.
  const GeneralCase cases[] = {
      {0.0, 15, "0"},
      {-0.0, 15, "0"},
      {1.0, 15, "1"},
      {-12.5, 15, "-12.5"},
      {0.1, 15, "0.1"},
      {1e-7, 15, "1E-7"},
      {-2.5e-7, 15, "-2.5E-7"},
      {123456789.5, 15, "123456789.5"},
      {123456789.5, 5, "1.2346E8"},
      {123456789.5, 9, "123456790"},
      {123456789.0, 8, "1.2345679E8"},
      {1234.0, 4, "1234"},
      {12345.0, 4, "1.235E4"},
      {0.00001, 15, "0.00001"},
      {0.0000099, 15, "9.9E-6"},
      {0.0000099999, 4, "0.00001"},  // rounds up onto the boundary
      {9.99995, 5, "10"},
      {-9.99995, 5, "-10"},
      {9.99994, 5, "9.9999"},
      {0.15, 1, "0.2"},
      {2.675, 3, "2.68"},
      {1e21, 15, "1E21"},
      {1.5e-300, 15, "1.5E-300"},
      {100.0, 2, "1E2"},
      {99.96, 3, "100"},
      {0.3, 0, "0.3"},  // digits below 1 count as 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatGeneral(c.value, c.digits), c.text) << c.value << " / " << c.digits;
  }
}

TEST(NumberFormatTest, ExponentFormatTable) {
  struct Case {
    double value;
    int digits;
    int exponent_digits;
    const char* text;
  };
  // The mantissa keeps exactly digits significant figures, so 9.99995 at 5 rounds to 10.000 and
  // the exponent moves to +01. exponent_digits is only a minimum width, as 1.5E-300 shows.
  const Case cases[] = {
      {123.456, 6, 2, "1.23456E+02"},      {-0.0001, 6, 2, "-1.00000E-04"},
      {0.0, 6, 2, "0.00000E+00"},          {-0.0, 3, 2, "0.00E+00"},
      {9.99995, 5, 2, "1.0000E+01"},       {1e-7, 1, 1, "1E-7"},
      {6.02214076e23, 4, 3, "6.022E+023"}, {1.5e-300, 2, 2, "1.5E-300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatExponent(c.value, c.digits, c.exponent_digits), c.text) << c.value;
  }
}

TEST(NumberFormatTest, FixedFormatAndSeparatorVariants) {
  EXPECT_EQ(FormatFixed(3.14159, 2), "3.14");
  EXPECT_EQ(FormatFixed(-0.5, 0), "-0");  // as "%1.0f": ties to even, sign kept
  EXPECT_EQ(FormatFixed(1234.5, 3), "1234.500");
  // Only the Local variants and FloatToStrConst follow this setting; FormatGeneral still prints
  // '.'.
  SetDecimalSeparator(',');
  // 2.25 is exact in binary, so this is a true tie and rounding to even gives 2,2.
  EXPECT_EQ(FormatFixedLocal(2.25, 1), "2,2");
  EXPECT_EQ(FormatGeneralLocal(-1.5), "-1,5");
  EXPECT_EQ(FormatExponentLocal(123.456, 3, 2), "1,23E+02");
  EXPECT_EQ(FormatGeneral(1.5), "1.5");
  EXPECT_EQ(FloatToStrConst(2, 123.45), "123,5");
  SetDecimalSeparator('.');
}

TEST(NumberFormatTest, FloatToStrConstCoversEveryBranch) {
  struct Case {
    int d;
    double value;
    const char* text;
  };
  // Worked case: d = 2 and value 0.012345 give e ≈ -1.91. So trunc(e) = -1 and d + trunc(e) = 1 <
  // 2, and the exponent form with 2 digits gives 1.2E-02.
  const Case cases[] = {
      {3, 0.0, "0"},
      // -0.0001 <= e - d < 2: general format with d + 2 digits
      {2, 123.456, "123.5"},    // e - d = 0.09
      {2, -4567.891, "-4568"},  // e - d = 1.66
      {3, 999.95, "999.95"},    // e - d just below 0 but above -0.0001
      // -6 < e < -0.0001 and d + trunc(e) < 2: exponent format, d digits, 2 exponent digits
      {2, 0.012345, "1.2E-02"},       // trunc(e) = -1
      {1, 0.5, "5E-01"},              // d + trunc(e) = 1
      {4, 0.000123456, "1.235E-04"},  // trunc(e) = -3
      // otherwise: general format with d digits
      {3, 0.5, "0.5"},          // d + trunc(e) = 3
      {3, 0.012345, "0.0123"},  // d + trunc(e) = 2
      {3, 1.23456, "1.23"},     // e - d < -0.0001
      {2, 1e-7, "1E-7"},        // e <= -6
      {1, 123456.0, "1E5"},     // e - d >= 2
      {-1, 0.0, "0"},
      {-1, 0.02, "2E-02"},  // precision below 1 counts as 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStrConst(c.d, c.value), c.text) << c.d << " / " << c.value;
  }
}

TEST(NumberFormatTest, StrToFloatPTakesEitherSeparator) {
  EXPECT_DOUBLE_EQ(StrToFloatP("1.25"), 1.25);
  EXPECT_DOUBLE_EQ(StrToFloatP("-1,25"), -1.25);
  EXPECT_DOUBLE_EQ(StrToFloatP(" 2,5E3 "), 2500.0);
  SetDecimalSeparator(',');
  EXPECT_DOUBLE_EQ(StrToFloatP("0.5"), 0.5);
  SetDecimalSeparator('.');
  // Only decimal notation with an optional exponent is accepted. A second separator, trailing
  // text, special values, hex and doubled signs all raise.
  for (const char* garbage : {"abc", "", "1,2,3", "1.5x", "inf", "nan", "0x10", "--1", "+-1"}) {
    try {
      StrToFloatP(garbage);
      ADD_FAILURE() << "accepted '" << garbage << "'";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(garbage) + "' is not a valid floating point value");
    }
  }
}

TEST(NumberFormatTest, StrictConversions) {
  EXPECT_DOUBLE_EQ(StrToFloat("+.5e-1"), 0.05);
  EXPECT_THROW(StrToFloat("1,5"), ConversionError);
  // An out-of-range result is rejected rather than turned into infinity.
  EXPECT_THROW(StrToFloat("1e999"), ConversionError);
  EXPECT_EQ(StrToInt(" -42 "), -42);
  EXPECT_EQ(StrToInt("+7"), 7);
  EXPECT_EQ(StrToInt64("9000000000"), 9000000000LL);
  // 2147483648 is one past the 32-bit maximum, so StrToInt raises while StrToInt64 takes larger
  // values.
  for (const char* garbage : {"", "4.0", "12a", "2147483648", "+-3", "- 3"}) {
    EXPECT_THROW(StrToInt(garbage), ConversionError) << garbage;
  }
  try {
    StrToInt("abc");
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

}  // namespace
}  // namespace common

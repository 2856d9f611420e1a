/*
 * Checks NumberText: fixed-decimal output with a chosen separator, and parsing of text made only
 * of digits, an optional leading minus and that separator.
 */
#include "number_text.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace gyrobal {
namespace {

TEST(NumberTextTest, WritesOneDecimalWithTheLocaleSeparator) {
  const NumberText comma(',');
  EXPECT_EQ(comma.Fixed(12.34, 1), "12,3");
  // 0.05 rounds up to 0,1, and below 359.96 becomes 360.0, so no wrap to 0 happens when
  // formatting.
  EXPECT_EQ(comma.Fixed(0.05, 1), "0,1");
  EXPECT_EQ(NumberText('.').Fixed(359.96, 1), "360.0");
  EXPECT_EQ(NumberText('.').Fixed(7.0, 4), "7.0000");
}

TEST(NumberTextTest, NeverWritesMinusZero) {
  // A negative value that rounds to zero loses its sign, while -0.06 still rounds to -0.1.
  EXPECT_EQ(NumberText('.').Fixed(-0.04, 1), "0.0");
  EXPECT_EQ(NumberText('.').Fixed(-0.0, 1), "0.0");
  EXPECT_EQ(NumberText('.').Fixed(-0.06, 1), "-0.1");
}

TEST(NumberTextTest, ReadsTypedNumbers) {
  const NumberText comma(',');
  // Empty text parses as 0.
  EXPECT_EQ(comma.Parse(""), 0.0);
  EXPECT_EQ(comma.Parse("12,5"), 12.5);
  EXPECT_EQ(comma.Parse("12,"), 12.0);
  EXPECT_EQ(comma.Parse("007"), 7.0);
  EXPECT_EQ(comma.Parse("-3,25"), -3.25);
}

TEST(NumberTextTest, RefusesWhatIsNoNumber) {
  const NumberText comma(',');
  // The period is refused because the separator here is the comma. Exponents, inf, a leading space
  // and a trailing minus are refused too.
  for (const char* text : {"abc", "1.5", "1,2,3", "-", ",", "1e5", "inf", " 1", "9-"}) {
    EXPECT_THROW(comma.Parse(text), std::invalid_argument) << text;
    EXPECT_FALSE(comma.IsNumber(text)) << text;
  }
}

}  // namespace
}  // namespace gyrobal

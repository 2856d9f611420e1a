/*
 * Checks that the curve color table has 64 entries and that CurveColor wraps its index modulo 64,
 * so 130 gives entry 2.
 */
#include "common/curve_colors.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(CurveColors, TableAndWrap) {
  EXPECT_EQ(InitColors().size(), 64u);
  EXPECT_EQ(CurveColor(0), 0x00FF00u);
  EXPECT_EQ(CurveColor(2), 0x0000FFu);
  EXPECT_EQ(CurveColor(61), 0xC0C0C0u);
  EXPECT_EQ(CurveColor(64), CurveColor(0));
  EXPECT_EQ(CurveColor(130), CurveColor(2));
}

}  // namespace
}  // namespace common

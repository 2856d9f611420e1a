/*
 * Pins down the angle helpers: quadrant angles from VectorAngle, the zero-vector and
 * imaginary-axis rules of AveragedAngle, reduction of any value into [0, 360), and DivideInto
 * writing a quotient only for a nonzero divisor.
 */
#include "angle_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gyrobal {
namespace {

struct AngleCase {
  Complex v;
  double angle;
};

TEST(VectorAngleTest, FollowsTheQuadrantRule) {
  const AngleCase cases[] = {
      {{1, 0}, 0},
      {{1, 1}, 45},
      {{-1, 1}, 135},
      {{-1, 0}, 180},
      {{-1, -1}, 225},
      {{1, -1}, 315},
      {{0.5, -std::sqrt(0.75)}, 300},
  };
  for (const auto& c : cases) EXPECT_NEAR(VectorAngle(c.v), c.angle, 1e-12) << c.v;
}

TEST(VectorAngleTest, KeepsThreeSixtyBecauseItOnlyReducesAboveIt) {
  // (1, -1e-20) lies a hair below the positive real axis, so its angle rounds to 360.0, and the
  // expectation shows that exactly 360 is left unreduced.
  EXPECT_EQ(VectorAngle({1.0, -1e-20}), 360.0);
}

TEST(AveragedAngleTest, ZeroVectorIs270AndImaginaryAxisKeepsItsSide) {
  EXPECT_EQ(AveragedAngle({0, 0}), 270.0);
  EXPECT_EQ(AveragedAngle({0, -2}), 270.0);
  // Regression: a vector straight up the imaginary axis was given 270 instead of 90.
  EXPECT_EQ(AveragedAngle({0, 2}), 90.0);
  EXPECT_NEAR(AveragedAngle({-1, -1}), 225.0, 1e-12);
  EXPECT_NEAR(AveragedAngle({1, -1}), 315.0, 1e-12);
}

TEST(ReduceAngleTest, BringsIntoHalfOpenRange) {
  EXPECT_EQ(ReduceAngle(360.0), 0.0);
  EXPECT_EQ(ReduceAngle(-10.0), 350.0);
  EXPECT_EQ(ReduceAngle(725.0), 5.0);
  EXPECT_EQ(ReduceAngle(359.5), 359.5);
  // Far-off typed values end quickly instead of looping for ever.
  const double far = ReduceAngle(1e20);
  EXPECT_GE(far, 0.0);
  EXPECT_LT(far, 360.0);
}

TEST(DivideIntoTest, ZeroDivisorLeavesTheTarget) {
  Complex target(3, 4);
  EXPECT_FALSE(DivideInto(target, {1, 1}, {0, 0}));
  EXPECT_EQ(target, Complex(3, 4));
  // (2 + 2i) / i = 2 - 2i, so the second argument is the dividend and the third the divisor.
  EXPECT_TRUE(DivideInto(target, {2, 2}, {0, 1}));
  EXPECT_EQ(target, Complex(2, -2));
}

}  // namespace
}  // namespace gyrobal

/*
 * Checks how a correction is split onto the two neighbouring fixed positions spaced 360/count
 * apart. The two masses must add back to the correction as vectors and be nonnegative. The lower
 * one must sit on a position and the upper one a step further on. PositionNumber numbers the
 * positions from 1, and fewer than three positions are refused.
 */
#include "position_split.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "angle_rules.hpp"

namespace gyrobal {
namespace {

struct SplitCase {
  double mass;
  double angle;
  int count;
};

class SplitSumTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSumTest, TwoMassesAddUpToTheCorrection) {
  const SplitCase& c = GetParam();
  const PositionSplit split = SplitOntoPositions(c.mass, c.angle, c.count);
  const Complex sum =
      FromPolar(split.mass[0], split.angle[0]) + FromPolar(split.mass[1], split.angle[1]);
  // The tolerance grows with the mass, since the masses are scaled copies of it.
  EXPECT_NEAR(std::abs(sum - FromPolar(c.mass, c.angle)), 0.0, 1e-9 * (1.0 + c.mass));
  EXPECT_GE(split.mass[0], -1e-12);
  EXPECT_GE(split.mass[1], -1e-12);
  const double step = 360.0 / c.count;
  EXPECT_NEAR(std::remainder(split.angle[0], step), 0.0, 1e-9);
  // The upper angle is one step past the lower modulo 360, so the pair 315 and 0 passes for step
  // 45.
  EXPECT_NEAR(std::remainder(split.angle[1] - split.angle[0] - step, 360.0), 0.0, 1e-9);
}

// 359.99 and 360 check the wrap at the top of the circle.
INSTANTIATE_TEST_SUITE_P(Cases, SplitSumTest,
                         ::testing::Values(SplitCase{10, 45, 8}, SplitCase{10, 350, 8},
                                           SplitCase{3.7, 12.3, 3}, SplitCase{25, 181, 12},
                                           SplitCase{0.4, 0, 5}, SplitCase{8, 359.99, 7},
                                           SplitCase{100, 200, 36}, SplitCase{5, 360, 8}));

TEST(SplitTest, CorrectionOnAPositionStaysWhole) {
  const PositionSplit split = SplitOntoPositions(10, 45, 8);
  EXPECT_EQ(split.angle[0], 45.0);
  EXPECT_EQ(split.angle[1], 90.0);
  EXPECT_NEAR(split.mass[0], 10.0, 1e-12);
  // A correction already on a position stays whole there, and the next position gets nothing.
  EXPECT_NEAR(split.mass[1], 0.0, 1e-12);
}

TEST(SplitTest, UpperNeighbourOf350IsShownAsZero) {
  const PositionSplit split = SplitOntoPositions(10, 350, 8);
  EXPECT_EQ(split.angle[0], 315.0);
  EXPECT_EQ(split.angle[1], 0.0);
  const double s45 = std::sin(std::numbers::pi / 4);
  // Sine rule: 350 is 35° above 315 and 10° below 360. The weight at 315 is 10·sin10°/sin45° ≈
  // 2.456 g and the one at 0 is 10·sin35°/sin45° ≈ 8.112 g.
  EXPECT_NEAR(split.mass[0], 10 * std::sin(10 * std::numbers::pi / 180) / s45, 1e-12);
  EXPECT_NEAR(split.mass[1], 10 * std::sin(35 * std::numbers::pi / 180) / s45, 1e-12);
  EXPECT_EQ(PositionNumber(split.angle[0], 8), 8);
  // With eight positions, 315° is position 8 and 0° is position 1.
  EXPECT_EQ(PositionNumber(split.angle[1], 8), 1);
}

TEST(SplitTest, FewerThanThreePositionsAreRefused) {
  EXPECT_THROW(SplitOntoPositions(10, 45, 2), std::invalid_argument);
  EXPECT_THROW(SplitOntoPositions(10, 45, 0), std::invalid_argument);
  EXPECT_THROW(PositionNumber(45, 1), std::invalid_argument);
}

}  // namespace
}  // namespace gyrobal

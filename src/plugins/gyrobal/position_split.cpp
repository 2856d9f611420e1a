/*
 * Distributes a correction mass at any angle onto the two neighbouring fixed positions of a plane,
 * using the sine rule so that the two part vectors add up to the original one. It also gives the
 * 1-based number of the fixed position nearest an angle.
 */
#include "position_split.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "angle_rules.hpp"

namespace gyrobal {
namespace {

double SinDegrees(double degrees) { return std::sin(degrees * std::numbers::pi / 180.0); }

void RequireCount(int count) {
  if (count < 3) {
    throw std::invalid_argument("a plane needs at least 3 fixed positions, not " +
                                std::to_string(count));
  }
}

}  // namespace

PositionSplit SplitOntoPositions(double mass, double angle, int count) {
  RequireCount(count);
  // k1 and k2 bracket the angle: with count 8 and 100°, 100 / 360 * 8 = 2.22, so k1 = 2 and k2 =
  // 3, giving positions 90° and 135°.
  const double k1 = std::trunc(angle / 360.0 * count);
  const double k2 = std::trunc(angle / 360.0 * count + 1.0);
  const double lower = k1 * 360.0 / count;
  const double upper = k2 * 360.0 / count;
  const double spread = SinDegrees(upper - lower);
  PositionSplit split;
  split.mass = {mass * SinDegrees(upper - angle) / spread,
                mass * SinDegrees(angle - lower) / spread};
  split.angle = {ReduceAngle(lower), ReduceAngle(upper)};
  return split;
}

int PositionNumber(double angle, int count) {
  RequireCount(count);
  return static_cast<int>(std::nearbyint(angle / (360.0 / count))) + 1;
}

}  // namespace gyrobal

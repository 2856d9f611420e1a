#pragma once

#include <array>

namespace gyrobal {

// A correction split onto the two neighbouring of `count` fixed positions equally spaced from 0°.
struct PositionSplit {
  std::array<double, 2> angle{};  // lower and upper position, each in [0, 360)
  std::array<double, 2> mass{};   // grams to fix at the lower and the upper position
};

// `count` must be at least 3 (std::invalid_argument otherwise).
PositionSplit SplitOntoPositions(double mass, double angle, int count);

// 1-based number of the fixed position at `angle`.
int PositionNumber(double angle, int count);

}  // namespace gyrobal

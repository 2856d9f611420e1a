#include "angle_rules.hpp"

#include <cmath>
#include <numbers>

namespace gyrobal {
namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// The stepwise reductions below are exact for the angles the procedure meets; far-off values
// (a typed 1e20) are first folded with fmod so the loops end quickly with the same result.
double FoldFarAngle(double degrees) {
  if (std::isfinite(degrees) && std::fabs(degrees) > 720.0) return std::fmod(degrees, 360.0);
  return degrees;
}

}  // namespace

Complex FromPolar(double amplitude, double degrees) {
  const double radians = degrees / kDegreesPerRadian;
  return {amplitude * std::cos(radians), amplitude * std::sin(radians)};
}

double VectorAngle(Complex v) {
  double angle = std::atan(v.imag() / v.real()) * kDegreesPerRadian;
  if (v.real() < 0) angle += 180.0;
  angle = FoldFarAngle(angle);
  while (angle > 360.0) angle -= 360.0;
  while (angle < 0.0) angle += 360.0;
  return angle;
}

double AveragedAngle(Complex v) {
  if (v.real() == 0.0) return v.imag() > 0.0 ? 90.0 : 270.0;
  double angle = std::atan(v.imag() / v.real()) * kDegreesPerRadian;
  if (v.real() < 0) angle += 180.0;
  while (angle < 0.0) angle += 360.0;
  return angle;
}

double ReduceAngle(double degrees) {
  double angle = FoldFarAngle(degrees);
  if (!std::isfinite(angle)) return angle;
  while (angle >= 360.0) angle -= 360.0;
  while (angle < 0.0) angle += 360.0;
  return angle;
}

bool DivideInto(Complex& target, Complex numerator, Complex divisor) {
  if (std::abs(divisor) == 0.0) return false;
  target = numerator / divisor;
  return true;
}

}  // namespace gyrobal

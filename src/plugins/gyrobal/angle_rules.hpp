#pragma once

#include <complex>

namespace gyrobal {

using Complex = std::complex<double>;

// A vector of amplitude `amplitude` at `degrees`.
Complex FromPolar(double amplitude, double degrees);

// Angle of a vector by the general rule: arctan(y/x) in degrees, +180 when x < 0, then reduced
// while above 360 and raised while below 0, so 360 itself stays 360.
double VectorAngle(Complex v);

// Angle of an averaged vector: arctan(y/x) in degrees, +180 when x < 0, raised while below 0.
// On the imaginary axis it is 90 above the real axis and 270 otherwise, so the zero vector has
// the angle 270.
double AveragedAngle(Complex v);

// Brings an angle into [0, 360): 360 becomes 0.
double ReduceAngle(double degrees);

// Divides `numerator` by `divisor` into `target`; a divisor of zero magnitude leaves `target`
// unchanged and returns false.
bool DivideInto(Complex& target, Complex numerator, Complex divisor);

}  // namespace gyrobal

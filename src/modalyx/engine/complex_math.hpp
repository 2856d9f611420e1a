#pragma once
// Single-precision complex values and their arithmetic, computed in extended precision.

namespace engine {

struct TComplex {
  float re = 0;
  float im = 0;
  friend bool operator==(const TComplex&, const TComplex&) = default;
};

// Squared magnitude that replaces a zero divisor.
inline constexpr float kZeroDivisorGuard = 1e-7f;

TComplex CxComplex(float re, float im);
float CxAbs(TComplex a);
TComplex CxAdd(TComplex a, TComplex b);
TComplex CxSubtract(TComplex a, TComplex b);
TComplex CxMultiply(TComplex a, TComplex b);
TComplex CxConj(TComplex a);
// a / b; a divisor whose squared magnitude rounds to 0 as a single counts as 1e-7.
TComplex CxDivide(TComplex a, TComplex b);
double CxRad2Deg(double x);
double CxDeg2Rad(double x);
// Angle of a in degrees, 0 <= angle < 360.
double CxCircAngDeg(TComplex a);

}  // namespace engine

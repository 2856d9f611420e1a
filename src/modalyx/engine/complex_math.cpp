/*
 * Implements complex arithmetic on singles by widening the operands to long double, computing the
 * sum, product or quotient there, and rounding the result back to float once.
 */
#include "modalyx/engine/complex_math.hpp"

#include <cmath>

namespace engine {
namespace {
using Ext = long double;
constexpr Ext kPi = 3.141592653589793238462643383279502884L;

TComplex Round(Ext re, Ext im) { return {static_cast<float>(re), static_cast<float>(im)}; }
}  // namespace

TComplex CxComplex(float re, float im) { return {re, im}; }

float CxAbs(TComplex a) {
  return static_cast<float>(std::sqrt(Ext(a.re) * a.re + Ext(a.im) * a.im));
}

TComplex CxAdd(TComplex a, TComplex b) { return Round(Ext(a.re) + b.re, Ext(a.im) + b.im); }

TComplex CxSubtract(TComplex a, TComplex b) { return Round(Ext(a.re) - b.re, Ext(a.im) - b.im); }

TComplex CxMultiply(TComplex a, TComplex b) {
  return Round(Ext(a.re) * b.re - Ext(a.im) * b.im, Ext(a.re) * b.im + Ext(a.im) * b.re);
}

TComplex CxConj(TComplex a) { return {a.re, -a.im}; }

TComplex CxDivide(TComplex a, TComplex b) {
  // The squared magnitude is rounded to float first, so one that underflows there takes the guard;
  // dividing by b = (0,0) then gives (0,0), since the numerator is 0 too.
  Ext d = static_cast<float>(Ext(b.re) * b.re + Ext(b.im) * b.im);
  if (d == 0) d = kZeroDivisorGuard;
  return Round((Ext(a.re) * b.re + Ext(a.im) * b.im) / d,
               (Ext(a.im) * b.re - Ext(a.re) * b.im) / d);
}

double CxRad2Deg(double x) { return static_cast<double>(x * 180 / kPi); }

double CxDeg2Rad(double x) { return static_cast<double>(x * kPi / 180); }

double CxCircAngDeg(TComplex a) {
  double angle = CxRad2Deg(std::atan2(double(a.im), double(a.re)));
  // atan2 yields (-180, 180]; a negative angle moves up by 360, so (0,-1) gives -90 and then 270.
  if (angle < 0) angle += 360;
  return angle;
}

}  // namespace engine

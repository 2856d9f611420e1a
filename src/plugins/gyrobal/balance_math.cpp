/*
 * Turns vibration readings, held as complex vectors, into balancing weights. The single-plane path
 * scales the change between initial and trial runs into a characteristic and then a correction;
 * the dual-plane path derives four coefficients per unit trial mass and solves a two-by-two system
 * for both weights. Each complex division goes through DivideInto, so a zero divisor leaves its
 * target untouched.
 */
#include "balance_math.hpp"

#include <cmath>

namespace gyrobal {

std::optional<Characteristic> SinglePlaneCharacteristic(Complex initial, Complex trial,
                                                        double trial_mass) {
  const Complex difference = trial - initial;
  if (difference.real() == 0.0 || trial_mass == 0.0) return std::nullopt;
  // Initial (1, 0), trial (3, 0) and 10 g give a difference (2, 0), so 5 g per unit at 0 degrees.
  return Characteristic{trial_mass / std::abs(difference), VectorAngle(difference)};
}

Correction SinglePlaneCorrection(const Characteristic& characteristic, double amplitude,
                                 double phase) {
  // Characteristic 5 at 30 degrees and a run of 2 at 60 degrees give 10 g at 210 degrees.
  return {characteristic.magnitude * amplitude, ReduceAngle(phase + 180.0 - characteristic.angle)};
}

bool DualPlaneCoefficients(InfluenceCoefficients& k, Complex oa, Complex ob, Complex t1a,
                           Complex t1b, Complex t2a, Complex t2b, double mass1, double mass2) {
  const Complex w1(mass1, 0.0);
  const Complex w2(mass2, 0.0);
  bool all = DivideInto(k.kaa, t1a - oa, w1);
  // DivideInto stands before && so every division runs even after an earlier one failed.
  all = DivideInto(k.kab, t1b - ob, w1) && all;
  all = DivideInto(k.kba, t2a - oa, w2) && all;
  all = DivideInto(k.kbb, t2b - ob, w2) && all;
  return all;
}

PolarCoefficients ToPolar(const InfluenceCoefficients& k) {
  PolarCoefficients polar;
  const std::array<Complex, 4> ordered{k.kaa, k.kab, k.kba, k.kbb};
  for (const Complex& coefficient : ordered) {
    // Once one coefficient stops the loop, the later ones are not written.
    if (coefficient.real() == 0.0) break;
    polar.magnitude[polar.derived] = std::abs(coefficient);
    polar.angle[polar.derived] = VectorAngle(coefficient);
    ++polar.derived;
  }
  return polar;
}

InfluenceCoefficients FromPolar(const std::array<double, 4>& magnitude,
                                const std::array<double, 4>& angle) {
  return {FromPolar(magnitude[0], angle[0]), FromPolar(magnitude[1], angle[1]),
          FromPolar(magnitude[2], angle[2]), FromPolar(magnitude[3], angle[3])};
}

std::optional<std::array<Correction, 2>> DualPlaneCorrection(const InfluenceCoefficients& k,
                                                             Complex va, Complex vb) {
  // Cramer's rule for kaa*wa + kba*wb = -va and kab*wa + kbb*wb = -vb.
  const Complex det = k.kaa * k.kbb - k.kab * k.kba;
  Complex wa;
  Complex wb;
  DivideInto(wa, -(k.kbb * va - k.kba * vb), det);
  DivideInto(wb, k.kab * va - k.kaa * vb, det);
  // With det zero both weights stay (0, 0), so this test also rejects the singular case.
  if (wa.real() == 0.0 || wb.real() == 0.0) return std::nullopt;
  return std::array<Correction, 2>{Correction{std::abs(wa), VectorAngle(wa)},
                                   Correction{std::abs(wb), VectorAngle(wb)}};
}

}  // namespace gyrobal

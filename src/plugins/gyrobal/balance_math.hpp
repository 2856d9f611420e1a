#pragma once

#include <array>
#include <optional>

#include "angle_rules.hpp"

namespace gyrobal {

// A correction weight: mass in grams at an angle in degrees from the trial-weight position.
struct Correction {
  double mass = 0.0;
  double angle = 0.0;
};

// Single-plane system characteristic: grams per vibration unit and the system angle.
struct Characteristic {
  double magnitude = 0.0;
  double angle = 0.0;
};

// Characteristic from the initial run, the trial run and the trial mass. Empty when the
// difference of the runs has a real part of exactly 0 or the trial mass is 0.
std::optional<Characteristic> SinglePlaneCharacteristic(Complex initial, Complex trial,
                                                        double trial_mass);

// The weight that cancels a run of `amplitude` at `phase` for a given characteristic.
Correction SinglePlaneCorrection(const Characteristic& characteristic, double amplitude,
                                 double phase);

// Influence coefficients: first letter the plane that carries the weight, second the sensor.
struct InfluenceCoefficients {
  Complex kaa, kab, kba, kbb;
};

// Recomputes `k` from the initial run (oa, ob), the run with trial weight 1 (t1a, t1b) and the
// run with trial weight 2 (t2a, t2b). A coefficient whose trial mass is 0 keeps its previous
// value. Returns true when all four were determined.
bool DualPlaneCoefficients(InfluenceCoefficients& k, Complex oa, Complex ob, Complex t1a,
                           Complex t1b, Complex t2a, Complex t2b, double mass1, double mass2);

// Polar form of the four coefficients in the order KAA, KAB, KBA, KBB. Derivation stops at the
// first coefficient with a real part of exactly 0; `derived` tells how many were written.
struct PolarCoefficients {
  std::array<double, 4> magnitude{};
  std::array<double, 4> angle{};
  int derived = 0;
};
PolarCoefficients ToPolar(const InfluenceCoefficients& k);

// Coefficients rebuilt from magnitudes and angles in the order KAA, KAB, KBA, KBB.
InfluenceCoefficients FromPolar(const std::array<double, 4>& magnitude,
                                const std::array<double, 4>& angle);

// Weights for plane 1 and plane 2 that cancel the sensor vectors va and vb. Empty when the
// coefficient set is singular or either weight has a real part of exactly 0.
std::optional<std::array<Correction, 2>> DualPlaneCorrection(const InfluenceCoefficients& k,
                                                             Complex va, Complex vb);

}  // namespace gyrobal

/*
 * Keeps the masses attached to each of the rotor's two balancing planes and, after each change,
 * hands the engine only that plane's vector sum. Each mass becomes a complex number from its grams
 * and angle; the magnitude and direction of the sum form the single mass the engine receives.
 * Amplitude and phase are read back from the lab's rotor, with the plane index checked first.
 */
#include "simhost/window/rotor_masses.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace simhost::window {

namespace {

constexpr double kMaxGrams = 10000;

// Brings any finite angle into 0 ≤ a < 360; for example, -90 gives 270 and 720 gives 0.
double NormalAngle(double degrees) {
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360.0;
  if (a >= 360.0) a = 0;  // -1e-17 + 360 rounds to 360
  return a;
}

std::complex<double> AsVector(const RotorMass& mass) {
  return std::polar(mass.grams, mass.angleDegrees * std::numbers::pi / 180.0);
}

}  // namespace

RotorMasses::RotorMasses(Engine& engine) : engine_(engine) { Reload(); }

void RotorMasses::Reload() {
  const RotorConfig& config = engine_.Lab().Rotor().Config();
  for (int plane = 0; plane < kPlanes; ++plane) {
    masses_[plane].clear();
    // Only the summed mass the lab holds is known, so each plane starts with at most one mass, and
    // with none when its grams are 0.
    if (config.massGrams[plane] > 0) {
      masses_[plane].push_back({config.massGrams[plane], NormalAngle(config.massAngle[plane])});
    }
  }
}

void RotorMasses::CheckPlane(int plane) const {
  if (plane < 0 || plane >= kPlanes) throw RotorInputError("The rotor has planes 1 and 2 only");
}

const std::vector<RotorMass>& RotorMasses::Masses(int plane) const {
  CheckPlane(plane);
  return masses_[plane];
}

void RotorMasses::Attach(int plane, double grams, double angleDegrees) {
  CheckPlane(plane);
  // All checks come before the push, so a rejected mass leaves the list and the engine untouched;
  // NaN fails isfinite.
  if (!std::isfinite(grams) || grams <= 0) {
    throw RotorInputError("A mass must weigh more than 0 g");
  }
  if (grams > kMaxGrams) throw RotorInputError("A mass must weigh at most 10000 g");
  if (!std::isfinite(angleDegrees)) throw RotorInputError("The angle must be a number");
  masses_[plane].push_back({grams, NormalAngle(angleDegrees)});
  Apply(plane);
}

void RotorMasses::Remove(int plane, int index) {
  CheckPlane(plane);
  if (index < 0 || static_cast<std::size_t>(index) >= masses_[plane].size()) {
    throw RotorInputError("No such mass on plane " + std::to_string(plane + 1));
  }
  masses_[plane].erase(masses_[plane].begin() + index);
  Apply(plane);
}

void RotorMasses::RemoveAll(int plane) {
  CheckPlane(plane);
  masses_[plane].clear();
  Apply(plane);
}

RotorMass RotorMasses::Resultant(int plane) const {
  CheckPlane(plane);
  std::complex<double> sum;
  for (const RotorMass& m : masses_[plane]) sum += AsVector(m);
  const double grams = std::abs(sum);
  // Masses that cancel leave nothing; rounding must not leave a speck at a random angle.
  if (grams < 1e-9) return {};
  return {grams, NormalAngle(std::arg(sum) * 180.0 / std::numbers::pi)};
}

void RotorMasses::Apply(int plane) {
  const RotorMass sum = Resultant(plane);
  // Called after each Attach, Remove and RemoveAll, so the engine gets the new sum; an empty plane
  // sends 0 g at 0°.
  engine_.SetRotorMass(plane, sum.grams, sum.angleDegrees);
}

double RotorMasses::Amplitude(int plane) const {
  CheckPlane(plane);
  return engine_.Lab().Rotor().AmplitudeAt(plane);
}

double RotorMasses::Phase(int plane) const {
  CheckPlane(plane);
  // The lab's phase is normalised the same way as the masses' angles.
  return NormalAngle(engine_.Lab().Rotor().PhaseDegreesAt(plane));
}

std::string RotorMasses::ResponseText(int plane) const {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f \u00b5m \u2220 %.0f\u00b0", Amplitude(plane),
                Phase(plane));
  return text;
}

std::string RotorMasses::MassText(const RotorMass& mass) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f g \u2220 %.0f\u00b0", mass.grams, mass.angleDegrees);
  return text;
}

}  // namespace simhost::window

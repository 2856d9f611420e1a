// The rotor panel's logic: the masses a person has attached to the simulated rotor's two
// balancing planes, and the once-per-revolution vibration they leave at each measuring plane.
//
// Several masses may sit on one plane (a trial mass left on while a correction mass is added);
// the rotor feels their vector sum, which is what the panel hands the lab. A setup that was
// loaded carries that sum only, so after a setup change each plane shows one mass: the sum.
#pragma once

#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "simhost/engine.hpp"

namespace simhost::window {

class RotorInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RotorMass {
  double grams = 0;
  double angleDegrees = 0;  // 0 ≤ angle < 360
};

class RotorMasses {
 public:
  static constexpr int kPlanes = 2;

  explicit RotorMasses(Engine& engine);

  // Takes the masses from the lab again (after a setup change).
  void Reload();
  const std::vector<RotorMass>& Masses(int plane) const;
  // Adds a mass; grams must be finite and > 0 and at most 10 kg, the angle finite (it is
  // brought into 0 … 360). Raises RotorInputError with the reason and changes nothing.
  void Attach(int plane, double grams, double angleDegrees);
  // Removes the index-th mass of the plane (RotorInputError when there is none).
  void Remove(int plane, int index);
  void RemoveAll(int plane);
  // The resultant of the plane's masses as one mass.
  RotorMass Resultant(int plane) const;

  // Once-per-revolution vibration at a measuring plane: amplitude (µm) and phase (degrees).
  double Amplitude(int plane) const;
  double Phase(int plane) const;
  // "12.3 µm ∠ 45°".
  std::string ResponseText(int plane) const;
  static std::string MassText(const RotorMass& mass);

 private:
  void CheckPlane(int plane) const;
  void Apply(int plane);

  Engine& engine_;
  std::vector<RotorMass> masses_[kPlanes];
};

}  // namespace simhost::window

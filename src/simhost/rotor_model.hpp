// A rotor at constant speed with two measuring planes: the once-per-revolution vibration is the
// unbalance response plus the influence of the added balancing masses.
#pragma once

#include <complex>
#include <cstdint>

#include "simhost/lab_config.hpp"

namespace simhost {

class RotorModel {
 public:
  RotorModel(const RotorConfig& config, double sampleRate);

  const RotorConfig& Config() const { return config_; }
  // plane 0 or 1
  void SetMass(int plane, double grams, double angleDegrees);
  // Once-per-revolution vibration at a plane (µm, complex amplitude of the cosine).
  std::complex<double> Vibration(int plane) const;
  double AmplitudeAt(int plane) const { return std::abs(Vibration(plane)); }
  double PhaseDegreesAt(int plane) const;

  void RenderSpeed(std::int32_t count, float* out) const;
  void RenderVibration(int plane, std::int64_t first, std::int32_t count, float* out) const;
  void RenderAmplitude(int plane, std::int32_t count, float* out) const;
  void RenderPhase(int plane, std::int32_t count, float* out) const;

 private:
  RotorConfig config_;
  double rate_;
};

}  // namespace simhost

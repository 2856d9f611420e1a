/*
 * Simulates a rotor's once-per-revolution vibration at two planes as complex phasors. Vibration
 * adds the unbalance phasor to each plane's influence coefficients times the balancing masses. The
 * render methods fill sample buffers with the constant speed, the vibration waveform, or its
 * amplitude and phase. SetMass changes the stored configuration, so later renders use the new
 * masses.
 */
#include "simhost/rotor_model.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/host_error.hpp"

namespace simhost {
namespace {

constexpr double kPi = std::numbers::pi;

// Converts degrees to radians for std::polar.
std::complex<double> Polar(double amplitude, double degrees) {
  return std::polar(amplitude, degrees * kPi / 180);
}

}  // namespace

RotorModel::RotorModel(const RotorConfig& config, double sampleRate)
    : config_(config), rate_(sampleRate) {
  // Written as !(rpm >= 0) so that a NaN speed is rejected too.
  if (!(config.rpm >= 0)) throw host::HostError("Rotor speed must not be negative");
}

void RotorModel::SetMass(int plane, double grams, double angleDegrees) {
  // Planes are 0-based here, while the message counts them from 1. A NaN mass is rejected like a
  // negative one.
  if (plane < 0 || plane > 1) throw host::HostError("Rotor plane must be 1 or 2");
  if (!(grams >= 0)) throw host::HostError("Balancing mass must not be negative");
  config_.massGrams[plane] = grams;
  config_.massAngle[plane] = angleDegrees;
}

std::complex<double> RotorModel::Vibration(int plane) const {
  std::complex<double> v = Polar(config_.unbalanceAmplitude[plane], config_.unbalancePhase[plane]);
  for (int j = 0; j < 2; ++j) {
    // Multiplying phasors multiplies amplitudes and adds angles: influence 0.5 at 30° times 10 g
    // at 90° adds 5 at 120°.
    v += Polar(config_.influenceAmplitude[plane][j], config_.influencePhase[plane][j]) *
         Polar(config_.massGrams[j], config_.massAngle[j]);
  }
  return v;
}

double RotorModel::PhaseDegreesAt(int plane) const {
  double degrees = std::arg(Vibration(plane)) * 180 / kPi;
  // arg lies in -180..180, so -90° becomes 270°.
  if (degrees < 0) degrees += 360;
  return degrees;
}

void RotorModel::RenderSpeed(std::int32_t count, float* out) const {
  std::fill(out, out + count, static_cast<float>(config_.rpm));
}

void RotorModel::RenderVibration(int plane, std::int64_t first, std::int32_t count,
                                 float* out) const {
  const std::complex<double> v = Vibration(plane);
  for (std::int32_t i = 0; i < count; ++i) {
    // The angle is reduced per revolution so that long runs keep full phase precision.
    const double revolutions = static_cast<double>(first + i) * config_.rpm / 60 / rate_;
    const double angle = 2 * kPi * (revolutions - std::floor(revolutions));
    out[i] = static_cast<float>(std::abs(v) * std::cos(angle + std::arg(v)));
  }
}

void RotorModel::RenderAmplitude(int plane, std::int32_t count, float* out) const {
  std::fill(out, out + count, static_cast<float>(AmplitudeAt(plane)));
}

void RotorModel::RenderPhase(int plane, std::int32_t count, float* out) const {
  std::fill(out, out + count, static_cast<float>(PhaseDegreesAt(plane)));
}

}  // namespace simhost

// Force sources of the modal structure: hammer hits and a shaker.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "simhost/gaussian_noise.hpp"
#include "simhost/lab_config.hpp"

namespace simhost {

class ForceSource {
 public:
  virtual ~ForceSource() = default;
  // Writes the force of samples [first, first + count) (called with consecutive ranges).
  virtual void Render(std::int64_t first, std::int32_t count, float* out) = 0;
};

// Half-sine pulses of the given width and height at irregular intervals, sometimes followed
// by a weaker second hit.
class Hammer : public ForceSource {
 public:
  Hammer(const HammerConfig& config, double sampleRate, std::uint64_t seed);
  void Render(std::int64_t first, std::int32_t count, float* out) override;

  struct Pulse {
    double start;  // s
    double width;  // s
    double height;
  };

 private:
  void ScheduleUntil(double time);

  HammerConfig config_;
  double rate_;
  UniformRandom random_;
  double nextHit_;
  std::deque<Pulse> pulses_;
};

// Band-limited random force: Gaussian white noise through a 4th-order Butterworth low-pass.
class Shaker : public ForceSource {
 public:
  Shaker(const ShakerConfig& config, double sampleRate, std::uint64_t seed);
  void Render(std::int64_t first, std::int32_t count, float* out) override;

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
    double s1 = 0, s2 = 0;
    double Step(double x);
  };
  GaussianNoise white_;
  Biquad sections_[2];
};

std::unique_ptr<ForceSource> MakeForceSource(const ModalConfig& config, double sampleRate,
                                             std::uint64_t seed);

}  // namespace simhost

// Fast seeded Gaussian noise: a xorshift generator indexing a fixed table of normal variates.
// Reproducible for a seed; cheap enough for every sample of many channels.
#pragma once

#include <cstdint>

namespace simhost {

// Mixes a seed and a stream number into a well-spread 64-bit state (splitmix64).
std::uint64_t MixSeed(std::uint64_t seed, std::uint64_t stream);

class UniformRandom {
 public:
  explicit UniformRandom(std::uint64_t state) : state_(state ? state : 0x9E3779B97F4A7C15ull) {}
  std::uint64_t NextBits() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // Uniform in [0, 1).
  double Next() { return static_cast<double>(NextBits() >> 11) * 0x1.0p-53; }
  // Uniform in [-1, 1).
  double NextSigned() { return 2.0 * Next() - 1.0; }

 private:
  std::uint64_t state_;
};

class GaussianNoise {
 public:
  GaussianNoise(std::uint64_t seed, double rms);
  float Next() { return rms_ * Table()[lanes_[0].NextBits() >> (64 - kBits)]; }
  // Adds noise to `count` samples; four interleaved generators keep the processor busy.
  void AddTo(float* samples, std::int32_t count);
  float Rms() const { return rms_; }

 private:
  static constexpr int kBits = 16;
  static const float* Table();
  UniformRandom lanes_[4];
  float rms_;
};

}  // namespace simhost

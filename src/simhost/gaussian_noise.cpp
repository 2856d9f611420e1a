/*
 * Draws normal variates by indexing one table with the top bits of xorshift generators, so a seed
 * always repeats the same noise. MixSeed gives each of the four lanes its own state from one seed,
 * and the table is built once and shared by every GaussianNoise.
 */
#include "simhost/gaussian_noise.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace simhost {

std::uint64_t MixSeed(std::uint64_t seed, std::uint64_t stream) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (stream + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

const float* GaussianNoise::Table() {
  // Normal quantiles at the midpoints of 2^16 equal-probability cells: exactly mean 0 and
  // unit variance up to the tails' truncation, the same on every machine.
  static const std::vector<float> table = [] {
    const std::size_t n = std::size_t{1} << kBits;
    std::vector<float> t(n);
    UniformRandom random(0x5EED);
    // Box–Muller in pairs: each step fills two entries from one stratified radius u1 and one
    // random angle u2.
    for (std::size_t i = 0; i < n; i += 2) {
      // u1 runs from 0.5/n to (n − 1.5)/n and is never 0 or 1, so the log stays finite.
      const double u1 = (static_cast<double>(i) + 0.5) / static_cast<double>(n);
      const double u2 = random.Next();
      const double r = std::sqrt(-2.0 * std::log(u1));
      t[i] = static_cast<float>(r * std::cos(2 * std::numbers::pi * u2));
      t[i + 1] = static_cast<float>(r * std::sin(2 * std::numbers::pi * u2));
    }
    return t;
  }();
  return table.data();
}

GaussianNoise::GaussianNoise(std::uint64_t seed, double rms)
    : lanes_{UniformRandom(MixSeed(seed, 0)), UniformRandom(MixSeed(seed, 1)),
             UniformRandom(MixSeed(seed, 2)), UniformRandom(MixSeed(seed, 3))},
      rms_(static_cast<float>(rms)) {}

void GaussianNoise::AddTo(float* samples, std::int32_t count) {
  // Zero rms returns before drawing anything, so the lanes do not advance.
  if (rms_ == 0.0f) return;
  const float* table = Table();
  // With kBits = 16 the shift is 48, so the top 16 bits index the 65536 entries.
  constexpr int shift = 64 - kBits;
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    samples[i] += rms_ * table[lanes_[0].NextBits() >> shift];
    samples[i + 1] += rms_ * table[lanes_[1].NextBits() >> shift];
    samples[i + 2] += rms_ * table[lanes_[2].NextBits() >> shift];
    samples[i + 3] += rms_ * table[lanes_[3].NextBits() >> shift];
  }
  // Up to three leftover samples take lanes 0, 1 and 2 in turn.
  for (int lane = 0; i < count; ++i, ++lane)
    samples[i] += rms_ * table[lanes_[lane].NextBits() >> shift];
}

}  // namespace simhost

/*
 * Generates the lab's force signals. The hammer emits half-sine pulses at jittered intervals, with
 * spread heights and occasional weaker double hits. The shaker emits seeded Gaussian noise through
 * a fourth-order low-pass scaled to the requested rms. MakeForceSource picks one by the excitation
 * name.
 */
#include "simhost/excitation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/host_error.hpp"

namespace simhost {

constexpr double kPi = std::numbers::pi;

Hammer::Hammer(const HammerConfig& config, double sampleRate, std::uint64_t seed)
    : config_(config), rate_(sampleRate), random_(seed), nextHit_(config.firstHitS) {
  // The negated comparisons also reject NaN widths and intervals.
  if (!(config.widthMs > 0) || !(config.intervalS > 0) || config.jitter < 0 || config.jitter >= 1) {
    throw host::HostError("Hammer needs a pulse width > 0, an interval > 0 and a jitter below 1");
  }
}

// Hits are scheduled lazily, up to the end of the chunk being rendered.
void Hammer::ScheduleUntil(double time) {
  while (nextHit_ <= time) {
    const double width = config_.widthMs / 1000.0;
    const double height = config_.height * (1 + config_.heightSpread * random_.NextSigned());
    pulses_.push_back({nextHit_, width, height});
    if (random_.Next() < config_.doubleHitProbability) {
      const double gap = width * (0.3 + 1.2 * random_.Next());
      pulses_.push_back({nextHit_ + width + gap, width, height * (0.25 + 0.35 * random_.Next())});
    }
    const double interval = config_.intervalS * (1 + config_.jitter * random_.NextSigned());
    // For example, with a 5 ms width the next hit is at least 20 ms later, however far jitter
    // shortens the interval.
    nextHit_ += std::max(interval, 2 * width + 0.01);
  }
}

void Hammer::Render(std::int64_t first, std::int32_t count, float* out) {
  std::fill(out, out + count, 0.0f);
  const double t0 = static_cast<double>(first) / rate_;
  const double t1 = static_cast<double>(first + count) / rate_;
  ScheduleUntil(t1);
  while (!pulses_.empty() && pulses_.front().start + pulses_.front().width < t0) {
    pulses_.pop_front();
  }
  for (const Pulse& p : pulses_) {
    if (p.start >= t1) break;
    // A pulse covers samples from ceil(start·rate) to floor(end·rate), clipped to the chunk. For
    // example, at 1000 samples/s, start 0.0123 s and width 5 ms cover samples 13..17, with phases
    // 0.14 to 0.94.
    const auto begin =
        std::max<std::int64_t>(first, static_cast<std::int64_t>(std::ceil(p.start * rate_)));
    const auto end = std::min<std::int64_t>(
        first + count, static_cast<std::int64_t>(std::floor((p.start + p.width) * rate_)) + 1);
    for (std::int64_t i = begin; i < end; ++i) {
      const double phase = (static_cast<double>(i) / rate_ - p.start) / p.width;
      if (phase >= 0 && phase <= 1) {
        // Overlapping pulses, such as a double hit, add up.
        out[i - first] += static_cast<float>(p.height * std::sin(kPi * phase));
      }
    }
  }
}

// A transposed direct form II section: s1 and s2 carry the state between samples.
double Shaker::Biquad::Step(double x) {
  const double y = b0 * x + s1;
  s1 = b1 * x - a1 * y + s2;
  s2 = b2 * x - a2 * y;
  return y;
}

Shaker::Shaker(const ShakerConfig& config, double sampleRate, std::uint64_t seed)
    : white_(seed, 1.0) {
  // A band of zero or less means 0.4·fs, and any band is capped at 0.45·fs. At 1000 samples/s, 500
  // Hz becomes 450 Hz.
  double band = config.bandHz > 0 ? config.bandHz : 0.4 * sampleRate;
  if (!(config.rms >= 0)) throw host::HostError("Shaker force rms must not be negative");
  // The capped band sets the noise scale below: a band of 0.25·fs scales the noise by rms/√0.5,
  // about 1.41·rms.
  band = std::min(band, 0.45 * sampleRate);
  // Bilinear transform of a 4th-order Butterworth low-pass (two sections, Q from the poles).
  const double k = std::tan(kPi * band / sampleRate);
  // These are the Butterworth pole Qs, about 0.541 and 1.307.
  const double qs[2] = {1 / (2 * std::cos(kPi / 8)), 1 / (2 * std::cos(3 * kPi / 8))};
  for (int s = 0; s < 2; ++s) {
    const double norm = 1 / (1 + k / qs[s] + k * k);
    Biquad& q = sections_[s];
    q.b0 = k * k * norm;
    q.b1 = 2 * q.b0;
    q.b2 = q.b0;
    q.a1 = 2 * (k * k - 1) * norm;
    q.a2 = (1 - k / qs[s] + k * k) * norm;
  }
  // White noise of unit variance keeps about 2·band/fs of its power below the band edge.
  white_ = GaussianNoise(seed, config.rms / std::sqrt(2 * band / sampleRate));
}

// The position is ignored; each noise sample passes through both sections in turn.
void Shaker::Render(std::int64_t, std::int32_t count, float* out) {
  for (std::int32_t i = 0; i < count; ++i) {
    out[i] = static_cast<float>(sections_[1].Step(sections_[0].Step(white_.Next())));
  }
}

std::unique_ptr<ForceSource> MakeForceSource(const ModalConfig& config, double sampleRate,
                                             std::uint64_t seed) {
  // Only the exact names match; any other excitation throws.
  if (config.excitation == "hammer")
    return std::make_unique<Hammer>(config.hammer, sampleRate, seed);
  if (config.excitation == "shaker")
    return std::make_unique<Shaker>(config.shaker, sampleRate, seed);
  throw host::HostError("Unknown excitation '" + config.excitation + "' (hammer or shaker)");
}

}  // namespace simhost

/*
 * Turns the lab configuration into sample chunks for every channel. Route parses each channel's
 * source spec, resolves its point, keeps its range and gives it a noise stream. Render emits one
 * vector per route, so Route must run before it and again after Restart, which drops all routes.
 * Render draws the shared force ahead of the position by the mode filter lookahead and steps the
 * modal model. RenderChannel then fills each channel from the force, the mode responses, the rotor
 * or a generator, adds noise and clips. Random streams come from the config seed and fixed stream
 * numbers, so a restart replays the same noise.
 */
#include "simhost/signal_lab.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "simhost/channel.hpp"

namespace simhost {
namespace {

// Stream numbers mixed with the seed keep the force and each channel on separate random streams;
// channel i uses kChannelStreams + i, so a channel's noise follows its index, not its name.
constexpr std::uint64_t kForceStream = 1000;
constexpr std::uint64_t kChannelStreams = 2000;

void Clip(float* samples, std::int32_t count, float low, float high) {
  for (std::int32_t i = 0; i < count; ++i) samples[i] = std::clamp(samples[i], low, high);
}

}  // namespace

SignalLab::SignalLab(const LabConfig& config, double sampleRate)
    : config_(config),
      rate_(sampleRate),
      modal_(config.modal, sampleRate),
      rotor_(config.rotor, sampleRate),
      force_(MakeForceSource(config.modal, sampleRate, MixSeed(config.seed, kForceStream))) {}

// Recreating the force source with the same seed restarts its random stream, and clearing ahead_
// makes the next Render prime the modal model again.
void SignalLab::Restart() {
  modal_.Reset();
  force_ = MakeForceSource(config_.modal, rate_, MixSeed(config_.seed, kForceStream));
  ahead_.clear();
  routes_.clear();
  position_ = 0;
}

void SignalLab::Route(const std::vector<std::shared_ptr<Channel>>& channels) {
  // resize keeps the existing routes of channels whose index survives, which is what lets their
  // noise streams continue below.
  routes_.resize(channels.size());
  // Only the first force channel sets the excitation point; with no force channel it stays a
  // default PointLabel.
  excitation_ = PointLabel{};
  bool haveExcitation = false;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const ChannelProperties& p = channels[i]->Properties();
    ChannelRoute& route = routes_[i];
    try {
      route.source = ParseSourceSpec(p.source);
    } catch (const std::exception&) {
      route.source = SourceSpec{};  // setups are validated on load; a later bad edit is silent
    }
    // A point that does not resolve falls back to {1, 'X', 1}, so every route has a point to read
    // mode shapes at.
    route.point = ResolvePoint(p.point, p.name, p.description).value_or(PointLabel{1, 'X', 1});
    route.low = static_cast<float>(p.rangeMin);
    route.high = static_cast<float>(p.rangeMax);
    double rms = 0;
    switch (route.source.kind) {
      case SourceKind::kForce:
        rms = config_.modal.forceNoise;
        if (!haveExcitation) excitation_ = route.point;
        haveExcitation = true;
        break;
      case SourceKind::kAccel:
        rms = config_.modal.responseNoise;
        break;
      case SourceKind::kRotorSpeed:
        rms = config_.rotor.speedNoise;
        break;
      case SourceKind::kRotorVibration:
        rms = config_.rotor.vibrationNoise;
        break;
      case SourceKind::kNoise:
        rms = route.source.Get("rms", 1.0);
        break;
      default:
        break;
    }
    // A channel keeps its noise stream across re-routing unless its level changes.
    if (rms != route.noise.Rms()) {
      route.noise = GaussianNoise(MixSeed(config_.seed, kChannelStreams + i), rms);
    }
  }
  // Shapes are read after the loop: each accel route gets one coefficient per mode at its own
  // point, and every other route keeps an empty shape.
  for (ChannelRoute& route : routes_) {
    route.shape.clear();
    if (route.source.kind != SourceKind::kAccel) continue;
    for (std::size_t r = 0; r < modal_.ModeCount(); ++r) {
      route.shape.push_back(static_cast<float>(modal_.Shape(r, route.point)));
    }
  }
}

void SignalLab::Render(std::int32_t count, std::vector<std::vector<float>>& out) {
  constexpr std::int32_t ahead = ModeFilter::kLookahead;
  // An empty ahead_ marks the first chunk since construction or Restart: the force for samples [0,
  // lookahead) is drawn once and primes the modal model before any output.
  if (ahead_.empty()) {
    ahead_.resize(ahead);
    force_->Render(0, ahead, ahead_.data());
    modal_.Prime(ahead_.data(), excitation_);
  }
  newForce_.resize(static_cast<std::size_t>(count));
  // New force continues where ahead_ stops. With a lookahead of 4, position 0 and count 10, ahead_
  // holds samples 0–3, this draws 4–13, the joined chunk covers 0–13, ahead_ becomes 10–13 and the
  // chunk is cut to 0–9.
  force_->Render(position_ + ahead, count, newForce_.data());
  modal_.Process(newForce_.data(), count, excitation_);
  // The force of this chunk is what was rendered ahead followed by the new samples.
  forceChunk_.assign(ahead_.begin(), ahead_.end());
  forceChunk_.insert(forceChunk_.end(), newForce_.begin(), newForce_.end());
  // This must come before the resize below, which would cut off the samples kept for the next
  // call.
  ahead_.assign(forceChunk_.end() - ahead, forceChunk_.end());
  forceChunk_.resize(static_cast<std::size_t>(count));
  out.resize(routes_.size());
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    out[i].resize(static_cast<std::size_t>(count));
    RenderChannel(routes_[i], count, out[i].data());
  }
  // position_ advances only after every channel is filled, since generators and rotor vibration
  // read it as the chunk's first sample.
  position_ += count;
}

void SignalLab::RenderChannel(ChannelRoute& route, std::int32_t count, float* out) {
  const SourceSpec& s = route.source;
  // The spec writes the plane 1-based and the rotor takes it 0-based; an absent plane means plane
  // 1.
  const int plane = static_cast<int>(s.Get("plane", 1)) - 1;
  switch (s.kind) {
    // These return before noise and clipping, so their sample stream stays exactly zero.
    case SourceKind::kNone:
    case SourceKind::kCycle:  // asynchronous: the engine adds its values, not the sample stream
      std::fill(out, out + count, 0.0f);
      return;
    case SourceKind::kForce:
      std::copy(forceChunk_.begin(), forceChunk_.begin() + count, out);
      break;
    case SourceKind::kAccel: {
      std::fill(out, out + count, 0.0f);
      for (std::size_t r = 0; r < route.shape.size(); ++r) {
        const float c = route.shape[r];
        // An accelerometer is the sum of each mode's response weighted by its shape coefficient at
        // the channel's point; modes with a zero coefficient add nothing and are skipped.
        if (c == 0.0f) continue;
        const float* y = modal_.ModeResponse(r).data();
        for (std::int32_t k = 0; k < count; ++k) out[k] += c * y[k];
      }
      break;
    }
    case SourceKind::kRotorSpeed:
      rotor_.RenderSpeed(count, out);
      break;
    case SourceKind::kRotorVibration:
      rotor_.RenderVibration(plane, position_, count, out);
      break;
    case SourceKind::kRotorAmplitude:
      rotor_.RenderAmplitude(plane, count, out);
      break;
    case SourceKind::kRotorPhase:
      rotor_.RenderPhase(plane, count, out);
      break;
    case SourceKind::kSine: {
      const double f = s.Get("frequency", 50);
      const double a = s.Get("amplitude", 1);
      const double phase = s.Get("phase", 0) * std::numbers::pi / 180;
      const double offset = s.Get("offset", 0);
      for (std::int32_t k = 0; k < count; ++k) {
        // Only the fraction of the cycle count reaches the sine, keeping the angle small on long
        // runs. At 50 Hz and 1000 samples/s, sample 25 gives 1.25 cycles, angle π/2 and the value
        // offset + amplitude.
        const double cycles = f * static_cast<double>(position_ + k) / rate_;
        const double angle = 2 * std::numbers::pi * (cycles - std::floor(cycles));
        out[k] = static_cast<float>(offset + a * std::sin(angle + phase));
      }
      break;
    }
    case SourceKind::kNoise:
      // Only the level is set here; the random part comes from route.noise, whose rms Route took
      // from the spec.
      std::fill(out, out + count, static_cast<float>(s.Get("offset", 0)));
      break;
    case SourceKind::kRamp: {
      // Rises by `step` per sample and restarts every `period` samples.
      const double step = s.Get("step", 1);
      const auto period = static_cast<std::int64_t>(s.Get("period", 1e9));
      const double offset = s.Get("offset", 0);
      for (std::int32_t k = 0; k < count; ++k) {
        // With step 1 and period 300, sample 401 gives 401 % 300 = 101. Parsed ramps have a period
        // of at least 1, so the divisor is nonzero.
        out[k] = static_cast<float>(offset + step * static_cast<double>((position_ + k) % period));
      }
      break;
    }
  }
  // Noise is added before clipping, so noisy samples also stay within the channel's range.
  route.noise.AddTo(out, count);
  Clip(out, count, route.low, route.high);
}

}  // namespace simhost

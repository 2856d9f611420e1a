#include "module_clock.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentap {

void ModuleClockModel::Reset() { *this = ModuleClockModel(); }

void ModuleClockModel::Observe(std::int64_t beforeUs, std::int64_t afterUs, std::int64_t stampUs,
                               double periodUs) {
  if (observations_ == 0) {
    w0_ = static_cast<double>(afterUs);
    s0_ = static_cast<double>(stampUs);
  }
  ++observations_;
  const double before = static_cast<double>(beforeUs) - w0_;
  const double w = static_cast<double>(afterUs) - w0_;
  const double s = static_cast<double>(stampUs) - s0_;
  n_ += 1;
  sw_ += w;
  ss_ += s;
  sww_ += w * w;
  sws_ += w * s;
  brackets_.push_back({before, w, s, periodUs});
  if (brackets_.size() > kBoundWindow) brackets_.pop_front();
  Refit();
}

void ModuleClockModel::Refit() {
  if (n_ >= 8) {
    const double var = sww_ - sw_ * sw_ / n_;
    const double cov = sws_ - sw_ * ss_ / n_;
    const double fitted = cov / var;
    if (var > 0 && std::isfinite(fitted) && std::fabs(fitted - 1.0) <= kMaximumDrift) {
      // The newest stamp lags the read by up to a period, evenly spread; with few reads the
      // fitted rate is uncertain and is drawn towards 1 by as much as the modules' usual drift
      // is small against that uncertainty.
      const double lag = brackets_.back().period / std::sqrt(12.0);
      const double uncertainty = lag * lag / var;
      const double prior = kTypicalDrift * kTypicalDrift;
      rate_ = 1.0 + (fitted - 1.0) * prior / (prior + uncertainty);
    }
  }
  // offset lies in [s − rate·after, s + period − rate·before) for every read of the window;
  // the middle of the tightest bracket.
  const auto [low, high] = Brackets(rate_);
  offset_ = 0.5 * (low + high);
}

std::pair<double, double> ModuleClockModel::Brackets(double rate) const {
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  for (const Bracket& b : brackets_) {
    low = std::max(low, b.stamp - rate * b.after);
    high = std::min(high, b.stamp + b.period - rate * b.before);
  }
  return {low, high};
}

double ModuleClockModel::ToDriver(double stampUs) const {
  if (observations_ == 0) return stampUs;
  return w0_ + (stampUs - s0_ - offset_) / rate_;
}

double ModuleClockModel::ToModule(double driverUs) const {
  if (observations_ == 0) return driverUs;
  return s0_ + offset_ + rate_ * (driverUs - w0_);
}

}  // namespace zentap

// How one module's own microsecond clock runs against the driver clock. Every module stamps
// its records with its own clock, which drifts against the driver clock (ES4xx_GetClock) by
// up to a few hundred ppm. Each read brackets the module's time: the newest stamp fetched is
// not later than the module's time at the driver clock read just after the fetch, and not a
// whole period earlier than its time at the read just before it. The rate is a least squares
// fit over every read since the start, drawn towards 1 while few reads make it uncertain; the
// offset is the middle of the tightest bracket of the recent reads under that rate, so a slow
// call loosens a bracket but never makes it wrong.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace zentap {

class ModuleClockModel {
 public:
  static constexpr std::size_t kBoundWindow = 64;
  static constexpr double kMaximumDrift = 1e-3;
  static constexpr double kTypicalDrift = 100e-6;

  void Reset();
  // beforeUs / afterUs: unwrapped driver clock read before / after the fetch; stampUs: the
  // newest unwrapped stamp fetched; periodUs: the module's sample period.
  void Observe(std::int64_t beforeUs, std::int64_t afterUs, std::int64_t stampUs, double periodUs);
  bool Known() const { return observations_ > 0; }
  std::int64_t Observations() const { return observations_; }
  double Rate() const { return rate_; }
  // Driver-clock µs of a module stamp, and the module stamp at a driver-clock instant.
  double ToDriver(double stampUs) const;
  double ToModule(double driverUs) const;

 private:
  void Refit();
  // Tightest (low, high) of the window's brackets for the offset under `rate`.
  std::pair<double, double> Brackets(double rate) const;

  std::int64_t observations_ = 0;
  double w0_ = 0, s0_ = 0;  // origin of the sums
  double n_ = 0, sw_ = 0, ss_ = 0, sww_ = 0, sws_ = 0;
  double rate_ = 1.0;  // module µs per driver µs
  double offset_ = 0;  // module µs at driver µs w0_, relative to s0_
  struct Bracket {
    double before, after, stamp, period;  // relative to (w0_, s0_)
  };
  std::deque<Bracket> brackets_;
};

}  // namespace zentap

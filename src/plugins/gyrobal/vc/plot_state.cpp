/*
 * Keeps the polar plot's memory between paints. TraceRing stores the last 200 appended vectors in
 * a fixed ring and skips a value or pair equal to the newest ones stored. PlotScale rises at once
 * to a larger maximum, falls only after a clear drop, and rounds the result to a tidy step.
 */
#include "plot_state.hpp"

#include <cmath>

namespace gyrobal::vc {

void TraceRing::Put(Complex v) {
  ring_[write_] = v;
  if (++write_ == kPoints) {
    write_ = 0;
    full_ = true;
  }
}

void TraceRing::Append(Complex a) {
  // The newest stored point sits one slot behind write_, modulo kPoints, so a steady value is
  // stored only once.
  if (Size() > 0 && ring_[(write_ + kPoints - 1) % kPoints] == a) return;
  Put(a);
}

void TraceRing::AppendPair(Complex a, Complex b) {
  if (Size() >= 2 && ring_[(write_ + kPoints - 2) % kPoints] == a &&
      ring_[(write_ + kPoints - 1) % kPoints] == b) {
    return;
  }
  Put(a);
  Put(b);
}

void TraceRing::Clear() {
  write_ = 0;
  full_ = false;
}

std::vector<Complex> TraceRing::Points() const {
  std::vector<Complex> points;
  points.reserve(Size());
  const std::size_t start = full_ ? write_ : 0;
  for (std::size_t i = 0; i < Size(); ++i) points.push_back(ring_[(start + i) % kPoints]);
  return points;
}

// Example: with last_ 4 and m 1.5, m is below 1.7, so the scale follows to 1.5 and returns 2. With
// m 2 it keeps 4 and returns 5.
double PlotScale::Next(double m) {
  const double b = last_;
  bool follow = m >= b;
  if (!follow) {
    if (b <= 1.1) follow = m < 0.3;
    else if (b <= 2.1) follow = m < 0.7;
    else if (b <= 5.1) follow = m < 1.7;
    else if (b <= 10.1) follow = m < 4;
    else follow = m < 10 * std::ceil(b / 10) - 13;
  }
  double s = b;
  if (follow) {
    last_ = m;
    s = m;
  }
  if (s < 0.5) return 0.5;
  if (s < 1) return 1;
  if (s < 2) return 2;
  if (s < 5) return 5;
  return 10 * std::ceil(s / 10);
}

}  // namespace gyrobal::vc

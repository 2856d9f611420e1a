/*
 * Fits each mode's discrete filter once at construction and then runs it block by block. The
 * constructor places the exact poles, then calls Fit for rising numerator degrees. Fit builds a
 * relative-error least-squares system over the band, solves it with SolveLeastSquares and scores
 * the result with MeasureError. At run time Reset, Prime and Process must come in that order,
 * because Process runs only when work_ holds exactly the history the taps need.
 */
#include "simhost/mode_filter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "host/host_error.hpp"

namespace simhost {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kBandEdge = 0.4;  // of the sample rate
constexpr double kTargetError = 1e-5;
constexpr int kAhead = ModeFilter::kLookahead;

// Least squares min |A x − y| by Householder QR; A is rows × cols, column-major.
std::vector<double> SolveLeastSquares(std::vector<double> a, std::vector<double> y, int rows,
                                      int cols) {
  // Column-major, so entry (r, c) lives at c·rows + r. It needs rows ≥ cols; a and y are copies
  // and are overwritten in place.
  auto at = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(c) * rows + r]; };
  for (int k = 0; k < cols; ++k) {
    double norm = 0;
    for (int r = k; r < rows; ++r) norm += at(r, k) * at(r, k);
    norm = std::sqrt(norm);
    // A zero remaining column means the columns are dependent; Fit turns this into a failed
    // degree.
    if (norm == 0) throw host::HostError("Mode filter fit is singular");
    // alpha takes the sign opposite to the diagonal, so v[0] − alpha adds magnitudes instead of
    // cancelling them.
    const double alpha = at(k, k) > 0 ? -norm : norm;
    std::vector<double> v(static_cast<std::size_t>(rows - k));
    for (int r = k; r < rows; ++r) v[static_cast<std::size_t>(r - k)] = at(r, k);
    v[0] -= alpha;
    double vv = 0;
    for (double x : v) vv += x * x;
    if (vv == 0) continue;
    // Applies the reflection I − 2vvᵀ/(vᵀv) to the remaining columns and, below, to y, which
    // leaves R upper triangular.
    for (int c = k; c < cols; ++c) {
      double s = 0;
      for (int r = k; r < rows; ++r) s += v[static_cast<std::size_t>(r - k)] * at(r, c);
      s = 2 * s / vv;
      for (int r = k; r < rows; ++r) at(r, c) -= s * v[static_cast<std::size_t>(r - k)];
    }
    double s = 0;
    for (int r = k; r < rows; ++r)
      s += v[static_cast<std::size_t>(r - k)] * y[static_cast<std::size_t>(r)];
    s = 2 * s / vv;
    for (int r = k; r < rows; ++r)
      y[static_cast<std::size_t>(r)] -= s * v[static_cast<std::size_t>(r - k)];
  }
  std::vector<double> x(static_cast<std::size_t>(cols));
  for (int k = cols - 1; k >= 0; --k) {
    double s = y[static_cast<std::size_t>(k)];
    for (int c = k + 1; c < cols; ++c) s -= at(k, c) * x[static_cast<std::size_t>(c)];
    x[static_cast<std::size_t>(k)] = s / at(k, k);
  }
  return x;
}

}  // namespace

ModeFilter::ModeFilter(double frequencyHz, double damping, double sampleRate)
    : omega_(2 * kPi * frequencyHz), damping_(damping), rate_(sampleRate) {
  if (!(frequencyHz > 0) || !(damping > 0 && damping < 1) || !(sampleRate > 0)) {
    throw host::HostError("A mode needs a frequency > 0 and a damping ratio between 0 and 1");
  }
  const double t = 1.0 / sampleRate;
  // Without poles a1_ and a2_ stay 0, so the denominator is 1.
  poles_ = frequencyHz < 0.45 * sampleRate;
  if (poles_) {
    const Complex lambda(-damping * omega_, omega_ * std::sqrt(1 - damping * damping));
    const Complex p = std::exp(lambda * t);
    a1_ = -2 * p.real();
    a2_ = std::norm(p);
  }
  // Raise the degree until the target is met; rounding limits high degrees, so keep the best.
  std::vector<double> best;
  double bestError = 1e300;
  int worse = 0;
  // Tries degrees 4, 6 … 24. It stops at the first fit below kTargetError, after three fits in a
  // row that do not beat the best, or when a fit fails.
  for (int degree = 4; degree <= 24 && bestError > kTargetError && worse < 3; degree += 2) {
    if (!Fit(degree)) break;
    if (fitError_ < bestError) {
      best = b_;
      bestError = fitError_;
      worse = 0;
    } else {
      ++worse;
    }
  }
  // Happens only when the very first fit failed.
  if (best.empty()) throw host::HostError("Mode filter fit failed");
  // Fit left b_ and fitError_ from the last attempt, so the best is restored here; Reset then
  // sizes work_ for it.
  b_ = best;
  fitError_ = bestError;
  Reset();
}

Complex ModeFilter::Continuous(double frequencyHz) const {
  const Complex s(0, 2 * kPi * frequencyHz);
  return s * s / (s * s + 2 * damping_ * omega_ * s + omega_ * omega_);
}

Complex ModeFilter::Discrete(double frequencyHz) const {
  const Complex zi = std::exp(Complex(0, -2 * kPi * frequencyHz / rate_));  // z⁻¹
  Complex n = 0;
  // b_[0] multiplies z^kAhead, so the powers start at zi^−kAhead.
  Complex power = std::pow(zi, -kAhead);
  for (double b : b_) {
    n += b * power;
    power *= zi;
  }
  return n / (1.0 + a1_ * zi + a2_ * zi * zi);
}

bool ModeFilter::Fit(std::int32_t degree) {
  // For example, degree 4 gives 17 unknowns, 680 frequencies and 1360 rows, with the real parts
  // first and the imaginary parts after.
  const int cols = degree + 1 + kAhead;
  const int points = 40 * cols;
  const int rows = 2 * points;
  std::vector<double> a(static_cast<std::size_t>(rows) * cols);
  std::vector<double> y(static_cast<std::size_t>(rows), 0.0);
  for (int i = 0; i < points; ++i) {
    // θ = 0.8π(i + 0.5)/points stays inside (0, 0.8π), which is 0 … 0.4·fs, and never hits DC,
    // where G is 0.
    const double theta = kBandEdge * 2 * kPi * (i + 0.5) / points;
    const Complex zi = std::exp(Complex(0, -theta));
    const Complex target = Continuous(theta * rate_ / (2 * kPi)) * (1.0 + a1_ * zi + a2_ * zi * zi);
    // Dividing by G·D makes the residual basis·P − 1 relative: it is the error of (1 − z⁻¹)²P
    // against G·D, divided by G·D.
    const Complex basis = (1.0 - zi) * (1.0 - zi) / target;
    Complex power = std::pow(zi, -kAhead);
    for (int m = 0; m < cols; ++m) {
      const Complex v = basis * power;
      a[static_cast<std::size_t>(m) * rows + i] = v.real();
      a[static_cast<std::size_t>(m) * rows + points + i] = v.imag();
      power *= zi;
    }
    y[static_cast<std::size_t>(i)] = 1.0;
  }
  std::vector<double> p;
  try {
    p = SolveLeastSquares(std::move(a), std::move(y), rows, cols);
  } catch (const host::HostError&) {
    return false;
  }
  // b = (1 − 2z⁻¹ + z⁻²) · p, both starting at z^kAhead
  b_.assign(p.size() + 2, 0.0);
  for (std::size_t m = 0; m < p.size(); ++m) {
    b_[m] += p[m];
    b_[m + 1] -= 2 * p[m];
    b_[m + 2] += p[m];
  }
  fitError_ = MeasureError();
  return true;
}

double ModeFilter::MeasureError() const {
  double worst = 0;
  const int points = 1000;
  // Starts at i = 1 because Continuous(0) is 0 and would be a division by zero.
  for (int i = 1; i <= points; ++i) {
    const double f = kBandEdge * rate_ * i / points;
    const Complex c = Continuous(f);
    worst = std::max(worst, std::abs(Discrete(f) - c) / std::abs(c));
  }
  return worst;
}

void ModeFilter::Reset() {
  // History the first output needs: taps reach kAhead ahead and b_.size() − 1 − kAhead back.
  work_.assign(b_.size() - 1 - kAhead, 0.0);
  y1_ = 0;
  y2_ = 0;
}

void ModeFilter::Prime(const double* x) { work_.insert(work_.end(), x, x + kAhead); }

void ModeFilter::Process(const double* x, double* y, std::int32_t count) {
  const std::size_t keep = b_.size() - 1;  // inputs before the first new one that are needed
  // Also catches Prime called twice, and Process called right after Reset.
  if (work_.size() != keep) throw host::HostError("Mode filter used without priming");
  work_.insert(work_.end(), x, x + count);
  const std::size_t taps = b_.size();
  double y1 = y1_;
  double y2 = y2_;
  // Output i needs inputs i … i + taps − 1 of work_, the newest multiplied by b_[0].
  for (std::int32_t i = 0; i < count; ++i) {
    // w points at the newest input for output i, and w[−k] steps back through older ones.
    const double* w = work_.data() + i + taps - 1;
    double v = 0;
    for (std::size_t k = 0; k < taps; ++k) v += b_[k] * w[-static_cast<std::ptrdiff_t>(k)];
    const double out = v - a1_ * y1 - a2_ * y2;
    y2 = y1;
    y1 = out;
    y[i] = out;
  }
  y1_ = y1;
  y2_ = y2;
  // Keeps the last taps − 1 inputs for the next block.
  work_.erase(work_.begin(), work_.end() - static_cast<std::ptrdiff_t>(keep));
}

}  // namespace simhost

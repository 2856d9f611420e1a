#include "modalyx/engine/hv_line.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "modalyx/engine/fft.hpp"
#include "modalyx/engine/simd_kernels.hpp"

namespace engine {
namespace {

// Smallest eigenvalue of G_xx relative to its largest below which the general solver decides.
constexpr double kSingular = 1e-6;

// sqrt(a^2 + b^2) without hypot's guard against overflow, which costs more than the rest of a
// rotation: the entries come from single-precision spectra, so their squares stay far inside
// the range of a double.
inline double Norm2(double a, double b) { return std::sqrt(a * a + b * b); }

}  // namespace

void THvLine::SetMatrix(int size, const TComplex* gxx) {
  n_ = size;
  a_.resize(static_cast<std::size_t>(size) * size);
  v_.assign(a_.size(), Cd{});
  lambda_.resize(size);
  c_.resize(size);
  q_.resize(size);
  e_.resize(size);
  w_.resize(size);
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      const TComplex g = gxx[static_cast<std::size_t>(row) * size + col];
      A(row, col) = {g.re, g.im};
    }
    V(row, row) = {1, 0};
  }
}

// Householder reflections H = I - beta v v^H take A to Hermitian tridiagonal form, column by
// column, and V collects them (A = V T V^H).
void THvLine::Tridiagonalise() {
  std::vector<Cd>& v = c_;  // scratch: the reflection's vector
  std::vector<Cd>& p = q_;  // scratch: beta B v, then q
  for (int k = 0; k + 2 < n_; ++k) {
    double tail = 0;  // below the subdiagonal
    for (int i = k + 2; i < n_; ++i) tail += A(i, k).re * A(i, k).re + A(i, k).im * A(i, k).im;
    if (tail == 0) continue;  // the column is reduced already
    const Cd x0 = A(k + 1, k);
    const double size0 = Norm2(x0.re, x0.im);
    const double sigma = std::sqrt(tail + size0 * size0);
    const Cd phase = size0 > 0 ? Cd{x0.re / size0, x0.im / size0} : Cd{1, 0};
    // v = x - alpha e1 with alpha = -phase sigma, so that no digits cancel in v_0.
    for (int i = k + 1; i < n_; ++i) v[i] = A(i, k);
    v[k + 1] = {x0.re + phase.re * sigma, x0.im + phase.im * sigma};
    const double beta = 1 / (sigma * (sigma + size0));
    // p = beta B v over the trailing block B, then q = p - (beta/2)(v^H p) v.
    double vp = 0;
    for (int i = k + 1; i < n_; ++i) {
      Cd sum;
      for (int j = k + 1; j < n_; ++j) {
        const Cd a = A(i, j);
        sum.re += a.re * v[j].re - a.im * v[j].im;
        sum.im += a.re * v[j].im + a.im * v[j].re;
      }
      p[i] = {beta * sum.re, beta * sum.im};
      vp += v[i].re * p[i].re + v[i].im * p[i].im;  // Re(v^H p): the form is real
    }
    const double half = 0.5 * beta * vp;
    for (int i = k + 1; i < n_; ++i) p[i] = {p[i].re - half * v[i].re, p[i].im - half * v[i].im};
    // B := B - v q^H - q v^H.
    for (int i = k + 1; i < n_; ++i) {
      for (int j = k + 1; j < n_; ++j) {
        Cd& a = A(i, j);
        a.re -= v[i].re * p[j].re + v[i].im * p[j].im + p[i].re * v[j].re + p[i].im * v[j].im;
        a.im -= v[i].im * p[j].re - v[i].re * p[j].im + p[i].im * v[j].re - p[i].re * v[j].im;
      }
    }
    const Cd alpha{-phase.re * sigma, -phase.im * sigma};
    A(k + 1, k) = alpha;
    A(k, k + 1) = {alpha.re, -alpha.im};
    for (int i = k + 2; i < n_; ++i) A(i, k) = A(k, i) = Cd{};
    // V := V H = V - beta (V v) v^H.
    for (int row = 0; row < n_; ++row) {
      Cd sum;
      for (int j = k + 1; j < n_; ++j) {
        const Cd q = V(row, j);
        sum.re += q.re * v[j].re - q.im * v[j].im;
        sum.im += q.re * v[j].im + q.im * v[j].re;
      }
      sum = {beta * sum.re, beta * sum.im};
      for (int j = k + 1; j < n_; ++j) {
        Cd& q = V(row, j);
        q.re -= sum.re * v[j].re + sum.im * v[j].im;
        q.im -= sum.im * v[j].re - sum.re * v[j].im;
      }
    }
  }
}

// Implicit QL on the real symmetric tridiagonal matrix (diagonal d, off-diagonal e[i] between
// i and i + 1): Givens rotations chase each shifted bulge up, and V collects them column-wise.
// False when an eigenvalue does not converge.
bool THvLine::TridiagonalQl(std::vector<double>& d, std::vector<double>& e) {
  constexpr int kMaxIterations = 60;
  const double eps = std::numeric_limits<double>::epsilon();
  for (int l = 0; l < n_; ++l) {
    for (int iteration = 0;; ++iteration) {
      int m = l;
      for (; m + 1 < n_; ++m) {
        const double dd = std::abs(d[m]) + std::abs(d[m + 1]);
        if (std::abs(e[m]) <= eps * dd) break;
      }
      if (m == l) break;
      if (iteration == kMaxIterations) return false;
      double g = (d[l + 1] - d[l]) / (2 * e[l]);
      double r = Norm2(g, 1.0);
      g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
      double s = 1, c = 1, p = 0;
      int i = m - 1;
      for (; i >= l; --i) {
        double f = s * e[i];
        const double b = c * e[i];
        r = Norm2(f, g);
        e[i + 1] = r;
        if (r == 0) {  // the matrix splits here: deflate and start again
          d[i + 1] -= p;
          e[m] = 0;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        for (int row = 0; row < n_; ++row) {
          Cd& zi = V(row, i);
          Cd& zj = V(row, i + 1);
          const Cd old = zj;
          zj = {s * zi.re + c * old.re, s * zi.im + c * old.im};
          zi = {c * zi.re - s * old.re, c * zi.im - s * old.im};
        }
      }
      if (r == 0 && i >= l) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0;
    }
  }
  return true;
}

bool THvLine::Diagonalise() {
  if (n_ == 0) return false;
  Tridiagonalise();
  // T's off-diagonal made real: D^H T D with d_(k+1) = d_k e_k / |e_k|, and V := V D.
  std::vector<double>& d = lambda_;
  std::vector<double>& e = e_;
  Cd phase{1, 0};
  for (int k = 0; k < n_; ++k) {
    d[k] = A(k, k).re;
    e[k] = 0;
    if (k == 0) continue;
    const Cd off = A(k, k - 1);
    const double size = Norm2(off.re, off.im);
    e[k - 1] = size;
    if (size > 0) {
      const Cd u{off.re / size, off.im / size};
      phase = {phase.re * u.re - phase.im * u.im, phase.re * u.im + phase.im * u.re};
    }
    for (int row = 0; row < n_; ++row) {
      Cd& q = V(row, k);
      q = {q.re * phase.re - q.im * phase.im, q.re * phase.im + q.im * phase.re};
    }
  }
  if (!TridiagonalQl(d, e)) return false;
  const auto smallest = std::min_element(lambda_.begin(), lambda_.end());
  smallest_ = *smallest;
  smallestIndex_ = static_cast<int>(smallest - lambda_.begin());
  largest_ = *std::max_element(lambda_.begin(), lambda_.end());
  // 1 / (lambda_k - lambda_min) for the start of the root steps; an eigenvalue equal to the
  // smallest leaves only the other start (its terms would be infinite).
  gapInverse_.assign(n_, 0.0);
  for (int k = 0; k < n_; ++k) {
    if (k == smallestIndex_) continue;
    const double inverse = 1 / (lambda_[k] - smallest_);
    if (!std::isfinite(inverse)) {
      gapInverse_.assign(n_, std::numeric_limits<double>::infinity());
      gapInverse_[smallestIndex_] = 0;
      break;
    }
    gapInverse_[k] = inverse;
  }
  vRe_.resize(v_.size());
  vIm_.resize(v_.size());
  for (std::size_t i = 0; i < v_.size(); ++i) {
    vRe_[i] = v_[i].re;
    vIm_[i] = v_[i].im;
  }
  return largest_ > 0 && smallest_ > kSingular * largest_;
}

double THvLine::RootTolerance() const { return 1e-15 * std::max(std::abs(smallest_), largest_); }

// The root of f(x) = gyy - x - psi(x), psi(x) = sum w_k / (lambda_k - x), below the smallest
// lambda. psi is convex and rising there, f falls from +inf to -inf. Each step replaces psi
// by the one-pole model b / (lambda_min - y) + c that matches its value and slope at x and
// takes the model's root (a quadratic): the pole is where psi's steepest term is, so the
// steps converge in a handful of evaluations where Newton's tangent needs halving first.
// A bracket [lo, hi] keeps every step honest; a step that leaves it is a bisection, unless it
// is already within the tolerance (rounding can put the last step a hair outside).
//
// Start: two models lie above psi below lambda_min, so their roots are lower bounds of the
// root. One puts all weight on lambda_min; the other keeps w_min there and freezes the other
// terms at their value at lambda_min (each term only grows towards it). The second is the
// tighter unless another eigenvalue lies close to lambda_min; the larger of the two starts.
double THvLine::SmallestRoot(double gyy, double total) const {
  const double pole = smallest_;
  const auto modelRoot = [pole](double a, double b) {
    const double half = 0.5 * (a - pole);
    return 0.5 * (a + pole) - std::sqrt(half * half + b);
  };
  double lo = modelRoot(gyy, total), hi = pole;
  double rest = 0;
  for (int k = 0; k < n_; ++k) rest += w_[k] * gapInverse_[k];
  double x = std::max(lo, modelRoot(gyy - rest, w_[smallestIndex_]));
  const double tolerance = RootTolerance();
  for (int step = 0; step < simd::kHvMaxRootSteps; ++step) {
    double psi = 0, slope = 0;
    for (int k = 0; k < n_; ++k) {
      const double d = 1 / (lambda_[k] - x);
      psi += w_[k] * d;
      slope += w_[k] * d * d;
    }
    const double f = gyy - x - psi;
    if (f == 0) return x;
    (f > 0 ? lo : hi) = x;
    const double gap = pole - x;
    const double b = slope * gap * gap;
    double next = modelRoot(gyy - (psi - b / gap), b);
    // The steps converge at least quadratically: once a step is below 1e-8 of the distance to
    // the pole, the next one would move the root by less than rounding shows in h.
    if (std::abs(next - x) <= std::max(tolerance, 1e-8 * (pole - next)))
      return std::clamp(next, lo, hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (hi - lo <= tolerance) return next;
    x = next;
  }
  return x;
}

bool THvLine::Solve(const TComplex* g, std::size_t stride, double gyy, TComplex* h) const {
  std::vector<Cd>& c = c_;
  std::vector<double>& w = w_;
  double total = 0;
  for (int k = 0; k < n_; ++k) {
    Cd sum;
    for (int i = 0; i < n_; ++i) {
      const Cd v = V(i, k);
      const TComplex gi = g[i * stride];
      sum.re += v.re * gi.re + v.im * gi.im;
      sum.im += v.re * gi.im - v.im * gi.re;
    }
    c[k] = sum;
    w[k] = sum.re * sum.re + sum.im * sum.im;
    total += w[k];
  }
  if (total == 0) return false;
  const double x = SmallestRoot(gyy, total);
  if (!(smallest_ - x > 1e-9 * largest_)) return false;
  // h = V (Lambda - x)^-1 c: the diagonal scales c once, then one product per row.
  for (int k = 0; k < n_; ++k) {
    const double scale = 1 / (lambda_[k] - x);
    c[k] = {scale * c[k].re, scale * c[k].im};
  }
  for (int row = 0; row < n_; ++row) {
    Cd sum;
    for (int k = 0; k < n_; ++k) {
      const Cd v = V(row, k);
      sum.re += v.re * c[k].re - v.im * c[k].im;
      sum.im += v.re * c[k].im + v.im * c[k].re;
    }
    h[row * stride] = {static_cast<float>(sum.re), static_cast<float>(sum.im)};
  }
  return true;
}

void THvLine::SolveAll(const TComplex* g, std::size_t stride, const TComplex* gyy, int count,
                       TComplex* h, std::uint8_t* solved) const {
  if (n_ > simd::kHvMaxSize) {
    for (int r = 0; r < count; ++r) solved[r] = Solve(g + r, stride, gyy[r].re, h + r);
    return;
  }
  const simd::HvEigen e{n_,         vRe_.data(), vIm_.data(),    lambda_.data(),
                        gapInverse_.data(), smallestIndex_, smallest_, largest_, RootTolerance()};
  const auto* in = reinterpret_cast<const float*>(g);
  const auto* power = reinterpret_cast<const float*>(gyy);
  auto* out = reinterpret_cast<float*>(h);
  switch (SseLevel() >= 2 ? ActiveSimdIsa() : SimdIsa::kSse2) {
    case SimdIsa::kAvx512:
      return simd::HvResponsesAvx512(e, in, stride, power, count, out, solved);
    case SimdIsa::kAvx2:
      return simd::HvResponsesAvx2(e, in, stride, power, count, out, solved);
    default:
      return simd::HvResponsesSse2(e, in, stride, power, count, out, solved);
  }
}

}  // namespace engine

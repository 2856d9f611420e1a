#include "modalyx/engine/hv_line.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr int kMaxSweeps = 50;
constexpr int kMaxRootSteps = 200;
// Smallest eigenvalue of G_xx relative to its largest below which the general solver decides.
constexpr double kSingular = 1e-6;

}  // namespace

void THvLine::SetMatrix(int size, const TComplex* gxx) {
  n_ = size;
  a_.resize(static_cast<std::size_t>(size) * size);
  v_.assign(a_.size(), Cd{});
  lambda_.resize(size);
  c_.resize(size);
  w_.resize(size);
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      const TComplex g = gxx[static_cast<std::size_t>(row) * size + col];
      A(row, col) = {g.re, g.im};
    }
    V(row, row) = {1, 0};
  }
}

double THvLine::OffDiagonal() const {
  double sum = 0;
  for (int row = 0; row < n_; ++row) {
    for (int col = 0; col < n_; ++col) {
      const Cd& x = a_[static_cast<std::size_t>(row) * n_ + col];
      if (row != col) sum += x.re * x.re + x.im * x.im;
    }
  }
  return sum;
}

// One Jacobi rotation J = D P zeroing element (p, q): D turns a_pq real, P is the real
// rotation of the symmetric case. A := J^H A J, V := V J.
void THvLine::Rotate(int p, int q) {
  const Cd apq = A(p, q);
  const double size = std::hypot(apq.re, apq.im);
  if (size == 0) return;
  const double er = apq.re / size, ei = -apq.im / size;  // conj of the phase of a_pq
  const double tau = (A(q, q).re - A(p, p).re) / (2 * size);
  const double t = (tau >= 0 ? 1.0 : -1.0) / (std::abs(tau) + std::sqrt(1 + tau * tau));
  const double c = 1 / std::sqrt(1 + t * t), s = t * c;
  // J_pp = c, J_pq = s, J_qp = -s e, J_qq = c e with e = conj(phase).
  const Cd jpp{c, 0}, jpq{s, 0}, jqp{-s * er, -s * ei}, jqq{c * er, c * ei};
  auto mul = [](Cd x, Cd y) { return Cd{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re}; };
  auto add = [](Cd x, Cd y) { return Cd{x.re + y.re, x.im + y.im}; };
  auto conj = [](Cd x) { return Cd{x.re, -x.im}; };
  for (auto* m : {&a_, &v_}) {
    for (int i = 0; i < n_; ++i) {
      Cd& xp = (*m)[static_cast<std::size_t>(i) * n_ + p];
      Cd& xq = (*m)[static_cast<std::size_t>(i) * n_ + q];
      const Cd np = add(mul(xp, jpp), mul(xq, jqp)), nq = add(mul(xp, jpq), mul(xq, jqq));
      xp = np;
      xq = nq;
    }
  }
  for (int j = 0; j < n_; ++j) {
    const Cd xp = A(p, j), xq = A(q, j);
    A(p, j) = add(mul(conj(jpp), xp), mul(conj(jqp), xq));
    A(q, j) = add(mul(conj(jpq), xp), mul(conj(jqq), xq));
  }
  A(p, q) = A(q, p) = Cd{};
  A(p, p).im = A(q, q).im = 0;
}

bool THvLine::Diagonalise() {
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    double diagonal = 0;
    for (int k = 0; k < n_; ++k) diagonal += A(k, k).re * A(k, k).re;
    if (OffDiagonal() <= 1e-30 * diagonal) break;
    for (int p = 0; p + 1 < n_; ++p) {
      for (int q = p + 1; q < n_; ++q) Rotate(p, q);
    }
  }
  for (int k = 0; k < n_; ++k) lambda_[k] = A(k, k).re;
  smallest_ = *std::min_element(lambda_.begin(), lambda_.end());
  largest_ = *std::max_element(lambda_.begin(), lambda_.end());
  return n_ > 0 && largest_ > 0 && smallest_ > kSingular * largest_;
}

// The root of f(x) = gyy - x - psi(x), psi(x) = sum w_k / (lambda_k - x), below the smallest
// lambda. psi is convex and rising there, f falls from +inf to -inf. Each step replaces psi
// by the one-pole model b / (lambda_min - y) + c that matches its value and slope at x and
// takes the model's root (a quadratic): the pole is where psi's steepest term is, so the
// steps converge in a handful of evaluations where Newton's tangent needs halving first.
// A bracket [lo, hi] keeps every step honest; a step that leaves it is a bisection.
double THvLine::SmallestRoot(double gyy, double total) const {
  const double pole = smallest_;
  // All weight on the smallest pole gives a model above psi: its root is a lower bound.
  const auto modelRoot = [pole](double a, double b) {
    const double half = 0.5 * (a - pole);
    return 0.5 * (a + pole) - std::sqrt(half * half + b);
  };
  double lo = modelRoot(gyy, total), hi = pole;
  double x = lo;
  const double tolerance = 1e-15 * std::max(std::abs(pole), largest_);
  for (int step = 0; step < kMaxRootSteps; ++step) {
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
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    // The steps converge at least quadratically: once a step is below 1e-8 of the distance to
    // the pole, the next one would move the root by less than rounding shows in h.
    if (std::abs(next - x) <= std::max(tolerance, 1e-8 * (pole - next)) || hi - lo <= tolerance)
      return next;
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

}  // namespace engine

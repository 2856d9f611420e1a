#include "modalyx/engine/line_system.hpp"

#include <utility>

namespace engine {
namespace {

// 1 / p as CxDivide would divide by p: the squared magnitude rounded to single precision,
// 1e-7 when that is 0.
void Reciprocal(double re, double im, double& outRe, double& outIm) {
  double d = static_cast<float>(re * re + im * im);
  if (d == 0) d = kZeroDivisorGuard;
  outRe = re / d;
  outIm = -im / d;
}

}  // namespace

void TLineSystem::Resize(int size, int columns) {
  n_ = size;
  m_ = columns;
  are_.assign(static_cast<std::size_t>(size) * size, 0.0);
  aim_.assign(are_.size(), 0.0);
  bre_.assign(static_cast<std::size_t>(size) * columns, 0.0);
  bim_.assign(bre_.size(), 0.0);
}

void TLineSystem::SetMatrix(int row, int col, TComplex value) {
  are_[MatrixIndex(row, col)] = value.re;
  aim_[MatrixIndex(row, col)] = value.im;
}

void TLineSystem::SetRight(int row, int col, TComplex value) {
  bre_[Index(row, col)] = value.re;
  bim_[Index(row, col)] = value.im;
}

void TLineSystem::SwapRows(int a, int b) {
  for (int col = 0; col < n_; ++col) {
    std::swap(are_[MatrixIndex(a, col)], are_[MatrixIndex(b, col)]);
    std::swap(aim_[MatrixIndex(a, col)], aim_[MatrixIndex(b, col)]);
  }
  for (int col = 0; col < m_; ++col) {
    std::swap(bre_[Index(a, col)], bre_[Index(b, col)]);
    std::swap(bim_[Index(a, col)], bim_[Index(b, col)]);
  }
}

void TLineSystem::Eliminate(int pivotRow, int row) {
  const int i = pivotRow;
  double invRe, invIm;
  Reciprocal(are_[MatrixIndex(i, i)], aim_[MatrixIndex(i, i)], invRe, invIm);
  const double ar = are_[MatrixIndex(row, i)], ai = aim_[MatrixIndex(row, i)];
  const double mr = ar * invRe - ai * invIm, mi = ar * invIm + ai * invRe;
  for (int col = i; col < n_; ++col) {
    const double pr = are_[MatrixIndex(i, col)], pi = aim_[MatrixIndex(i, col)];
    are_[MatrixIndex(row, col)] -= mr * pr - mi * pi;
    aim_[MatrixIndex(row, col)] -= mr * pi + mi * pr;
  }
  const double* __restrict pr = &bre_[Index(i, 0)];
  const double* __restrict pi = &bim_[Index(i, 0)];
  double* __restrict rr = &bre_[Index(row, 0)];
  double* __restrict ri = &bim_[Index(row, 0)];
  for (int col = 0; col < m_; ++col) {
    rr[col] -= mr * pr[col] - mi * pi[col];
    ri[col] -= mr * pi[col] + mi * pr[col];
  }
}

void TLineSystem::BackSubstitute() {
  for (int j = n_ - 1; j >= 0; --j) {
    double* __restrict xr = &bre_[Index(j, 0)];
    double* __restrict xi = &bim_[Index(j, 0)];
    for (int k = j + 1; k < n_; ++k) {
      const double ur = are_[MatrixIndex(j, k)], ui = aim_[MatrixIndex(j, k)];
      const double* __restrict sr = &bre_[Index(k, 0)];
      const double* __restrict si = &bim_[Index(k, 0)];
      for (int col = 0; col < m_; ++col) {
        xr[col] -= ur * sr[col] - ui * si[col];
        xi[col] -= ur * si[col] + ui * sr[col];
      }
    }
    double invRe, invIm;
    Reciprocal(are_[MatrixIndex(j, j)], aim_[MatrixIndex(j, j)], invRe, invIm);
    for (int col = 0; col < m_; ++col) {
      const double re = xr[col], im = xi[col];
      xr[col] = re * invRe - im * invIm;
      xi[col] = re * invIm + im * invRe;
    }
  }
}

void TLineSystem::Solve() {
  for (int i = 0; i + 1 < n_; ++i) {
    int pivot = i;
    double best = Norm(i, i);
    for (int row = i + 1; row < n_; ++row) {
      const double m = Norm(row, i);
      if (m > best) {
        best = m;
        pivot = row;
      }
    }
    if (pivot != i) SwapRows(i, pivot);
    for (int row = i + 1; row < n_; ++row) Eliminate(i, row);
  }
  BackSubstitute();
}

}  // namespace engine

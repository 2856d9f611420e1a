/*
 * Solves one line's complex system in place. Solve eliminates forward over the double-precision
 * matrix with partial pivoting and keeps each pivot's reciprocal. BackSubstitute then turns the
 * right sides into the solutions. All m_ right-side values of a row lie together in b_, so each
 * step runs over every column in one kernel call. Resize must come before SetMatrix and Row, and
 * Solve overwrites both the matrix and the right sides.
 */
#include "modalyx/engine/line_system.hpp"

#include <algorithm>
#include <utility>

#include "modalyx/engine/averaging_kernels.hpp"

namespace engine {
namespace {

// 1 / p as CxDivide would divide by p: the squared magnitude rounded to single precision,
// 1e-7 when that is 0.
void Reciprocal(double re, double im, double& outRe, double& outIm) {
  // Rounding to float matches CxDivide; for example, p = 2+0i gives d = 4 and 1/p = 0.5+0i.
  double d = static_cast<float>(re * re + im * im);
  if (d == 0) d = kZeroDivisorGuard;
  const double inverse = 1 / d;
  outRe = re * inverse;
  outIm = -im * inverse;
}

float* Floats(TComplex* v) { return reinterpret_cast<float*>(v); }

}  // namespace

void TLineSystem::Resize(int size, int columns) {
  n_ = size;
  m_ = columns;
  are_.resize(static_cast<std::size_t>(size) * size);
  aim_.resize(are_.size());
  b_.resize(static_cast<std::size_t>(size) * columns);
  invRe_.resize(size);
  invIm_.resize(size);
}

void TLineSystem::SwapRows(int a, int b) {
  for (int col = 0; col < n_; ++col) {
    std::swap(are_[MatrixIndex(a, col)], are_[MatrixIndex(b, col)]);
    std::swap(aim_[MatrixIndex(a, col)], aim_[MatrixIndex(b, col)]);
  }
  std::swap_ranges(Row(a), Row(a) + m_, Row(b));
}

void TLineSystem::Eliminate(int pivotRow, int row) {
  const int i = pivotRow;
  const double invRe = invRe_[i], invIm = invIm_[i];
  const double ar = are_[MatrixIndex(row, i)], ai = aim_[MatrixIndex(row, i)];
  // The multiplier is a(row, i) / pivot, formed with the stored reciprocal.
  const double mr = ar * invRe - ai * invIm, mi = ar * invIm + ai * invRe;
  // Starting at column i is enough, because columns to the left are never read again.
  for (int col = i; col < n_; ++col) {
    const double pr = are_[MatrixIndex(i, col)], pi = aim_[MatrixIndex(i, col)];
    are_[MatrixIndex(row, col)] -= mr * pr - mi * pi;
    aim_[MatrixIndex(row, col)] -= mr * pi + mi * pr;
  }
  // The same multiplier, rounded to single precision, is applied to every right side.
  kernels::SubtractScaled(Floats(Row(row)), Floats(Row(i)), static_cast<float>(mr),
                          static_cast<float>(mi), m_);
}

void TLineSystem::BackSubstitute() {
  // Goes from the last row up: each row subtracts the already solved rows below it, then divides
  // by its own pivot.
  for (int j = n_ - 1; j >= 0; --j) {
    for (int k = j + 1; k < n_; ++k) {
      kernels::SubtractScaled(Floats(Row(j)), Floats(Row(k)),
                              static_cast<float>(are_[MatrixIndex(j, k)]),
                              static_cast<float>(aim_[MatrixIndex(j, k)]), m_);
    }
    kernels::Scale(Floats(Row(j)), static_cast<float>(invRe_[j]), static_cast<float>(invIm_[j]),
                   m_);
  }
}

void TLineSystem::Solve() {
  for (int i = 0; i + 1 < n_; ++i) {
    int pivot = i;
    double best = Norm(i, i);
    for (int row = i + 1; row < n_; ++row) {
      const double m = Norm(row, i);
      // The strict comparison keeps the first of equal candidates as the pivot.
      if (m > best) {
        best = m;
        pivot = row;
      }
    }
    if (pivot != i) SwapRows(i, pivot);
    Reciprocal(are_[MatrixIndex(i, i)], aim_[MatrixIndex(i, i)], invRe_[i], invIm_[i]);
    for (int row = i + 1; row < n_; ++row) Eliminate(i, row);
  }
  // The last pivot still needs its reciprocal for back substitution; an empty system skips this
  // step.
  if (n_ > 0) {
    const int last = n_ - 1;
    Reciprocal(are_[MatrixIndex(last, last)], aim_[MatrixIndex(last, last)], invRe_[last],
               invIm_[last]);
  }
  BackSubstitute();
}

}  // namespace engine

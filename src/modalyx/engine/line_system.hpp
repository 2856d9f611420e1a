#pragma once
// One spectral line's linear system with many right sides (one per response). The small
// matrix is reduced in double precision; the right sides of a row lie next to each other, so
// every elimination step runs over all responses at once in the vector kernels.

#include <cstddef>
#include <vector>

#include "modalyx/engine/complex_math.hpp"

namespace engine {

class TLineSystem {
 public:
  // A size × size matrix and `columns` right sides.
  void Resize(int size, int columns);
  int Size() const { return n_; }
  int Columns() const { return m_; }

  void SetMatrix(int row, int col, TComplex value) {
    are_[MatrixIndex(row, col)] = value.re;
    aim_[MatrixIndex(row, col)] = value.im;
  }
  // Element `row` of every right side; after Solve, element `row` of every solution.
  TComplex* Row(int row) { return b_.data() + static_cast<std::size_t>(row) * m_; }
  const TComplex* Row(int row) const { return b_.data() + static_cast<std::size_t>(row) * m_; }

  // Gaussian elimination with partial pivoting (the first of equal pivots), as CxSolveSysPV
  // does; a zero pivot is divided by with the squared magnitude 1e-7. The right sides become
  // the solutions.
  void Solve();

 private:
  std::size_t MatrixIndex(int row, int col) const {
    return static_cast<std::size_t>(row) * n_ + col;
  }
  double Norm(int row, int col) const {
    const std::size_t i = MatrixIndex(row, col);
    return are_[i] * are_[i] + aim_[i] * aim_[i];
  }
  void SwapRows(int a, int b);
  void Eliminate(int pivotRow, int row);
  void BackSubstitute();

  int n_ = 0, m_ = 0;
  std::vector<double> are_, aim_;      // row-major matrix
  std::vector<TComplex> b_;            // row-major right sides
  std::vector<double> invRe_, invIm_;  // reciprocals of the pivots
};

}  // namespace engine

#pragma once
// One spectral line's linear system with many right sides (one per response), solved in
// double precision. The right sides of a row lie next to each other, real and imaginary parts
// apart, so the elimination runs over all responses at once.

#include <cstddef>
#include <vector>

#include "modalyx/engine/complex_math.hpp"

namespace engine {

class TLineSystem {
 public:
  // A size × size matrix and `columns` right sides, all zero.
  void Resize(int size, int columns);
  int Size() const { return n_; }
  int Columns() const { return m_; }

  void SetMatrix(int row, int col, TComplex value);
  void SetRight(int row, int col, TComplex value);
  // After Solve: element `row` of the solution for right side `col`.
  double SolutionRe(int row, int col) const { return bre_[Index(row, col)]; }
  double SolutionIm(int row, int col) const { return bim_[Index(row, col)]; }

  // Gaussian elimination with partial pivoting (the first of equal pivots), as CxSolveSysPV
  // does; a zero pivot is divided by with the squared magnitude 1e-7. The right sides become
  // the solutions.
  void Solve();

 private:
  std::size_t Index(int row, int col) const { return static_cast<std::size_t>(row) * m_ + col; }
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
  std::vector<double> are_, aim_;  // row-major matrix
  std::vector<double> bre_, bim_;  // row-major right sides
};

}  // namespace engine

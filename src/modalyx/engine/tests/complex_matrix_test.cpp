/*
 * Tests the engine's complex arithmetic and dense complex-matrix routines. It covers division with
 * a guarded divisor, the angle and magnitude helpers, the pivoted system solve, LU factorisation
 * with forward and back substitution, the vector helpers, inverse iteration for the smallest
 * eigenpair, and the error-message sink. Matrices are indexed M[column][row], so FromRows
 * transposes row literals. Right-hand sides are built by multiplying a known solution, so each
 * solve can be checked against that solution.
 */
#include "modalyx/engine/complex_matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace engine {
namespace {

// Builds M[column][row] from rows written as the matrix reads.
TCxMatrix FromRows(const std::vector<TCxVector>& rows) {
  // n is the row count. The result gets one column per entry of rows[0], and each column holds n
  // values, so rows must not be empty.
  const int n = static_cast<int>(rows.size());
  TCxMatrix m(rows[0].size(), TCxVector(n));
  for (int r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) m[c][r] = rows[r][c];
  }
  return m;
}

void ExpectNear(TComplex got, TComplex want, float tol) {
  EXPECT_NEAR(got.re, want.re, tol);
  EXPECT_NEAR(got.im, want.im, tol);
}

TEST(ComplexMath, DivisionGuardsAZeroDivisor) {
  // (1+2j)/(3-4j) = (1+2j)(3+4j)/25 = (-5+10j)/25 = -0.2+0.4j.
  ExpectNear(CxDivide({1, 2}, {3, -4}), {-0.2f, 0.4f}, 1e-7f);
  // A zero divisor gives exactly zero, whatever the dividend, so the tolerance is 0.
  ExpectNear(CxDivide({1e-6f, 0}, {0, 0}), {0, 0}, 0);
  ExpectNear(CxDivide({0, 0}, {0, 0}), {0, 0}, 0);
  // The guard applies to the squared magnitude as a single, not to the divisor itself.
  ExpectNear(CxDivide({1, 0}, {1e-30f, 0}), {1e-30f / 1e-7f, 0}, 1e-30f);
  // Angles are mapped to [0, 360), so -j gives 270 and not -90.
  EXPECT_DOUBLE_EQ(CxCircAngDeg({0, -1}), 270.0);
  EXPECT_DOUBLE_EQ(CxCircAngDeg({-1, 0}), 180.0);
  EXPECT_FLOAT_EQ(CxAbs({3, 4}), 5.0f);
}

// The top-left entry is zero, so the solve can only succeed if it exchanges rows before
// eliminating.
TEST(ComplexMatrix, SolveWithZeroFirstPivotSucceedsByRowExchange) {
  const TCxMatrix a =
      FromRows({{{0, 0}, {2, 1}, {1, 0}}, {{1, 1}, {0, 0}, {3, 0}}, {{2, 0}, {1, -1}, {0, 2}}});
  const TCxVector x{{1, -1}, {0.5f, 2}, {-2, 0.25f}};
  // b = A x, so the exact solution of A x = b is known in advance.
  const TCxVector b = CxMultiply(a, x, 3);
  const TCxVector solved = CxSolveSysPV(a, b, 3);
  ASSERT_EQ(solved.size(), 3u);
  for (int i = 0; i < 3; ++i) ExpectNear(solved[i], x[i], 1e-5f);
}

TEST(ComplexMatrix, LuFactorsMultiplyBackAndSubstitutionsInvertThem) {
  const TCxMatrix a =
      FromRows({{{4, 1}, {2, 0}, {1, -1}}, {{2, 0}, {5, 2}, {0, 1}}, {{1, 1}, {0, -1}, {3, 0}}});
  TCxMatrix l, u;
  // CxLU reports success with true; L and U are filled through the out parameters.
  ASSERT_TRUE(CxLU(a, l, u, 3));
  for (int r = 0; r < 3; ++r) {
    // L must be unit lower triangular. With [column][row] indexing, l[c][r] for c > r lies above
    // the diagonal.
    ExpectNear(l[r][r], {1, 0}, 0);
    for (int c = 0; c < 3; ++c) {
      if (c > r) ExpectNear(l[c][r], {0, 0}, 0);
      if (c < r) ExpectNear(u[c][r], {0, 0}, 0);
      TComplex sum;
      // Accumulates row r of L times column c of U, which must rebuild A(r, c).
      for (int k = 0; k < 3; ++k) sum = CxAdd(sum, CxMultiply(l[k][r], u[c][k]));
      ExpectNear(sum, a[c][r], 1e-5f);
    }
  }
  const TCxVector b{{1, 0}, {0, 1}, {2, 2}};
  // Forward substitution with L, then back substitution with U, solves A x = b; multiplying back
  // must return b.
  const TCxVector x = CxInverseInsertion(u, CxStraightInsertion(l, b, 3), 3);
  const TCxVector back = CxMultiply(a, x, 3);
  for (int i = 0; i < 3; ++i) ExpectNear(back[i], b[i], 1e-5f);
}

TEST(ComplexMatrix, VectorHelpers) {
  // An all-zero vector gives index 0.
  EXPECT_EQ(CxMax(TCxVector(4), 4), 0);
  // Entries 1 and 2 both have magnitude 3, so the expected 1 shows that the first maximum wins.
  EXPECT_EQ(CxMax({{1, 0}, {0, 3}, {3, 0}, {-2, 0}}, 4), 1);
  EXPECT_FLOAT_EQ(CxMaxNorm({}, 0), 0.0f);
  EXPECT_FLOAT_EQ(CxMaxNorm({{1, 0}, {0, -3}}, 2), 3.0f);
  // The checks expect the given value on the diagonal and zeros elsewhere.
  const TCxMatrix lambda = CxLambdaInv({2, 1}, 2);
  ExpectNear(lambda[1][1], {2, 1}, 0);
  ExpectNear(lambda[0][1], {0, 0}, 0);
  // (2+2j)/(2j) = (2+2j)(-2j)/4 = 1-j, and 4j/(2j) = 2.
  const TCxVector d = CxDivideVecScalar({{2, 2}, {0, 4}}, {0, 2}, 2);
  ExpectNear(d[0], {1, -1}, 1e-7f);
  ExpectNear(d[1], {2, 0}, 1e-7f);
}

TEST(ComplexMatrix, InverseIterationFindsTheSmallestEigenpairScaledToMinusOne) {
  TCxEigen eigen;
  const TCxMatrix b = FromRows({{{5, 0}, {0, 2}}, {{0, -2}, {2, 0}}});
  // The Hermitian matrix [[5, 2j], [-2j, 2]] has trace 7 and determinant 6, so its eigenvalues are
  // 1 and 6; the iteration must settle on 1.
  CxPowerIteration(b, TCxVector(2, {1, 0}), 2, eigen, 40, 1e-6f);
  ExpectNear(eigen.Value, {1, 0}, 1e-4f);
  ASSERT_EQ(eigen.Vector.size(), 2u);
  ExpectNear(eigen.Vector[1], {-1, 0}, 1e-6f);
  // (1, 2j) scaled so the last element is -1: (j/2, -1).
  ExpectNear(eigen.Vector[0], {0, 0.5f}, 1e-4f);
}

TEST(ComplexMatrix, ExactEigenvalueMakesTheSecondPassVectorZero) {
  // Diagonal matrix: the first pass finds eigenvalue 1 exactly, so A - I is singular, its
  // last pivot is 0 and the final scaling divides by a zero last element.
  const TCxMatrix a = FromRows({{{3, 0}, {0, 0}}, {{0, 0}, {1, 0}}});
  TCxEigen eigen;
  CxPowerIteration(a, TCxVector(2, {1, 0}), 2, eigen, 40, 1e-6f);
  ExpectNear(eigen.Value, {1, 0}, 1e-6f);
  ASSERT_EQ(eigen.Vector.size(), 2u);
  // Every element of the vector is exactly zero, so the tolerance is 0.
  for (const auto& v : eigen.Vector) ExpectNear(v, {0, 0}, 0);
}

TEST(ComplexMatrix, ShowErrorNamesTheRoutine) {
  std::string shown;
  // SetCxMessageSink returns the previous sink. It is put back afterwards so that later tests
  // report errors as before.
  auto old = SetCxMessageSink([&](const std::string& m) { shown = m; });
  CxShowError("CxLU");
  SetCxMessageSink(old);
  EXPECT_EQ(shown, "CxLU: Not enough memory!");
}

}  // namespace
}  // namespace engine

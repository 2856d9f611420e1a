/*
 * Dense complex linear algebra on matrices stored column by column as m[col][row]: LU factors
 * without pivoting, forward and back substitution, Gaussian elimination with partial pivoting, and
 * an eigenpair by inverse iteration built on the first two. Routines wrapped in GuardMemory turn a
 * std::bad_alloc into a message through CxShowError, which prefers an installed sink to stderr,
 * and return an empty result or false.
 */
#include "modalyx/engine/complex_matrix.hpp"

#include <cstdio>
#include <new>
#include <utility>

namespace engine {
namespace {

CxMessageSink& Sink() {
  static CxMessageSink sink;
  return sink;
}

// Builds cols vectors of rows zero entries each, so element (row, col) is r[col][row].
TCxMatrix NewMatrix(int rows, int cols) { return TCxMatrix(cols, TCxVector(rows)); }

// Runs body; on allocation failure shows the routine's message and returns fallback.
template <class R, class F>
R GuardMemory(const char* where, R fallback, F body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    CxShowError(where);
    return fallback;
  }
}

// One inverse-iteration run on the factors of a matrix, starting from and updating x.
void IterateInverse(const TCxMatrix& l, const TCxMatrix& u, TCxVector& x, int n, int maxIter,
                    float tol) {
  for (int iter = 0; iter < maxIter; ++iter) {
    TCxVector y = CxInverseInsertion(u, CxStraightInsertion(l, x, n), n);
    // y is scaled so its largest entry has magnitude 1; the loop ends after maxIter runs or once
    // no entry moved by more than tol.
    y = CxDivideVecScalar(y, TComplex{CxMaxNorm(y, n), 0}, n);
    const float change = CxMaxNorm(CxSubtract(x, y, n), n);
    x = std::move(y);
    if (change <= tol) break;
  }
}

}  // namespace

// Returns the sink installed before, so a caller can put it back.
CxMessageSink SetCxMessageSink(CxMessageSink sink) { return std::exchange(Sink(), sink); }

void CxShowError(const std::string& where) {
  const std::string message = where + ": Not enough memory!";
  if (Sink()) {
    Sink()(message);
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

TCxVector CxSubtract(const TCxVector& a, const TCxVector& b, int n) {
  TCxVector r(n);
  for (int i = 0; i < n; ++i) r[i] = CxSubtract(a[i], b[i]);
  return r;
}

TCxMatrix CxSubtract(const TCxMatrix& a, const TCxMatrix& b, int rows, int cols) {
  return GuardMemory("CxSubtract", TCxMatrix{}, [&] {
    TCxMatrix r = NewMatrix(rows, cols);
    for (int c = 0; c < cols; ++c) {
      for (int row = 0; row < rows; ++row) r[c][row] = CxSubtract(a[c][row], b[c][row]);
    }
    return r;
  });
}

int CxMax(const TCxVector& v, int n) {
  // The first index of the largest magnitude wins ties; all-zero or empty input gives 0.
  int best = 0;
  float bestNorm = 0;
  for (int i = 0; i < n; ++i) {
    const float norm = CxAbs(v[i]);
    if (norm > bestNorm) {
      bestNorm = norm;
      best = i;
    }
  }
  return best;
}

float CxMaxNorm(const TCxVector& v, int n) {
  float best = 0;
  for (int i = 0; i < n; ++i) {
    const float norm = CxAbs(v[i]);
    if (norm > best) best = norm;
  }
  return best;
}

TCxVector CxMultiply(const TCxMatrix& a, const TCxVector& x, int n) {
  TCxVector r(n);
  for (int i = 0; i < n; ++i) {
    TComplex sum;
    // With column-major storage a[j][i] is row i, column j, so r is A times x.
    for (int j = 0; j < n; ++j) sum = CxAdd(sum, CxMultiply(a[j][i], x[j]));
    r[i] = sum;
  }
  return r;
}

TCxVector CxDivideVecScalar(const TCxVector& v, TComplex s, int n) {
  TCxVector r(n);
  for (int i = 0; i < n; ++i) r[i] = CxDivide(v[i], s);
  return r;
}

TCxMatrix CxLambdaInv(TComplex lambda, int n) {
  TCxMatrix r = NewMatrix(n, n);
  for (int i = 0; i < n; ++i) r[i][i] = lambda;
  return r;
}

bool CxLU(const TCxMatrix& a, TCxMatrix& l, TCxMatrix& u, int n) {
  return GuardMemory("CxLU", false, [&] {
    TCxMatrix w = a;
    for (int j = 0; j + 1 < n; ++j) {
      for (int c = j + 1; c < n; ++c) {
        // Elimination in place without pivoting: the multiplier goes below the diagonal of column
        // j and the later columns are reduced; a zero pivot falls to CxDivide's guard. Rows (2,1)
        // and (4,3) give multiplier 2, L rows (1,0),(2,1) and U rows (2,1),(0,1).
        w[j][c] = CxDivide(w[j][c], w[j][j]);
        for (int k = j + 1; k < n; ++k) {
          w[k][c] = CxSubtract(w[k][c], CxMultiply(w[j][c], w[k][j]));
        }
      }
    }
    TCxMatrix lower = NewMatrix(n, n), upper = NewMatrix(n, n);
    for (int col = 0; col < n; ++col) {
      for (int row = 0; row < n; ++row) {
        if (row > col) lower[col][row] = w[col][row];
        if (row <= col) upper[col][row] = w[col][row];
      }
      lower[col][col] = TComplex{1, 0};
    }
    l = std::move(lower);
    u = std::move(upper);
    return true;
  });
}

TCxVector CxStraightInsertion(const TCxMatrix& l, const TCxVector& b, int n) {
  TCxVector y(n);
  for (int j = 0; j < n; ++j) {
    TComplex sum = b[j];
    // Solves L y = b top down; l[k][j] is row j, column k, and for CxLU's unit lower factor the
    // divide is by 1.
    for (int k = 0; k < j; ++k) sum = CxSubtract(sum, CxMultiply(l[k][j], y[k]));
    y[j] = CxDivide(sum, l[j][j]);
  }
  return y;
}

TCxVector CxInverseInsertion(const TCxMatrix& u, const TCxVector& y, int n) {
  TCxVector x(n);
  for (int j = n - 1; j >= 0; --j) {
    TComplex sum = y[j];
    for (int k = j + 1; k < n; ++k) sum = CxSubtract(sum, CxMultiply(u[k][j], x[k]));
    x[j] = CxDivide(sum, u[j][j]);
  }
  return x;
}

TCxVector CxSolveSysPV(const TCxMatrix& a, const TCxVector& b, int n) {
  return GuardMemory("CxSolveSys", TCxVector{}, [&] {
    TCxMatrix w = a;
    TCxVector r = b;
    for (int i = 0; i + 1 < n; ++i) {
      int pivot = i;
      float best = CxAbs(w[i][i]);
      for (int row = i + 1; row < n; ++row) {
        // The row at or below i with the largest magnitude in column i is swapped up with its
        // right-hand side entry, the first on ties; column (1,3) picks the second row.
        const float m = CxAbs(w[i][row]);
        if (m > best) {
          best = m;
          pivot = row;
        }
      }
      if (pivot != i) {
        for (int col = 0; col < n; ++col) std::swap(w[col][i], w[col][pivot]);
        std::swap(r[i], r[pivot]);
      }
      for (int row = i + 1; row < n; ++row) {
        const TComplex m = CxDivide(w[i][row], w[i][i]);
        for (int col = i; col < n; ++col) {
          w[col][row] = CxSubtract(w[col][row], CxMultiply(m, w[col][i]));
        }
        r[row] = CxSubtract(r[row], CxMultiply(m, r[i]));
      }
    }
    // Back substitution reads only the diagonal and above, so the near-zero values left below it
    // do not matter.
    return CxInverseInsertion(w, r, n);
  });
}

void CxPowerIteration(const TCxMatrix& a, const TCxVector& x0, int n, TCxEigen& eigen, int maxIter,
                      float tol) {
  TCxMatrix l, u;
  // An allocation failure in either factorisation or the shift returns with eigen untouched; n
  // must be at least 1 for x[n - 1].
  if (!CxLU(a, l, u, n)) return;
  TCxVector x = x0;
  IterateInverse(l, u, x, n, maxIter, tol);
  const TCxVector z = CxMultiply(a, x, n);
  // Inverse iteration drives x toward the eigenvector of the smallest-magnitude eigenvalue; the
  // estimate divides z = A x at its largest entry by x at its largest entry, the two indices found
  // separately.
  const TComplex lambda = CxDivide(z[CxMax(z, n)], x[CxMax(x, n)]);
  // A minus lambda on the diagonal is refactored and iterated again from x to refine the vector.
  const TCxMatrix shifted = CxSubtract(a, CxLambdaInv(lambda, n), n, n);
  if (shifted.empty() || !CxLU(shifted, l, u, n)) return;
  IterateInverse(l, u, x, n, maxIter, tol);
  const TComplex last = x[n - 1];
  eigen.Value = lambda;
  // Dividing by minus the last entry makes that entry -1; a last entry of (2,0) divides the vector
  // by (-2,0).
  eigen.Vector = CxDivideVecScalar(x, TComplex{-last.re, -last.im}, n);
}

}  // namespace engine

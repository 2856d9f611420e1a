#pragma once
// Dense linear algebra on small complex single-precision matrices. Matrices are indexed
// M[column][row]. Divisions go through CxDivide, so zero pivots never stop a computation.

#include <functional>
#include <string>
#include <vector>

#include "modalyx/engine/complex_math.hpp"

namespace engine {

using TCxVector = std::vector<TComplex>;
using TCxMatrix = std::vector<TCxVector>;

struct TCxEigen {
  TComplex Value;
  TCxVector Vector;
};

TCxVector CxSubtract(const TCxVector& a, const TCxVector& b, int n);
// A - B; an empty matrix when no working matrix could be had.
TCxMatrix CxSubtract(const TCxMatrix& a, const TCxMatrix& b, int rows, int cols);
// Index of the element of largest magnitude (the first of equals; 0 for a zero vector).
int CxMax(const TCxVector& v, int n);
float CxMaxNorm(const TCxVector& v, int n);
// A x: element i = sum over j of A[j][i] x[j].
TCxVector CxMultiply(const TCxMatrix& a, const TCxVector& x, int n);
TCxVector CxDivideVecScalar(const TCxVector& v, TComplex s, int n);
TCxMatrix CxLambdaInv(TComplex lambda, int n);
// Doolittle factors without pivoting; false (after CxShowError) when out of memory.
bool CxLU(const TCxMatrix& a, TCxMatrix& l, TCxMatrix& u, int n);
TCxVector CxStraightInsertion(const TCxMatrix& l, const TCxVector& b, int n);
TCxVector CxInverseInsertion(const TCxMatrix& u, const TCxVector& y, int n);
// x with A x = b by Gaussian elimination with partial pivoting; empty when out of memory.
TCxVector CxSolveSysPV(const TCxMatrix& a, const TCxVector& b, int n);
// Inverse iteration: eigenvalue of smallest magnitude and its eigenvector, scaled so that
// its last element is -1.
void CxPowerIteration(const TCxMatrix& a, const TCxVector& x0, int n, TCxEigen& eigen, int maxIter,
                      float tol);

// Shows where + ": Not enough memory!" through the installed message sink (stderr when none).
void CxShowError(const std::string& where);
using CxMessageSink = std::function<void(const std::string&)>;
CxMessageSink SetCxMessageSink(CxMessageSink sink);

}  // namespace engine

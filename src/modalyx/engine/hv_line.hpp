#pragma once
// The Hv estimator for all responses of one line. Each response's matrix
// [[G_xx, g], [g^H, G_yy]] shares G_xx, so G_xx is diagonalised once (Householder reduction to
// tridiagonal form and implicit QL, double precision); a response's smallest eigenvalue is then
// the root of its secular equation below the smallest eigenvalue of G_xx, and its eigenvector
// scaled to -1 in the last element gives h = (G_xx - lambda)^-1 g.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modalyx/engine/complex_math.hpp"

namespace engine {

class THvLine {
 public:
  void SetMatrix(int size, const TComplex* gxx);  // row-major size × size
  // Diagonalises G_xx; false when it is too near singular for the secular equation to
  // decide (the caller then takes the general eigenvector solver).
  bool Diagonalise();
  // h[c * stride], c < size, for the response with cross spectra g[i * stride] and power gyy;
  // false when the response's eigenvalue cannot be told from G_xx's smallest one.
  bool Solve(const TComplex* g, std::size_t stride, double gyy, TComplex* h) const;
  // Solve for count responses at once (in vector lanes where G_xx is small enough): response
  // r's cross spectra at g[i * stride + r] and power at gyy[r].re, its h at h[c * stride + r];
  // solved[r] tells what Solve would return.
  void SolveAll(const TComplex* g, std::size_t stride, const TComplex* gyy, int count,
                TComplex* h, std::uint8_t* solved) const;

 private:
  struct Cd {
    double re = 0, im = 0;
  };
  Cd& A(int row, int col) { return a_[static_cast<std::size_t>(row) * n_ + col]; }
  Cd& V(int row, int col) { return v_[static_cast<std::size_t>(row) * n_ + col]; }
  const Cd& V(int row, int col) const { return v_[static_cast<std::size_t>(row) * n_ + col]; }
  void Tridiagonalise();
  bool TridiagonalQl(std::vector<double>& d, std::vector<double>& e);
  // The response's eigenvalue: the root of its secular equation below the smallest lambda,
  // with w_ holding the weights |V^H g|^2 and `total` their sum.
  double SmallestRoot(double gyy, double total) const;
  double RootTolerance() const;

  int n_ = 0;
  std::vector<Cd> a_, v_;
  std::vector<double> lambda_;
  std::vector<double> vRe_, vIm_;  // V with its parts apart, for the vector solve
  double smallest_ = 0, largest_ = 0;
  int smallestIndex_ = 0;
  std::vector<double> gapInverse_;  // 1 / (lambda_k - smallest), 0 at the smallest itself
  mutable std::vector<Cd> c_;  // scratch of Solve: G_xx's eigenvectors times g
  std::vector<Cd> q_;          // scratch of the reduction
  std::vector<double> e_;      // off-diagonal of the tridiagonal form
  mutable std::vector<double> w_;
};

}  // namespace engine

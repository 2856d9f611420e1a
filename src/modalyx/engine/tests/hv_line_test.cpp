#include "modalyx/engine/hv_line.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <complex>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "modalyx/engine/fft.hpp"

namespace engine {
namespace {

using CxD = std::complex<double>;

// One line: G_xx (row-major) and the cross spectra and powers of some responses.
struct HvCase {
  std::string name;
  int size = 0;
  std::vector<TComplex> gxx;
  std::vector<TComplex> gxy;  // row i, response r at i * responses + r
  std::vector<TComplex> gyy;
  int responses = 0;
  CxD G(int i, int j) const { return {gxx[i * size + j].re, gxx[i * size + j].im}; }
  CxD Gxy(int i, int r) const { return {gxy[i * responses + r].re, gxy[i * responses + r].im}; }
};

void PrintTo(const HvCase& c, std::ostream* os) { *os << c.name; }

// Spectra averaged from random blocks, as a measurement gives them.
HvCase Averaged(const std::string& name, int size, int responses, int averages, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist;
  HvCase c{name, size, {}, {}, {}, responses};
  std::vector<CxD> gxx(size * size), gxy(size * responses), gyy(responses);
  for (int a = 0; a < averages; ++a) {
    std::vector<CxD> x(size), y(responses);
    for (auto& v : x) v = {dist(gen), dist(gen)};
    for (int r = 0; r < responses; ++r) {
      y[r] = CxD(dist(gen), dist(gen)) * 0.5;
      for (int i = 0; i < size; ++i) y[r] += x[i] * CxD(std::sin(r + 2.0 * i), 0.3 * i - 0.1 * r);
    }
    for (int i = 0; i < size; ++i) {
      for (int j = 0; j < size; ++j) gxx[i * size + j] += std::conj(x[i]) * x[j];
      for (int r = 0; r < responses; ++r) gxy[i * responses + r] += std::conj(x[i]) * y[r];
    }
    for (int r = 0; r < responses; ++r) gyy[r] += std::norm(y[r]);
  }
  const auto single = [](CxD v) {
    return TComplex{static_cast<float>(v.real()), static_cast<float>(v.imag())};
  };
  for (CxD v : gxx) c.gxx.push_back(single(v));
  for (CxD v : gxy) c.gxy.push_back(single(v));
  for (CxD v : gyy) c.gyy.push_back(single(v));
  return c;
}

// G_xx with its smallest eigenvalue twice; the last response has no cross spectrum.
HvCase RepeatedSmallest() {
  HvCase c{"repeated smallest eigenvalue", 4, {}, {}, {}, 3};
  c.gxx.assign(16, TComplex{});
  const float diagonal[] = {2, 2, 5, 9};
  for (int i = 0; i < 4; ++i) c.gxx[i * 4 + i] = {diagonal[i], 0};
  c.gxy = {{1, 0.5f}, {0.2f, 0},  {0, 0}, {-0.5f, 1}, {0, -0.3f}, {0, 0},
           {0.3f, 0.3f}, {1, 1}, {0, 0}, {2, 0},     {0.1f, 0},   {0, 0}};
  c.gyy = {{4, 0}, {3, 0}, {1, 0}};
  return c;
}

// Cholesky in double: true when the Hermitian matrix m (row-major, size n) is positive definite.
bool PositiveDefinite(std::vector<CxD> m, int n) {
  for (int k = 0; k < n; ++k) {
    const double pivot = m[k * n + k].real();
    if (!(pivot > 0)) return false;
    const double root = std::sqrt(pivot);
    for (int i = k; i < n; ++i) m[i * n + k] /= root;
    for (int j = k + 1; j < n; ++j) {
      for (int i = j; i < n; ++i) m[i * n + j] -= m[i * n + k] * std::conj(m[j * n + k]);
    }
  }
  return true;
}

// [h; -1] must be the eigenvector of [[G_xx, g], [g^H, G_yy]] of its smallest eigenvalue x:
// then (G_xx - x) h = g with x = G_yy - g^H h, and the matrix minus anything below x is
// positive definite.
void ExpectSmallestEigenvector(const HvCase& c, int r, const std::vector<TComplex>& h,
                               const std::string& where) {
  const int n = c.size;
  std::vector<CxD> hv(n);
  double hSize = 0, gNorm = 0;
  for (int i = 0; i < n; ++i) {
    hv[i] = {h[i * c.responses + r].re, h[i * c.responses + r].im};
    hSize += std::norm(hv[i]);
    gNorm += std::norm(c.Gxy(i, r));
  }
  hSize = std::sqrt(hSize);
  gNorm = std::sqrt(gNorm);
  CxD gh = 0;
  for (int i = 0; i < n; ++i) gh += std::conj(c.Gxy(i, r)) * hv[i];
  const double x = c.gyy[r].re - gh.real();
  double scale = 0;
  for (int i = 0; i < n * n; ++i) scale = std::max(scale, std::abs(c.G(i / n, i % n)));
  const double gSize = scale * hSize + gNorm;  // the scale of the rounding of (G_xx - x) h
  EXPECT_LT(std::abs(gh.imag()), 1e-5 * gSize) << where;
  for (int i = 0; i < n; ++i) {
    CxD row = -x * hv[i] - c.Gxy(i, r);
    for (int j = 0; j < n; ++j) row += c.G(i, j) * hv[j];
    EXPECT_LT(std::abs(row), 1e-5 * gSize) << where << " row " << i;
  }
  std::vector<CxD> m((n + 1) * (n + 1));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) m[i * (n + 1) + j] = c.G(i, j);
    m[i * (n + 1) + n] = c.Gxy(i, r);
    m[n * (n + 1) + i] = std::conj(c.Gxy(i, r));
  }
  m[n * (n + 1) + n] = c.gyy[r].re;
  const double below = x - 1e-5 * (scale + c.gyy[r].re);
  for (int i = 0; i <= n; ++i) m[i * (n + 1) + i] -= below;
  EXPECT_TRUE(PositiveDefinite(m, n + 1)) << where << ": x = " << x << " is not the smallest";
}

class HvLineCases : public ::testing::TestWithParam<HvCase> {};

// Every vector width gives the smallest eigenvector of every response's matrix (and what the
// one-response solve gives); lane blocks are filled whole and in part (11 responses).
TEST_P(HvLineCases, EveryWidthGivesTheSmallestEigenvector) {
  const HvCase& c = GetParam();
  THvLine line;
  line.SetMatrix(c.size, c.gxx.data());
  ASSERT_TRUE(line.Diagonalise());
  std::vector<TComplex> single(c.gxy.size());
  std::vector<bool> singleSolved(c.responses);
  for (int r = 0; r < c.responses; ++r) {
    singleSolved[r] = line.Solve(&c.gxy[r], c.responses, c.gyy[r].re, &single[r]);
  }
  for (SimdIsa isa : {SimdIsa::kSse2, SimdIsa::kAvx2, SimdIsa::kAvx512}) {
    if (isa > DetectedSimdIsa()) continue;
    const SimdIsa saved = LimitSimdIsa(isa);
    std::vector<TComplex> h(c.gxy.size());
    std::vector<std::uint8_t> solved(c.responses, 7);
    line.SolveAll(c.gxy.data(), c.responses, c.gyy.data(), c.responses, h.data(), solved.data());
    LimitSimdIsa(saved);
    for (int r = 0; r < c.responses; ++r) {
      const std::string where = c.name + ", isa " + std::to_string(int(isa)) + ", response " +
                                std::to_string(r);
      bool silent = true;
      for (int i = 0; i < c.size; ++i) silent = silent && c.Gxy(i, r) == CxD(0);
      ASSERT_EQ(solved[r], silent ? 0 : 1) << where;
      EXPECT_EQ(bool(solved[r]), singleSolved[r]) << where;
      if (silent) continue;
      ExpectSmallestEigenvector(c, r, h, where);
      for (int i = 0; i < c.size; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * c.responses + r;
        EXPECT_NEAR(h[at].re, single[at].re, 1e-5 * (1 + std::abs(single[at].re))) << where;
        EXPECT_NEAR(h[at].im, single[at].im, 1e-5 * (1 + std::abs(single[at].im))) << where;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HvLineCases,
    ::testing::Values(Averaged("eight excitations", 8, 11, 10, 3),
                      Averaged("one excitation", 1, 11, 4, 4),
                      Averaged("seventeen excitations (one response at a time)", 17, 5, 24, 5),
                      RepeatedSmallest()),
    [](const ::testing::TestParamInfo<HvCase>& info) {
      std::string name;
      for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace
}  // namespace engine

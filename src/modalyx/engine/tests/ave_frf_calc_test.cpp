/*
 * Tests the averaging FRF calculator against references computed in double precision. Known
 * filters driven by seeded Gaussian noise give the true FRF, and hand-summed spectra check linear,
 * exponential and peak-hold averaging. The one-pass batch path is compared with item-by-item
 * results on every vector width the machine has. FRFRig builds a calculator on fake channels, Feed
 * offers one block per channel, and reading an FRF first clears its Valid flag so the item
 * recomputes. FRFOptions() is shared global state that each FRFRig resets on construction.
 */
#include "modalyx/engine/ave_frf_calc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "common/stream.hpp"
#include "engine_fakes.hpp"
#include "modalyx/engine/averaging_kernels.hpp"
#include "modalyx/engine/connections.hpp"
#include "modalyx/engine/engine_error.hpp"
#include "modalyx/engine/fft.hpp"
#include "modalyx/engine/windows.hpp"
#include "report_capture.hpp"

namespace engine {
namespace {

using testing::FakeData;
using testing::FakeSignal;
using Block = std::vector<float>;
using CxD = std::complex<double>;

// Circular convolution of a block with a short impulse response: its 2n-point spectrum is
// exactly H[k] X[k].
Block Filter(const Block& x, const std::vector<float>& h) {
  // The index (t + size - m) % size wraps t - m without unsigned underflow: t = 0, m = 1 reads the
  // last sample.
  Block y(x.size(), 0.0f);
  for (std::size_t t = 0; t < x.size(); ++t) {
    for (std::size_t m = 0; m < h.size(); ++m) y[t] += h[m] * x[(t + x.size() - m) % x.size()];
  }
  return y;
}

// Line k of the len-point spectrum of h, the sum of h[m] exp(-2 pi i k m / len). For h = {1, 0.5,
// 0.25} at k = 0 this gives 1.75.
CxD Truth(const std::vector<float>& h, int k, int len) {
  CxD sum = 0;
  for (std::size_t m = 0; m < h.size(); ++m)
    sum += double(h[m]) * std::polar(1.0, -2 * M_PI * k * m / len);
  return sum;
}

// Element-wise sum; b must be at least as long as a.
Block operator+(Block a, const Block& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
  return a;
}

// Seeded, so every run sees the same noise; each Noise call advances the single engine, so the
// order of calls determines the blocks.
class Generator {
 public:
  explicit Generator(unsigned seed) : gen_(seed) {}
  Block Noise(std::size_t len, float sigma) {
    std::normal_distribution<float> dist(0.0f, sigma);
    Block b(len);
    for (auto& v : b) v = dist(gen_);
    return b;
  }

 private:
  std::mt19937 gen_;
};

class FRFRig {
 public:
  std::vector<FakeSignal> exc, resp;
  std::shared_ptr<FakeData> data = std::make_shared<FakeData>();
  TAveFRFCalc calc;
  int n;

  // The global options are reset first because other tests leave the method or averaging mode
  // changed. Keys run from 1 with excitations first, and channels are pushed in that order, so the
  // last channel is the last response. SetLines after EstablishConnections sizes the buffers.
  FRFRig(int nexc, int nresp, int lines, std::uint8_t method = kH1) : n(lines) {
    FRFOptions() = TFRFOptions{};
    FRFOptions().FRFMethod = method;
    std::int16_t key = 1;
    for (int i = 0; i < nexc; ++i) exc.emplace_back("F" + std::to_string(i), key++);
    for (int r = 0; r < nresp; ++r) resp.emplace_back("A" + std::to_string(r), key++);
    for (auto* list : {&exc, &resp}) {
      for (auto& s : *list) {
        data->channels.push_back(s.channel);
        auto entry = std::make_unique<TChListEntry>();
        entry->Key = s.channel->Key();
        (list == &exc ? calc.ExcEntries : calc.RespEntries).push_back(std::move(entry));
      }
    }
    calc.EstablishConnections(data);
    calc.SetLines(lines);
    calc.Reset(true);
  }

  // Offers one block per channel and lets the calculator take it.
  void Feed(const std::vector<Block>& excBlocks, const std::vector<Block>& respBlocks) {
    // Queues the blocks on the fake connections; Calculate then takes whatever is pending.
    for (std::size_t i = 0; i < exc.size(); ++i) exc[i].connection->blocks.push_back(excBlocks[i]);
    for (std::size_t r = 0; r < resp.size(); ++r)
      resp[r].connection->blocks.push_back(respBlocks[r]);
    calc.Calculate();
  }

  // Clearing Valid makes Calculate recompute from the held spectra and the current options, so a
  // changed FRFMethod takes effect on the next read.
  CxD H(TAveFRFCalc::ItemMatrix<TTransferFunction>& lists, int c, int r, int k) {
    lists[c][r]->Valid = 0;
    lists[c][r]->Calculate();
    const TComplex v = lists[c][r]->ComplexBuffer[k];
    return {v.re, v.im};
  }
  CxD FRF(int c, int r, int k) { return H(calc.FRFs, c, r, k); }

  // The coherence item reaches response r through Calc; the real part of each line is its value.
  std::vector<float> Coherence(int r) {
    TCoherence coherence;
    coherence.Calc = &calc;
    coherence.RespIndex = r;
    EXPECT_TRUE(coherence.Calculate());
    std::vector<float> out(n);
    for (int k = 0; k < n; ++k) out[k] = coherence.ComplexBuffer[k].re;
    return out;
  }
};

// Mean over lines 1 .. n-1 of |estimate / truth| for each estimator.
struct EstimatorRatios {
  // h1Error and h2Error are mean distances of the ratio from 1; hv has only its mean ratio.
  double h1 = 0, h2 = 0, hv = 0, h1Error = 0, h2Error = 0;
};

// Runs 400 blocks of 128 samples through h, with noise of sigma 0.5 added either to the response
// or to the force. The rig is built for H2, so FRF gives H2 and H1FRFs gives the H1 estimate.
EstimatorRatios MeasureSingleInput(bool noiseOnResponse, unsigned seed) {
  const int n = 64, blocks = 400;
  const std::vector<float> h{1.0f, 0.5f, 0.25f};
  Generator gen(seed);
  FRFRig rig(1, 1, n, kH2);
  for (int b = 0; b < blocks; ++b) {
    const Block x = gen.Noise(2 * n, 1.0f);
    const Block y = Filter(x, h);
    if (noiseOnResponse) {
      rig.Feed({x}, {y + gen.Noise(2 * n, 0.5f)});
    } else {
      rig.Feed({x + gen.Noise(2 * n, 0.5f)}, {y});
    }
  }
  EstimatorRatios out;
  std::vector<CxD> hv(n);
  for (int k = 1; k < n; ++k) {
    const CxD truth = Truth(h, k, 2 * n);
    const CxD h2 = rig.FRF(0, 0, k);
    const CxD h1 = rig.H(rig.calc.H1FRFs, 0, 0, k);
    out.h1 += std::abs(h1 / truth) / (n - 1);
    out.h2 += std::abs(h2 / truth) / (n - 1);
    out.h1Error += std::abs(h1 / truth - 1.0) / (n - 1);
    out.h2Error += std::abs(h2 / truth - 1.0) / (n - 1);
  }
  // Switching the global method recomputes the same held averages as Hv on the next FRF read.
  FRFOptions().FRFMethod = kHv;
  for (int k = 1; k < n; ++k) {
    out.hv += std::abs(rig.FRF(0, 0, k) / Truth(h, k, 2 * n)) / (n - 1);
  }
  // All 400 blocks must have been averaged.
  EXPECT_EQ(rig.calc.AvgCount, blocks);
  return out;
}

// Noise on the response leaves H1 unbiased and inflates H2; Hv must land strictly between them, at
// least 0.02 clear of each.
TEST(Estimators, NoiseOnTheResponseOnly) {
  const EstimatorRatios r = MeasureSingleInput(true, 11);
  EXPECT_LT(r.h1Error, 0.05);
  EXPECT_GT(r.h2, 1.15);
  EXPECT_GT(r.hv, r.h1 + 0.02);
  EXPECT_LT(r.hv, r.h2 - 0.02);
}

// The mirror case: noise on the force biases H1 low and leaves H2 unbiased.
TEST(Estimators, NoiseOnTheForceOnly) {
  const EstimatorRatios r = MeasureSingleInput(false, 12);
  EXPECT_LT(r.h2Error, 0.05);
  EXPECT_LT(r.h1, 0.85);
  EXPECT_GT(r.hv, r.h1 + 0.02);
  EXPECT_LT(r.hv, r.h2 - 0.02);
}

TEST(Estimators, H1RecoversEveryPathOfTwoUncorrelatedExcitationsAndThreeResponses) {
  const int n = 32;
  // paths[c][r] is the impulse response from excitation c to response r. The two excitations are
  // independent noise, so H1 must separate their contributions.
  const std::vector<std::vector<float>> paths[2] = {
      {{1.0f, 0.3f}, {0.5f, -0.2f}, {-0.7f, 0.1f, 0.2f}},
      {{0.4f, 0.4f}, {1.2f, 0.0f, -0.3f}, {0.2f, -0.6f}}};
  Generator gen(21);
  FRFRig rig(2, 3, n);
  for (int b = 0; b < 300; ++b) {
    const Block x1 = gen.Noise(2 * n, 1.0f), x2 = gen.Noise(2 * n, 1.0f);
    std::vector<Block> ys;
    for (int r = 0; r < 3; ++r) {
      ys.push_back(Filter(x1, paths[0][r]) + Filter(x2, paths[1][r]) + gen.Noise(2 * n, 0.05f));
    }
    rig.Feed({x1, x2}, ys);
  }
  for (int c = 0; c < 2; ++c) {
    for (int r = 0; r < 3; ++r) {
      for (int k = 1; k < n; ++k) {
        EXPECT_LT(std::abs(rig.FRF(c, r, k) - Truth(paths[c][r], k, 2 * n)), 0.03)
            << "path " << c << "," << r << " line " << k;
      }
    }
  }
  for (int r = 0; r < 3; ++r) {
    // Small response noise (sigma 0.05) must keep the multiple coherence above 0.98 on every line.
    const auto gamma = rig.Coherence(r);
    for (int k = 1; k < n; ++k) EXPECT_GT(gamma[k], 0.98f) << "response " << r << " line " << k;
  }
}

TEST(Estimators, CoherenceIsOneWithoutNoiseAndFollowsTheSignalToNoiseRatio) {
  const int n = 64;
  Generator gen(31);
  FRFRig clean(1, 1, n), noisy(1, 1, n);
  for (int b = 0; b < 400; ++b) {
    const Block x = gen.Noise(2 * n, 1.0f);
    // The clean pair has no noise, so its coherence is 1 within rounding. The noisy pair has gain
    // 2 with unit-variance noise.
    clean.Feed({x}, {Filter(x, {0.8f, -0.4f})});
    noisy.Feed({x}, {Filter(x, {2.0f}) + gen.Noise(2 * n, 1.0f)});
  }
  const auto one = clean.Coherence(0);
  for (int k = 1; k < n; ++k) EXPECT_NEAR(one[k], 1.0f, 1e-4) << k;
  // |H|^2 Sxx / (|H|^2 Sxx + Snn) = 4 / (4 + 1)
  const auto gamma = noisy.Coherence(0);
  double mean = 0;
  for (int k = 1; k < n; ++k) mean += gamma[k] / (n - 1);
  EXPECT_NEAR(mean, 0.8, 0.02);
}

TEST(Estimators, RepeatedBlockGivesTheSameFrfForEveryMethod) {
  const int n = 128;
  Generator gen(41);
  const Block x = gen.Noise(2 * n, 1.0f);
  const Block y = gen.Noise(2 * n, 2.0f);
  // The reference applies the same Hanning window and real FFT as the calculator (set by SetWindow
  // below), so Y/X per line is the exact FRF of the one block.
  Block fx = x, fy = y;
  ApplyWindow(fx.data(), 2 * n, kHanning, 0);
  ApplyWindow(fy.data(), 2 * n, kHanning, 0);
  CalculateRealFFT(fx.data(), 2 * n);
  CalculateRealFFT(fy.data(), 2 * n);
  for (std::uint8_t method : {kH1, kH2, kHv}) {
    FRFRig rig(1, 1, n, method);
    rig.calc.SetWindow(kHanning);
    // Three identical blocks make every averaged matrix rank one, where H1, H2 and Hv all reduce
    // to Y/X.
    for (int b = 0; b < 3; ++b) rig.Feed({x}, {y});
    for (int k = 1; k < n; ++k) {
      const CxD want = CxD(fy[2 * k], fy[2 * k + 1]) / CxD(fx[2 * k], fx[2 * k + 1]);
      EXPECT_LT(std::abs(rig.FRF(0, 0, k) - want), 2e-3 * std::abs(want))
          << "method " << int(method) << " line " << k;
    }
    for (int k = 1; k < n; ++k) EXPECT_NEAR(rig.Coherence(0)[k], 1.0f, 1e-3) << k;
  }
}

struct BatchCase {
  int nexc;
  std::uint8_t method;
  int lines = 40;  // enough lines make the one-pass path solve on two threads
};

void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.nexc << " excitations, method " << int(c.method) << ", " << c.lines << " lines";
}

class BatchPath : public ::testing::TestWithParam<BatchCase> {};

// The one-pass path gives what every item computes on its own, up to single-precision
// rounding. Both round to single precision, in another order; the excitations' powers span a
// factor of 64, so the systems' condition numbers reach some hundreds and the rounding of the
// solutions about 1e-5 of their size.
TEST_P(BatchPath, EqualsTheItemByItemFrfsAndCoherence) {
  const BatchCase c = GetParam();
  // H2 gets as many responses as excitations, as it requires; the other methods get two more, so
  // the case 8 + 2 = 10 responses covers whole vectors and a rest.
  const int n = c.lines, nresp = c.method == kH2 ? c.nexc : c.nexc + 2;
  Generator gen(100 + c.nexc * 3 + c.method);
  FRFRig rig(c.nexc, nresp, n, c.method);
  // There are more blocks (3 nexc + 4) than excitations, so the averaged excitation matrix can be
  // full rank. Excitation i has sigma 1 + i, so with 8 excitations the powers span 8^2 = 64.
  for (int b = 0; b < 3 * c.nexc + 4; ++b) {
    std::vector<Block> xs, ys;
    for (int i = 0; i < c.nexc; ++i) xs.push_back(gen.Noise(2 * n, 1.0f + i));
    for (int r = 0; r < nresp; ++r) {
      Block y = gen.Noise(2 * n, 0.3f);
      for (int i = 0; i < c.nexc; ++i) {
        y = y + Filter(xs[i], {0.5f * (r + 1) - i, 0.2f * (i - r), 0.1f * (r + i + 1)});
      }
      ys.push_back(y);
    }
    rig.Feed(xs, ys);
  }
  // Under H1 the FRF list is itself the H1 list; under the other methods H1 is kept in H1FRFs.
  auto& h1Lists = c.method == kH1 ? rig.calc.FRFs : rig.calc.H1FRFs;
  std::vector<std::vector<CxD>> frf(c.nexc * nresp), h1(c.nexc * nresp);
  std::vector<std::vector<float>> gamma;
  for (int r = 0; r < nresp; ++r) {
    rig.calc.FRFs[0][r]->Valid = 0;  // one item's computation serves every excitation
    ASSERT_TRUE(rig.calc.FRFs[0][r]->Calculate());
    for (int i = 0; i < c.nexc; ++i) {
      for (int k = 0; k < n; ++k) {
        const TComplex v = rig.calc.FRFs[i][r]->ComplexBuffer[k];
        const TComplex w = h1Lists[i][r]->ComplexBuffer[k];
        frf[i * nresp + r].push_back({v.re, v.im});
        h1[i * nresp + r].push_back({w.re, w.im});
      }
    }
  }
  for (int r = 0; r < nresp; ++r) gamma.push_back(rig.Coherence(r));
  // Every vector width of the row operations (10 responses: whole vectors and a rest).
  for (SimdIsa isa : {SimdIsa::kSse2, SimdIsa::kAvx2, SimdIsa::kAvx512}) {
    // Widths above the detected instruction set are skipped. LimitSimdIsa returns the previous
    // limit, which is restored right after the call.
    if (isa > DetectedSimdIsa()) continue;
    for (auto* lists : {&rig.calc.FRFs, &rig.calc.H1FRFs}) {
      for (auto& row : *lists) {
        // Every item is marked stale, so CalculateAll must recompute each one and set Valid again,
        // which the assertion below checks.
        for (auto& tf : row) tf->Valid = 0;
      }
    }
    std::vector<std::vector<float>> batchGamma;
    const SimdIsa saved = LimitSimdIsa(isa);
    EXPECT_NO_THROW(rig.calc.CalculateAll(&batchGamma));
    LimitSimdIsa(saved);
    ASSERT_EQ(batchGamma.size(), std::size_t(nresp));
    for (int r = 0; r < nresp; ++r) {
      for (int k = 0; k < n; ++k) {
        double size = 0;  // the solution's size, the scale of its rounding
        // The tolerance scales with the largest excitation's FRF at this line, since rounding
        // scales with the solution.
        for (int i = 0; i < c.nexc; ++i) size = std::max(size, std::abs(frf[i * nresp + r][k]));
        for (int i = 0; i < c.nexc; ++i) {
          ASSERT_TRUE(rig.calc.FRFs[i][r]->Valid && h1Lists[i][r]->Valid);
          const TComplex v = rig.calc.FRFs[i][r]->ComplexBuffer[k];
          const TComplex w = h1Lists[i][r]->ComplexBuffer[k];
          EXPECT_LT(std::abs(CxD(v.re, v.im) - frf[i * nresp + r][k]), 1e-4 * size)
              << "isa " << int(isa) << " exc " << i << " resp " << r << " line " << k;
          EXPECT_LT(std::abs(CxD(w.re, w.im) - h1[i * nresp + r][k]), 1e-4 * size)
              << "isa " << int(isa) << " H1 exc " << i << " resp " << r << " line " << k;
        }
        EXPECT_NEAR(batchGamma[r][k], gamma[r][k], 2e-5)
            << "isa " << int(isa) << " resp " << r << " line " << k;
      }
    }
  }

  // Some responses only, in any order, as a display asks for the curves it shows.
  for (auto* lists : {&rig.calc.FRFs, &rig.calc.H1FRFs}) {
    for (auto& row : *lists) {
      for (auto& tf : row) tf->Valid = 0;
    }
  }
  // Requested out of order, with the last response first.
  const std::vector<int> shown = {nresp - 1, 0};
  rig.calc.CalculateResponses(shown);
  for (int r = 0; r < nresp; ++r) {
    const bool wanted = std::find(shown.begin(), shown.end(), r) != shown.end();
    for (int i = 0; i < c.nexc; ++i) {
      // Only requested responses are computed, except under H2, where every response is computed
      // along with them.
      ASSERT_EQ(bool(rig.calc.FRFs[i][r]->Valid), wanted || c.method == kH2) << "resp " << r;
      if (!rig.calc.FRFs[i][r]->Valid) continue;
      for (int k = 0; k < n; ++k) {
        double size = 0;
        for (int j = 0; j < c.nexc; ++j) size = std::max(size, std::abs(frf[j * nresp + r][k]));
        const TComplex v = rig.calc.FRFs[i][r]->ComplexBuffer[k];
        EXPECT_LT(std::abs(CxD(v.re, v.im) - frf[i * nresp + r][k]), 1e-4 * size)
            << "subset exc " << i << " resp " << r << " line " << k;
      }
    }
  }
  // A response index equal to the count is out of range and must be refused.
  EXPECT_THROW(rig.calc.CalculateResponses({nresp}), EngineError);
}

INSTANTIATE_TEST_SUITE_P(Methods, BatchPath,
                         ::testing::Values(BatchCase{1, kH1}, BatchCase{2, kH1}, BatchCase{3, kH1},
                                           BatchCase{8, kH1}, BatchCase{1, kH2}, BatchCase{2, kH2},
                                           BatchCase{5, kH2}, BatchCase{1, kHv}, BatchCase{3, kHv},
                                           BatchCase{8, kHv}, BatchCase{8, kH1, 2600},
                                           BatchCase{8, kHv, 400}));

TEST(BatchPath, SilentLinesAndNoResponsesGiveZeroAndABadMethodIsRefused) {
  // With all-zero blocks, the FRFs and coherence must come out as exactly 0.
  FRFRig rig(2, 3, 8);
  rig.Feed({Block(16, 0.0f), Block(16, 0.0f)}, {Block(16, 0.0f), Block(16, 0.0f), Block(16, 0.0f)});
  std::vector<std::vector<float>> gamma;
  rig.calc.CalculateAll(&gamma);
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(rig.calc.FRFs[1][r]->ComplexBuffer[k], TComplex{}) << r << " " << k;
      EXPECT_EQ(gamma[r][k], 0.0f);
    }
  }
  // Hv on silent lines is left to the general eigenvector solver, as the items do it.
  FRFOptions().FRFMethod = kHv;
  for (auto* lists : {&rig.calc.FRFs, &rig.calc.H1FRFs}) {
    for (auto& row : *lists) {
      for (auto& tf : row) tf->Valid = 0;
    }
  }
  rig.calc.CalculateAll(&gamma);
  const TComplex batch = rig.calc.FRFs[1][2]->ComplexBuffer[3];
  rig.calc.FRFs[0][2]->Valid = 0;
  rig.calc.FRFs[0][2]->Calculate();
  EXPECT_EQ(rig.calc.FRFs[1][2]->ComplexBuffer[3], batch);
  FRFOptions().FRFMethod = kH1;

  FRFRig noResponse(1, 0, 8);
  noResponse.Feed({Block(16, 1.0f)}, {});
  // gamma holds stale content beforehand; with no responses, CalculateAll must leave it empty.
  gamma.assign(1, std::vector<float>(8, 0.5f));
  noResponse.calc.CalculateAll(&gamma);
  EXPECT_TRUE(gamma.empty());

  FRFOptions().FRFMethod = kH2;
  // All transfer functions are marked stale. H2 with 2 excitations and 3 responses must then throw
  // without validating a result or touching gamma.
  for (auto& tf : rig.calc.TransferList) tf->Valid = 0;
  gamma.assign(1, std::vector<float>(3, 0.5f));
  try {
    rig.calc.CalculateAll(&gamma);
    ADD_FAILURE() << "H2 with 2 excitations and 3 responses was computed";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "H2 needs as many excitations as responses");
  }
  EXPECT_FALSE(rig.calc.FRFs[0][0]->Valid);
  EXPECT_EQ(gamma, std::vector<std::vector<float>>(1, std::vector<float>(3, 0.5f)));
}

// A response with no cross spectrum cannot be decided by the secular equation: it gets what
// the items give, bit for bit, while its neighbour takes the one-pass route.
TEST(BatchPath, HvOfAnUncoupledResponseIsTheItemsOwn) {
  const int n = 16;
  Generator gen(91);
  FRFRig rig(2, 2, n, kHv);
  for (int b = 0; b < 8; ++b) {
    // Response 1 is all zero, so it has no cross spectrum with either excitation; response 0 is
    // coupled to both.
    const Block x1 = gen.Noise(2 * n, 1), x2 = gen.Noise(2 * n, 1);
    rig.Feed({x1, x2}, {Filter(x1, {0.5f, 0.2f}) + Filter(x2, {-0.3f}) + gen.Noise(2 * n, 0.1f),
                        Block(2 * n, 0.0f)});
  }
  std::vector<std::vector<float>> gamma;
  rig.calc.CalculateAll(&gamma);
  std::vector<TComplex> batch[2];
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < n; ++k) batch[r].push_back(rig.calc.FRFs[1][r]->ComplexBuffer[k]);
  }
  for (int r = 0; r < 2; ++r) {
    rig.calc.FRFs[0][r]->Valid = 0;
    ASSERT_TRUE(rig.calc.FRFs[0][r]->Calculate());
  }
  for (int k = 1; k < n; ++k) {
    // The uncoupled response must match exactly; the coupled one within a relative 1e-4.
    EXPECT_EQ(rig.calc.FRFs[1][1]->ComplexBuffer[k], batch[1][k]) << k;
    const TComplex item = rig.calc.FRFs[1][0]->ComplexBuffer[k];
    EXPECT_LT(std::abs(CxD(item.re, item.im) - CxD(batch[0][k].re, batch[0][k].im)),
              1e-4 * std::abs(CxD(item.re, item.im)))
        << k;
  }
}

TEST(Averaging, LinearUpdateKernelsAgreeOnEveryVectorWidth) {
  // 37 (not a multiple of any vector width) and some random line counts.
  std::vector<int> counts{37};
  std::mt19937 sizes(53);
  // Five more seeded counts from 1 to 700 exercise whole-vector loops and scalar rests of each
  // width.
  for (int i = 0; i < 5; ++i) counts.push_back(std::uniform_int_distribution<int>(1, 700)(sizes));
  for (int n : counts) {
    Generator gen(52 + n);
    const Block a = gen.Noise(2 * n, 1), b = gen.Noise(2 * n, 1), start = gen.Noise(2 * n, 1);
    for (SimdIsa isa : {SimdIsa::kSse2, SimdIsa::kAvx2, SimdIsa::kAvx512}) {
      if (isa > DetectedSimdIsa()) continue;
      const SimdIsa saved = LimitSimdIsa(isa);
      Block cross = start, power = start;
      kernels::AccumulateCross(cross.data(), a.data(), b.data(), n);
      kernels::AccumulatePower(power.data(), a.data(), n);
      LimitSimdIsa(saved);
      for (int k = 0; k < n; ++k) {
        const CxD want = CxD(start[2 * k], start[2 * k + 1]) +
                         std::conj(CxD(a[2 * k], a[2 * k + 1])) * CxD(b[2 * k], b[2 * k + 1]);
        const std::string where = "isa " + std::to_string(int(isa)) + ", " + std::to_string(n) +
                                  " lines, line " + std::to_string(k);
        EXPECT_NEAR(cross[2 * k], want.real(), 1e-5) << where;
        EXPECT_NEAR(cross[2 * k + 1], want.imag(), 1e-5) << where;
        EXPECT_NEAR(power[2 * k], start[2 * k] + std::norm(CxD(a[2 * k], a[2 * k + 1])), 1e-5)
            << where;
        // The power kernel adds to real parts only, so imaginary parts must stay bit-identical.
        EXPECT_EQ(power[2 * k + 1], start[2 * k + 1]) << where;
      }
    }
  }
}

TEST(DisplayItems, ComplexDivisionAndPolarForm) {
  TRealFFT a, b;
  for (TRealFFT* item : {&a, &b}) item->SetBufLength(3);
  a.ComplexBuffer[0] = {1, 2};
  b.ComplexBuffer[0] = {3, -4};
  a.ComplexBuffer[1] = {5, 5};
  b.ComplexBuffer[1] = {0, 0};
  a.ComplexBuffer[2] = {0, -2};
  b.ComplexBuffer[2] = {1, 0};
  auto input = [](TRealFFT& source) {
    auto c = std::make_shared<TComplexBlockConnection>();
    c->ConnectToSource(static_cast<TMathItem*>(&source));
    return c;
  };
  TComplexDiv div;
  div.SetBufLength(3);
  EXPECT_FALSE(div.Calculate());
  div.AddConnection(input(a));
  EXPECT_FALSE(div.Calculate());
  div.AddConnection(input(b));
  ASSERT_TRUE(div.Calculate());
  EXPECT_NEAR(div.ComplexBuffer[0].re, -0.2f, 1e-7);
  EXPECT_NEAR(div.ComplexBuffer[0].im, 0.4f, 1e-7);
  EXPECT_EQ(div.ComplexBuffer[1], (TComplex{}));  // silent divisor gives 0
  // Polar form puts the magnitude in re and the phase in degrees in im: 5 + 5i gives sqrt(50) and
  // 45, and -2i gives -90.
  TPolarMathItem polar;
  polar.SetBufLength(3);
  EXPECT_FALSE(polar.Calculate());
  polar.AddConnection(input(a));
  ASSERT_TRUE(polar.Calculate());
  EXPECT_NEAR(polar.ComplexBuffer[1].re, std::sqrt(50.0f), 1e-5);
  EXPECT_NEAR(polar.ComplexBuffer[1].im, 45.0f, 1e-4);
  EXPECT_NEAR(polar.ComplexBuffer[2].im, -90.0f, 1e-4);
}

// Linear averaging takes the held spectra a slice of lines at a time; over several slices
// (2500 lines) every held auto and cross spectrum is still the sum of its blocks' products.
TEST(Averaging, LinearSumsOverManySlicesAreEveryBlocksProducts) {
  // 2500 lines with reference sums in double precision. The checked lines include both ends and
  // each side of 1024 and 2048.
  const int n = 2500, nexc = 2, nresp = 3;
  Generator gen(61);
  FRFRig rig(nexc, nresp, n);
  std::vector<std::vector<CxD>> x(nexc, std::vector<CxD>(n)), y(nresp, std::vector<CxD>(n));
  std::vector<std::vector<CxD>> gxx(nexc * nexc, std::vector<CxD>(n)),
      gxy(nexc * nresp, std::vector<CxD>(n)), gyy(nresp, std::vector<CxD>(n));
  for (int b = 0; b < 3; ++b) {
    std::vector<Block> xs, ys;
    for (int i = 0; i < nexc; ++i) xs.push_back(gen.Noise(2 * n, 1.0f + i));
    for (int r = 0; r < nresp; ++r) ys.push_back(gen.Noise(2 * n, 0.5f));
    rig.Feed(xs, ys);
    const auto lines = [n](TRealFFT* fft, std::vector<CxD>& to) {
      for (int k = 0; k < n; ++k) to[k] = {fft->ComplexBuffer[k].re, fft->ComplexBuffer[k].im};
    };
    for (int i = 0; i < nexc; ++i) lines(rig.calc.ExcEntries[i]->FFT, x[i]);
    for (int r = 0; r < nresp; ++r) lines(rig.calc.RespEntries[r]->FFT, y[r]);
    for (int k = 0; k < n; ++k) {
      for (int i = 0; i < nexc; ++i) {
        // Reference convention: Gxx[i][j] sums conj(x_j) x_i, Gxy[i][r] sums conj(y_r) x_i, and
        // Gyy sums |y_r|^2, all from the FFT items' own spectra.
        for (int j = 0; j < nexc; ++j) gxx[i * nexc + j][k] += std::conj(x[j][k]) * x[i][k];
        for (int r = 0; r < nresp; ++r) gxy[i * nresp + r][k] += std::conj(y[r][k]) * x[i][k];
      }
      for (int r = 0; r < nresp; ++r) gyy[r][k] += std::norm(y[r][k]);
    }
  }
  const auto expectNear = [](TComplex got, CxD want, const std::string& what) {
    // An absolute tolerance that grows with the size of the sum.
    const double tolerance = 1e-5 * (1 + std::abs(want));
    EXPECT_NEAR(got.re, want.real(), tolerance) << what;
    EXPECT_NEAR(got.im, want.imag(), tolerance) << what;
  };
  for (int k : {0, 1, 1023, 1024, 1025, 2047, 2048, 2499}) {
    const std::string line = " line " + std::to_string(k);
    for (int i = 0; i < nexc; ++i) {
      for (int j = 0; j < nexc; ++j) {
        expectNear(rig.calc.ExcSpectra[i][j]->ComplexBuffer[k], gxx[i * nexc + j][k],
                   "Gxx " + std::to_string(i) + std::to_string(j) + line);
      }
      for (int r = 0; r < nresp; ++r) {
        expectNear(rig.calc.CrossSpectra[i][r]->ComplexBuffer[k], gxy[i * nresp + r][k],
                   "Gxy " + std::to_string(i) + std::to_string(r) + line);
      }
    }
    for (int r = 0; r < nresp; ++r) {
      expectNear(rig.calc.RespSpectra[r]->ComplexBuffer[k], gyy[r][k], "Gyy " + std::to_string(r) + line);
    }
  }
}

TEST(Averaging, ExponentialAveragingWeighsTheNewBlockByTheSlope) {
  const int n = 32;
  for (float w : {1.0f, 0.5f, 0.1f}) {
    Generator gen(51);
    FRFRig rig(1, 1, n);
    FRFOptions().AverageMode = kExpAverage;
    FRFOptions().ExpWeight = w;
    std::vector<CxD> gxx(n), gxy(n);
    for (int b = 0; b < 3; ++b) {
      rig.Feed({gen.Noise(2 * n, 1.0f)}, {gen.Noise(2 * n, 1.0f)});
      const TComplex* sx = rig.calc.FFTItems[0]->ComplexBuffer;
      const TComplex* sy = rig.calc.FFTItems[1]->ComplexBuffer;
      for (int k = 0; k < n; ++k) {
        const CxD x(sx[k].re, sx[k].im), y(sy[k].re, sy[k].im);
        // The reference recursion starts from zero: G = (1 - w) G + w times the block's product,
        // per line.
        gxx[k] = (1.0 - w) * gxx[k] + double(w) * std::norm(x);
        gxy[k] = (1.0 - w) * gxy[k] + double(w) * std::conj(y) * x;
      }
    }
    // With weight 1 ("100") the held values are the last block's products.
    for (int k = 0; k < n; ++k) {
      const TComplex hx = rig.calc.ExcSpectra[0][0]->ComplexBuffer[k];
      const TComplex hxy = rig.calc.CrossSpectra[0][0]->ComplexBuffer[k];
      const double scale = 1e-5 * (1 + std::abs(gxx[k]));
      EXPECT_NEAR(hx.re, gxx[k].real(), scale) << w << " " << k;
      // The excitation auto spectrum must stay exactly real.
      EXPECT_EQ(hx.im, 0.0f);
      EXPECT_NEAR(hxy.re, gxy[k].real(), 1e-5 * (1 + std::abs(gxy[k]))) << w << " " << k;
      EXPECT_NEAR(hxy.im, gxy[k].imag(), 1e-5 * (1 + std::abs(gxy[k]))) << w << " " << k;
    }
  }
}

TEST(Averaging, PeakHoldKeepsPerLineTheBlockOfLargestExcitationPower) {
  const int n = 32, k1 = 3, k2 = 9;
  FRFRig rig(1, 1, n);
  FRFOptions().AverageMode = kPeakHold;
  auto tones = [&](float a1, float a2) {
    Block b(2 * n);
    for (int t = 0; t < 2 * n; ++t) {
      b[t] =
          a1 * std::cos(2 * M_PI * k1 * t / (2 * n)) + a2 * std::cos(2 * M_PI * k2 * t / (2 * n));
    }
    return b;
  };
  // Line k1 peaks in block 1, line k2 in block 2; the responses mark each block.
  const float amps[3][2] = {{1, 1}, {3, 2}, {2, 4}};
  for (int b = 0; b < 3; ++b)
    rig.Feed({tones(amps[b][0], amps[b][1])}, {tones(10.0f * (b + 1), 10.0f * (b + 1))});
  const TComplex* gxx = rig.calc.ExcSpectra[0][0]->ComplexBuffer;
  const TComplex* gxy = rig.calc.CrossSpectra[0][0]->ComplexBuffer;
  const TComplex* gyy = rig.calc.RespSpectra[0]->ComplexBuffer;
  // Line k1 keeps block 1 (amplitude 3 among 1, 3, 2) and line k2 keeps block 2 (4 among 1, 2, 4).
  // Their responses 20 and 30 are kept with them, although block 2's response of 30 is larger at
  // k1, so selection follows excitation power only.
  EXPECT_NEAR(gxx[k1].re, std::pow(3.0 * n, 2), 1e-2 * n * n);
  EXPECT_NEAR(gxx[k2].re, std::pow(4.0 * n, 2), 1e-2 * n * n);
  EXPECT_NEAR(gyy[k1].re, std::pow(20.0 * n, 2), 1e-2 * n * n);  // block 1's response
  EXPECT_NEAR(gyy[k2].re, std::pow(30.0 * n, 2), 1e-2 * n * n);  // block 2's response
  EXPECT_NEAR(gxy[k1].re, 3.0 * 20.0 * n * n, 1e-2 * n * n);
  EXPECT_NEAR(gxy[k2].re, 4.0 * 30.0 * n * n, 1e-2 * n * n);
}

TEST(Averaging, RejectLastReturnsToZeroOnceAndStopCountSignalsOnce) {
  const int n = 32;
  Generator gen(61);
  FRFRig rig(1, 2, n);
  rig.calc.SetTrigType(kTriggered);
  rig.Feed({gen.Noise(2 * n, 1)}, {gen.Noise(2 * n, 1), gen.Noise(2 * n, 1)});
  ASSERT_EQ(rig.calc.AvgCount, 1);
  EXPECT_FALSE(rig.calc.StopReached);  // stop count 0 never stops
  EXPECT_TRUE(rig.calc.HitNotice);
  EXPECT_TRUE(rig.calc.GetCanReject());
  // Rejecting the only block brings the held spectra back to about zero and the count to 0; a
  // second reject is refused.
  EXPECT_TRUE(rig.calc.RejectLast());
  EXPECT_EQ(rig.calc.AvgCount, 0);
  auto maxHeld = [&] {
    float m = 0;
    for (auto* item : {rig.calc.ExcSpectra[0][0].get(),
                       static_cast<TAveragedItem*>(rig.calc.RespSpectra[1].get()),
                       static_cast<TAveragedItem*>(rig.calc.CrossSpectra[0][1].get())}) {
      for (int k = 0; k < n; ++k)
        m = std::max({m, std::abs(item->ComplexBuffer[k].re), std::abs(item->ComplexBuffer[k].im)});
    }
    return m;
  };
  EXPECT_LT(maxHeld(), 1e-3f);
  EXPECT_FALSE(rig.calc.GetCanReject());
  EXPECT_FALSE(rig.calc.RejectLast());
  EXPECT_EQ(rig.calc.AvgCount, 0);

  int stops = 0;
  rig.calc.OnStopAverages = [&] { ++stops; };
  rig.calc.StopAfter = 5;
  // Seven blocks with a stop count of 5. StopReached must be set exactly when the count reaches 5,
  // the count must stay there for the last two blocks, and OnStopAverages must fire once.
  for (int b = 0; b < 7; ++b) {
    rig.Feed({gen.Noise(2 * n, 1)}, {gen.Noise(2 * n, 1), gen.Noise(2 * n, 1)});
    EXPECT_EQ(rig.calc.StopReached != 0, rig.calc.AvgCount == 5) << b;
  }
  EXPECT_EQ(stops, 1);
}

TEST(Averaging, SeveralPendingBlocksAreAllTakenInOneCall) {
  const int n = 16;
  Generator gen(62);
  FRFRig rig(1, 1, n);
  int newBlocks = 0;
  rig.calc.OnNewBlock = [&](TAveFRFCalc&) { ++newBlocks; };
  // Four blocks are queued per channel before a single Calculate.
  for (int b = 0; b < 4; ++b) {
    rig.exc[0].connection->blocks.push_back(gen.Noise(2 * n, 1));
    rig.resp[0].connection->blocks.push_back(gen.Noise(2 * n, 1));
  }
  rig.calc.Calculate();
  EXPECT_EQ(rig.calc.AvgCount, 4);
  EXPECT_EQ(newBlocks, 4);
  // Reset(false) clears the count and held spectra. The fake connection must record one restart
  // from zero and a pump of 2n samples.
  rig.calc.Reset(false);
  EXPECT_EQ(rig.calc.AvgCount, 0);
  EXPECT_EQ(rig.exc[0].connection->startsFromZero, 1);
  EXPECT_EQ(rig.exc[0].connection->pumpCount, 2 * n);
  EXPECT_EQ(rig.calc.ExcSpectra[0][0]->ComplexBuffer[3], (TComplex{}));
}

TEST(Overload, BlockWithinOnePercentOfTheRangeFlagsTheChannel) {
  struct Case {
    float peak;
    bool overload;
  };
  // Peaks of 9.85 and -9.9 must flag and 9.75 must not, so the check uses the magnitude. Only the
  // response block carries the peak.
  for (const Case c : {Case{9.85f, true}, Case{9.75f, false}, Case{-9.9f, true}}) {
    const int n = 16;
    FRFRig rig(1, 1, n);
    int calls = 0;
    rig.calc.OnOverload = [&] { ++calls; };
    Block quiet(2 * n, 0.5f), loud(2 * n, 0.0f);
    loud[5] = c.peak;
    rig.Feed({quiet}, {loud});
    EXPECT_EQ(rig.calc.RespEntries[0]->Overload != 0, c.overload) << c.peak;
    EXPECT_EQ(rig.calc.ExcEntries[0]->Overload, 0);
    EXPECT_EQ(rig.calc.Overloaded != 0, c.overload);
    EXPECT_EQ(calls, c.overload ? 1 : 0);
  }
}

TEST(TriggerType, SwitchingSetsBlockModeOverlapAndWindowsPerChannelRole) {
  FRFRig rig(1, 2, 16);
  int changes = 0;
  rig.calc.OnTrigTypeChange = [&](TAveFRFCalc&) { ++changes; };
  rig.calc.SetWindow(kHanning);
  rig.calc.SetOverlap(50);
  // Triggered mode sets block mode to triggered and response overlap to 0. The excitation
  // (FFTItems[0]) gets a rectangular window with parameter 10, and the responses get
  // exponential-down windows.
  rig.calc.SetTrigType(kTriggered);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(rig.exc[0].connection->mode, host::kBlockModeTriggered);
  EXPECT_EQ(rig.resp[1].connection->overlap, 0);
  EXPECT_EQ(rig.calc.FFTItems[0]->WindowType, kRectangular);
  EXPECT_EQ(rig.calc.FFTItems[0]->WindowParam, 10);
  EXPECT_EQ(rig.calc.FFTItems[2]->WindowType, kExponentDown);
  rig.calc.SetOverlap(75);  // ignored while triggered
  EXPECT_EQ(rig.calc.Overlap, 50);
  // EWindowLength sets the excitation's window parameter, and RespDecay sets that of every
  // response.
  rig.calc.SetEWindowLength(20);
  rig.calc.SetRespDecay(5);
  EXPECT_EQ(rig.calc.FFTItems[0]->WindowParam, 20);
  EXPECT_EQ(rig.calc.FFTItems[1]->WindowParam, 5);
  EXPECT_EQ(rig.calc.FFTItems[2]->WindowParam, 5);
  // Setting the same trigger type again still notifies.
  rig.calc.SetTrigType(kTriggered);
  EXPECT_EQ(changes, 2);
  // Free run restores the stored overlap of 50 and the chosen Hanning window with parameter 0 on
  // every item.
  rig.calc.SetTrigType(kFreeRun);
  EXPECT_EQ(rig.exc[0].connection->mode, host::kBlockModeFreeRun);
  EXPECT_EQ(rig.resp[0].connection->overlap, 50);
  for (auto* item : rig.calc.FFTItems) {
    EXPECT_EQ(item->WindowType, kHanning);
    EXPECT_EQ(item->WindowParam, 0);
  }
  rig.calc.SetEWindowLength(30);  // ignored in free run
  EXPECT_EQ(rig.calc.EWindowLength, 20);
}

TEST(Connections, MissingChannelLosesItsReferenceOnReconnection) {
  FRFRig rig(1, 1, 16);
  ASSERT_TRUE(rig.calc.Connected);
  // Channels were pushed excitation first, so this removes the response's channel.
  rig.data->channels.pop_back();
  rig.calc.ReconnectChannels();
  EXPECT_NE(rig.calc.ExcEntries[0]->Channel, nullptr);
  EXPECT_EQ(rig.calc.RespEntries[0]->Channel, nullptr);
  rig.calc.DropConnections();
  EXPECT_FALSE(rig.calc.Connected);
  EXPECT_EQ(rig.calc.ExcEntries[0]->Channel, nullptr);
  EXPECT_TRUE(rig.calc.ExcSpectra.empty());
  rig.calc.Calculate();  // nothing while disconnected
  EXPECT_EQ(rig.calc.AvgCount, 0);
  // The entry whose channel is gone is skipped: no report (the measurement pages refuse to
  // measure with it), an FFT item for the excitation only, nothing that reads the lost channel.
  const std::string report = testing::ReportOf([&] { rig.calc.EstablishConnections(rig.data); });
  EXPECT_EQ(report, "");
  EXPECT_TRUE(rig.calc.Connected);
  ASSERT_EQ(rig.calc.FFTItems.size(), 1u);
  EXPECT_EQ(rig.calc.ExcEntries[0]->FFT, rig.calc.FFTItems[0]);
  EXPECT_EQ(rig.calc.RespEntries[0]->FFT, nullptr);
  EXPECT_EQ(rig.calc.RespEntries[0]->Connection, nullptr);
  rig.calc.SetLines(16);
  EXPECT_EQ(testing::ReportOf([&] { rig.calc.Calculate(); }), "");
}

TEST(Estimators, H2WithMoreExcitationsThanResponsesIsReported) {
  FRFRig rig(2, 1, 8, kH2);
  Generator gen(71);
  rig.Feed({gen.Noise(16, 1), gen.Noise(16, 1)}, {gen.Noise(16, 1)});
  // The failure is reported with its module name rather than escaping Calculate, and the item
  // stays invalid.
  const std::string report = testing::ReportOf([&] { rig.calc.FRFs[0][0]->Calculate(); });
  EXPECT_NE(report.find("H2 needs as many excitations as responses"), std::string::npos);
  EXPECT_NE(report.find("in module \"TAveFRFCalc.CalculateH\""), std::string::npos);
  EXPECT_FALSE(rig.calc.FRFs[0][0]->Valid);
}

TEST(Estimators, FrfBeforeTheLineCountIsSetIsReportedNotComputed) {
  FRFRig rig(1, 1, 8);
  TAveFRFCalc& calc = rig.calc;
  calc.EstablishConnections(rig.data);  // buffers are sized only by the next SetLines
  ASSERT_TRUE(calc.Connected);
  // Setting LineCount directly skips SetLines, so the buffers do not hold 16 lines.
  calc.LineCount = 16;
  const std::string report = testing::ReportOf([&] { calc.FRFs[0][0]->Calculate(); });
  EXPECT_NE(report.find("do not hold 16 lines"), std::string::npos);
}

// The little-endian bytes of v, the form the record uses for integers.
std::vector<std::uint8_t> Int32(std::int32_t v) {
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

TEST(Settings, RecordHasTheStoredByteLayoutAndReadsBack) {
  FRFRig rig(1, 2, 16);
  rig.calc.SetUsed(true);
  rig.calc.Overlap = 50;
  rig.calc.TrigType = kTriggered;
  rig.calc.Window = kFlatTop;
  rig.calc.LineCount = 3200;
  rig.calc.RespDecay = 7;
  rig.calc.EWindowLength = 20;
  ASSERT_TRUE(rig.calc.RespEntries[1]->SetModePoint("12Y-"));
  common::MemoryStream stream;
  rig.calc.WriteSettings(stream);

  std::vector<std::uint8_t> want;
  auto put = [&](const std::vector<std::uint8_t>& b) {
    want.insert(want.end(), b.begin(), b.end());
  };
  // The expected record: the header fields (one of them the single window byte), then the
  // excitation count and its entries, then the response count and its entries. Each entry is the
  // key bytes, a 1, the point, and the direction and sign characters.
  put(Int32(1));
  put(Int32(1));
  put(Int32(50));
  put(Int32(1));
  put({3});
  put(Int32(3200));
  put(Int32(7));
  put(Int32(20));
  auto entry = [&](const FakeSignal& s, std::int32_t point, char dir, char sign) {
    const auto key = s.channel->Key();
    put(std::vector<std::uint8_t>(key.bytes.begin(), key.bytes.end()));
    put(Int32(1));
    put(Int32(point));
    put({std::uint8_t(dir), std::uint8_t(sign)});
  };
  put(Int32(1));
  entry(rig.exc[0], 1, 'X', '+');
  put(Int32(2));
  entry(rig.resp[0], 1, 'X', '+');
  entry(rig.resp[1], 12, 'Y', '-');
  EXPECT_EQ(stream.Data(), want);
  // The header is 7 * 4 + 1 + 4 = 33 bytes, then three entries of 32 bytes, plus 4 bytes for the
  // response count.
  EXPECT_EQ(stream.Data().size(), 33u + 3 * 32 + 4);

  // Read into a fresh calculator; the channel of the first response is gone.
  auto data = std::make_shared<FakeData>();
  // The fresh data lacks the first response's channel, so that entry is dropped on reading and the
  // second response becomes entry 0.
  data->channels = {rig.exc[0].channel, rig.resp[1].channel};
  TAveFRFCalc other;
  stream.Seek(0);
  other.ReadSettings(stream, data);
  EXPECT_TRUE(other.Used);
  EXPECT_EQ(other.Overlap, 50);
  EXPECT_EQ(other.TrigType, kTriggered);
  EXPECT_EQ(other.Window, kFlatTop);
  EXPECT_EQ(other.LineCount, 3200);
  EXPECT_EQ(other.RespDecay, 7);
  EXPECT_EQ(other.EWindowLength, 20);
  ASSERT_EQ(other.ExcCount(), 1);
  ASSERT_EQ(other.RespCount(), 1);
  EXPECT_EQ(other.RespEntries[0]->GetModePoint(), "12Y-");
  EXPECT_EQ(other.RespEntries[0]->Channel, rig.resp[1].channel);
  EXPECT_EQ(other.ExcEntries[0]->Key, rig.exc[0].channel->Key());
}

TEST(Settings, TruncatedOrMalformedRecordIsRefusedAndKeepsTheCurrentSettings) {
  FRFRig rig(1, 1, 16);
  common::MemoryStream full;
  rig.calc.WriteSettings(full);
  const auto bytes = full.Data();
  // Cuts at 0, 10, 33 and one byte short of the end must each throw, and a failed read must leave
  // the prior overlap and entries untouched.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, std::size_t{33}, bytes.size() - 1}) {
    TAveFRFCalc other;
    other.ExcEntries.push_back(std::make_unique<TChListEntry>());
    other.Overlap = 25;
    common::MemoryStream truncated(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_THROW(other.ReadSettings(truncated, rig.data), common::StreamError) << cut;
    EXPECT_EQ(other.Overlap, 25) << cut;
    EXPECT_EQ(other.ExcCount(), 1) << cut;
  }
  auto bad = bytes;
  bad[29] = 0xFF;  // nexc low byte: a count far beyond the record
  bad[30] = 0xFF;
  common::MemoryStream malformed(bad);
  TAveFRFCalc other;
  // The error message must name the bad count.
  try {
    other.ReadSettings(malformed, rig.data);
    ADD_FAILURE() << "no error";
  } catch (const common::StreamError& e) {
    EXPECT_NE(std::string(e.what()).find("invalid channel count"), std::string::npos);
  }
}

}  // namespace
}  // namespace engine

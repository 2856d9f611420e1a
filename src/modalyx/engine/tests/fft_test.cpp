/*
 * Checks the engine's real FFT plans against a double-precision DFT for every algorithm, size and
 * vector width. It also covers the algorithm-selection rule, the refusal of requests that cannot
 * be served, edge-case spectra, the window functions and the shared factor-table cache. Transform
 * builds a TFFT on a forced algorithm and transforms a copy of the block in place. The two guards
 * narrow the vector width or the SSE level for one scope and restore the previous setting when
 * destroyed, so later tests run on the detected hardware. Packed results hold DC in element 0, the
 * real Nyquist value in element 1, and line k at 2k and 2k+1.
 */
#include "modalyx/engine/fft.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "modalyx/engine/windows.hpp"

namespace engine {
namespace {

using CxD = std::complex<double>;

// Lines 0 .. n of the real transform of 2n samples, in double precision.
std::vector<CxD> ReferenceRealDft(const std::vector<float>& s) {
  // len samples give n = len / 2 lines plus the Nyquist line; w holds the len-th roots of unity.
  const std::size_t len = s.size();
  const std::size_t n = len / 2;
  std::vector<CxD> w(len);
  for (std::size_t t = 0; t < len; ++t) w[t] = std::polar(1.0, -2 * M_PI * t / len);
  std::vector<CxD> out(n + 1);
  for (std::size_t k = 0; k <= n; ++k) {
    CxD sum = 0;
    // idx walks k * t modulo len by repeated addition, so w never has to be indexed with a large
    // product.
    std::size_t idx = 0;
    for (std::size_t t = 0; t < len; ++t) {
      sum += static_cast<double>(s[t]) * w[idx];
      idx += k;
      if (idx >= len) idx -= len;
    }
    out[k] = sum;
  }
  return out;
}

// Error of a packed result against the reference, relative to the reference norm.
double RelativeError(const std::vector<float>& packed, const std::vector<CxD>& ref) {
  const std::size_t n = packed.size() / 2;
  double err = 0, norm = 0;
  auto add = [&](double got, double want) {
    err += (got - want) * (got - want);
    norm += want * want;
  };
  // DC and Nyquist are real for real input, so the packed form keeps only their real parts, in
  // elements 0 and 1.
  add(packed[0], ref[0].real());
  add(packed[1], ref[n].real());
  for (std::size_t k = 1; k < n; ++k) {
    add(packed[2 * k], ref[k].real());
    add(packed[2 * k + 1], ref[k].imag());
  }
  // The root of the summed squared errors over the summed squared reference values.
  return std::sqrt(err / norm);
}

std::vector<float> RandomBlock(std::size_t len, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> s(len);
  for (auto& v : s) v = dist(gen);
  return s;
}

// Restores the vector-width limit at the end of a test.
struct IsaLimitGuard {
  SimdIsa saved;
  // LimitSimdIsa returns the limit it replaces, which the destructor puts back.
  explicit IsaLimitGuard(SimdIsa limit) : saved(LimitSimdIsa(limit)) {}
  ~IsaLimitGuard() { LimitSimdIsa(saved); }
};

struct SseLevelGuard {
  int saved;
  // OverrideSseLevel returns the level it replaces, which the destructor puts back.
  explicit SseLevelGuard(int level) : saved(OverrideSseLevel(level)) {}
  ~SseLevelGuard() { OverrideSseLevel(saved); }
};

std::vector<float> Transform(std::vector<float> s, std::uint8_t algorithm) {
  TFFT plan;
  // Length is the sample count, 2n. InitWith forces the algorithm instead of choosing one.
  plan.Length = static_cast<std::int32_t>(s.size());
  plan.InitWith(algorithm);
  EXPECT_EQ(plan.Algorithm, algorithm);
  plan.Calculate(s.data());
  return s;
}

std::vector<std::int32_t> AccuracySizes() {
  std::vector<std::int32_t> sizes;
  // Sizes in lines: every size up to 64, the powers of two up to 8192, and sizes next to powers of
  // two, which no power-of-two kernel serves.
  for (std::int32_t n = 1; n <= 64; ++n) sizes.push_back(n);
  for (std::int32_t n = 128; n <= 8192; n *= 2) sizes.push_back(n);
  for (std::int32_t n : {100, 127, 129, 255, 1000, 1025, 3000, 4097}) sizes.push_back(n);
  return sizes;
}

TEST(FFTAccuracy, EveryAlgorithmMatchesDoublePrecisionDftOnEverySizeItServes) {
  const std::vector<SimdIsa> isas = [] {
    std::vector<SimdIsa> v{SimdIsa::kSse2};
    if (DetectedSimdIsa() >= SimdIsa::kAvx2) v.push_back(SimdIsa::kAvx2);
    if (DetectedSimdIsa() >= SimdIsa::kAvx512) v.push_back(SimdIsa::kAvx512);
    return v;
  }();
  for (std::int32_t n : AccuracySizes()) {
    const auto input = RandomBlock(2 * n, 1000u + n);
    const auto ref = ReferenceRealDft(input);
    // The bound grows with the logarithm of the sample count: for n = 1024 it is 2e-7 * (4 + 11) =
    // 3e-6.
    const double bound = 2e-7 * (4 + std::log2(2.0 * n));
    for (std::uint8_t alg : {kDirectDft, kRadix2, kRadix4, kSimd}) {
      if (!TFFT::Supports(alg, n)) continue;
      // Every vector width, and the plain scalar code for all but the SIMD kernel.
      for (int v = alg == kSimd ? 0 : -1; v < static_cast<int>(isas.size()); ++v) {
        // Both guards are destroyed at the end of each pass, so every variant starts from the
        // restored settings.
        SseLevelGuard level(v < 0 ? 0 : 2);
        IsaLimitGuard limit(v < 0 ? SimdIsa::kSse2 : isas[v]);
        const double err = RelativeError(Transform(input, alg), ref);
        EXPECT_LT(err, bound) << "n=" << n << " algorithm=" << int(alg) << " variant=" << v;
      }
    }
  }
}

// The vector transform's pass plan follows the register count of the width the plan is made
// on (a radix-16 head pass with AVX-512's 32 registers); the plan keeps it, so any kernel
// width must give the same transform with it.
TEST(FFTAccuracy, APlanMadeOnOneVectorWidthTransformsCorrectlyOnEveryOther) {
  std::vector<SimdIsa> isas{SimdIsa::kSse2};
  if (DetectedSimdIsa() >= SimdIsa::kAvx2) isas.push_back(SimdIsa::kAvx2);
  if (DetectedSimdIsa() >= SimdIsa::kAvx512) isas.push_back(SimdIsa::kAvx512);
  for (std::int32_t n : {32, 256, 512, 2048, 8192}) {
    const auto input = RandomBlock(2 * n, 77u + n);
    const auto ref = ReferenceRealDft(input);
    const double bound = 2e-7 * (4 + std::log2(2.0 * n));
    for (SimdIsa madeOn : isas) {
      TFFT plan;
      plan.Length = 2 * n;
      {
        // The plan is made under one width limit, and that limit is lifted before the runs on the
        // other widths.
        IsaLimitGuard limit(madeOn);
        plan.Init();
      }
      for (SimdIsa runOn : isas) {
        IsaLimitGuard limit(runOn);
        auto out = input;
        plan.Calculate(out.data());
        EXPECT_LT(RelativeError(out, ref), bound)
            << "n=" << n << " made on " << int(madeOn) << " run on " << int(runOn);
      }
    }
  }
}

// ChooseAlgorithm takes the line count and an SSE level. Powers of 4 from 4 upward use radix 4,
// and 2 uses radix 2. Other powers of two use the SIMD kernel at level 2 and radix 2 at levels 1
// and 0. Sizes that are not powers of two, and 1, use the direct DFT.
TEST(FFTSelection, MeasurementSizesFollowTheSelectionRule) {
  struct Case {
    std::int32_t n;
    std::uint8_t withSse2, withoutSse2;
  };
  const Case cases[] = {
      {1, kDirectDft, kDirectDft}, {2, kRadix2, kRadix2},   {3, kDirectDft, kDirectDft},
      {4, kRadix4, kRadix4},       {8, kSimd, kRadix2},     {100, kDirectDft, kDirectDft},
      {128, kSimd, kRadix2},       {256, kRadix4, kRadix4}, {512, kSimd, kRadix2},
      {1024, kRadix4, kRadix4},    {2048, kSimd, kRadix2},  {4096, kRadix4, kRadix4},
      {8192, kSimd, kRadix2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TFFT::ChooseAlgorithm(c.n, 2), c.withSse2) << c.n;
    EXPECT_EQ(TFFT::ChooseAlgorithm(c.n, 1), c.withoutSse2) << c.n;
    EXPECT_EQ(TFFT::ChooseAlgorithm(c.n, 0), c.withoutSse2) << c.n;
  }
  // Init selects with the running machine's SSE level, so the plan cases below assume SSE2 is
  // present.
  ASSERT_TRUE(TFFT::HasSSE2());
  struct PlanCase {
    std::int32_t n;
    std::uint8_t algorithm;
    std::int32_t stages;
  };
  for (const auto& c : {PlanCase{1, kDirectDft, 0}, PlanCase{2, kRadix2, 1},
                        PlanCase{256, kRadix4, 4}, PlanCase{2048, kSimd, 5}}) {
    TFFT plan;
    // A fresh plan holds 4 samples.
    EXPECT_EQ(plan.Length, 4);
    plan.Length = 2 * c.n;
    plan.Init();
    // Points is half of Length. For radix 4 on 256 lines the stage count is log4(256) = 4.
    EXPECT_EQ(plan.Points, c.n);
    EXPECT_EQ(plan.Algorithm, c.algorithm);
    EXPECT_EQ(plan.Stages, c.stages);
  }
  // At level 1, Init on 512 lines falls back to radix 2, as in the table above.
  SseLevelGuard noSse2(1);
  TFFT plan;
  plan.Length = 2 * 512;
  plan.Init();
  EXPECT_EQ(plan.Algorithm, kRadix2);
}

TEST(FFTAccuracy, ForcingAnAlgorithmOnASizeItCannotServeIsRefused) {
  TFFT plan;
  // 12 lines is not a power of two, 32 is not a power of 4, and the SIMD kernel is refused on 64
  // lines.
  plan.Length = 2 * 12;
  EXPECT_THROW(plan.InitWith(kRadix2), std::invalid_argument);
  plan.Length = 2 * 32;
  EXPECT_THROW(plan.InitWith(kRadix4), std::invalid_argument);
  plan.Length = 2 * 64;
  EXPECT_THROW(plan.InitWith(kSimd), std::invalid_argument);
  plan.Length = 2 * 64;
  // The value 4 is refused as an algorithm code.
  EXPECT_THROW(plan.InitWith(4), std::invalid_argument);
  // Sample counts of zero, one, an odd number or a negative number are all refused.
  for (std::int32_t bad : {0, 1, 7, -2}) {
    std::vector<float> b(8);
    EXPECT_THROW(CalculateRealFFT(b.data(), bad), std::invalid_argument) << bad;
  }
}

TEST(FFTEdgeCases, TwoSamplesGiveSumAndDifference) {
  float b[2] = {3.0f, 1.25f};
  // DC = 3 + 1.25 = 4.25, and Nyquist = 3 - 1.25 = 1.75.
  CalculateRealFFT(b, 2);
  EXPECT_FLOAT_EQ(b[0], 4.25f);
  EXPECT_FLOAT_EQ(b[1], 1.75f);
}

TEST(FFTEdgeCases, ImpulseGivesFlatSpectrumOnEveryAlgorithm) {
  for (std::int32_t n : {1, 2, 4, 5, 8, 128, 256, 2048}) {
    for (std::uint8_t alg : {kDirectDft, kRadix2, kRadix4, kSimd}) {
      if (!TFFT::Supports(alg, n)) continue;
      std::vector<float> s(2 * n, 0.0f);
      // An impulse at t = 0 gives every line, Nyquist included, a value of 1 with no imaginary
      // part.
      s[0] = 1.0f;
      const auto out = Transform(s, alg);
      EXPECT_FLOAT_EQ(out[0], 1.0f);
      EXPECT_FLOAT_EQ(out[1], 1.0f);
      for (std::int32_t k = 1; k < n; ++k) {
        EXPECT_NEAR(out[2 * k], 1.0f, 1e-6) << n << " " << k;
        EXPECT_NEAR(out[2 * k + 1], 0.0f, 1e-6) << n << " " << k;
      }
    }
  }
}

TEST(FFTEdgeCases, CosineOfWholeCyclesFallsOnOneLine) {
  const std::int32_t n = 1024;
  const int k0 = 37;
  const float a = 2.5f;
  for (std::int32_t nn : {n, 2048}) {
    std::vector<float> s(2 * nn);
    // k0 whole cycles over 2nn samples put a * nn on line k0, which is 2560 for nn = 1024, and
    // leave the other lines and DC near zero.
    for (std::int32_t t = 0; t < 2 * nn; ++t) s[t] = a * std::cos(2 * M_PI * k0 * t / (2 * nn));
    CalculateRealFFT(s.data(), 2 * nn);
    EXPECT_NEAR(s[2 * k0], a * nn, 1e-3 * nn);
    EXPECT_NEAR(s[2 * k0 + 1], 0.0, 1e-3 * nn);
    double other = 0;
    for (std::int32_t k = 1; k < nn; ++k) {
      if (k != k0) other = std::max(other, std::hypot(double(s[2 * k]), double(s[2 * k + 1])));
    }
    EXPECT_LT(other, 1e-4 * nn);
    EXPECT_NEAR(s[0], 0.0, 1e-3);
  }
}

TEST(Windows, ValuesAtChosenSamples) {
  struct Case {
    int type;
    std::int32_t n, p, i;
    double value;
  };
  // Rectangular with p = 3 keeps samples 0 to 2 and zeros sample 3, while p = -1 keeps all of
  // them. Hanning reaches 1 at sample n/2 and 0.5 at n/4. The exponential window with p = 10 falls
  // as 0.1^(i/n), so sample 500 of 1000 gets sqrt(0.1).
  const Case cases[] = {
      {kRectangular, 8, 3, 2, 1.0},
      {kRectangular, 8, 3, 3, 0.0},
      {kRectangular, 8, -1, 7, 1.0},
      {kHanning, 8, 0, 0, 0.0},
      {kHanning, 8, 0, 4, 1.0},
      {kHanning, 8, 0, 2, 0.5},
      {kHamming, 8, 0, 0, 0.08},
      {kHamming, 8, 0, 4, 1.0},
      {kFlatTop, 8, 0, 4, 0.2810639 + 0.5208972 + 0.1980399},
      {kFlatTop, 8, 0, 0, 0.2810639 - 0.5208972 + 0.1980399},
      {kTriangle, 8, 0, 0, 0.0},
      {kTriangle, 8, 0, 2, 0.5},
      {kTriangle, 8, 0, 4, 1.0},
      {kBlackman, 8, 0, 0, 0.0},
      {kBlackman, 8, 0, 4, 1.0},
      {kExponentDown, 1000, 10, 0, 1.0},
      {kExponentDown, 1000, 10, 500, std::sqrt(0.1)},
      {kExponentDown, 1000, 10, 999, std::pow(0.1, 0.999)},
  };
  for (const auto& c : cases) {
    std::vector<float> ones(c.n, 1.0f);
    ApplyWindow(ones.data(), c.n, c.type, c.p);
    EXPECT_NEAR(ones[c.i], c.value, 1e-6) << "type " << c.type << " i " << c.i;
  }
}

TEST(Windows, FourWideAndScalarPathsGiveTheSameProducts) {
  // 1000 and some random lengths: whole vectors and every kind of rest.
  std::vector<std::int32_t> lengths{1000};
  std::mt19937 gen(11);
  for (int i = 0; i < 6; ++i) lengths.push_back(std::uniform_int_distribution<int>(1, 5000)(gen));
  for (int type = 0; type < kWindowTypeCount; ++type) {
    for (std::int32_t length : lengths) {
      const auto block = RandomBlock(length, 7u + type);
      auto wide = block;
      auto narrow = block;
      ApplyWindow(wide.data(), length, type, 37);
      {
        // SSE level 0 forces the scalar path, whose products must match the vector path bit for
        // bit.
        SseLevelGuard none(0);
        ApplyWindow(narrow.data(), length, type, 37);
      }
      EXPECT_EQ(wide, narrow) << "type " << type << ", " << length << " samples";
    }
    const auto block = RandomBlock(1000, 7u + type);
    auto odd = block;
    // Windowing 999 of 1000 samples must leave element 999 untouched.
    ApplyWindow(odd.data(), 999, type, 37);
    EXPECT_EQ(odd[999], block[999]);
  }
}

TEST(Windows, RectangularWithoutParameterLeavesTheBlockAloneAndBadRequestsAreRefused) {
  const auto block = RandomBlock(64, 3);
  auto copy = block;
  ApplyWindow(copy.data(), 64, kRectangular, 0);
  EXPECT_EQ(copy, block);
  // Types 7 and -1 are refused. ApplyWindow itself refuses the exponential window with parameter
  // 0, and the block is still unchanged after the refusals.
  EXPECT_THROW(ApplyWindow(copy.data(), 64, 7, 0), std::invalid_argument);
  EXPECT_THROW(ApplyWindow(copy.data(), 64, -1, 0), std::invalid_argument);
  EXPECT_THROW(ApplyWindow(copy.data(), 64, kExponentDown, 0), std::invalid_argument);
  EXPECT_EQ(copy, block);
}

TEST(FactorCache, SameRequestReturnsTheSameTableAlsoAcrossThreads) {
  auto& cache = TFactorList::Instance();
  // Find returns a reference to a shared table keyed by kind, length and parameter, so repeating a
  // request gives the same address.
  const TFactors& a = cache.Find(kWindowKindBase + kHanning, 4000, 0);
  const TFactors& b = cache.Find(kWindowKindBase + kHanning, 4000, 0);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.Values) % 16, 0u);
  EXPECT_NE(&cache.Find(kWindowKindBase + kHanning, 4001, 0), &a);

  // Eight threads ask at once for a key not requested before. They must all get one table, and
  // exactly one entry is added to the cache.
  const std::size_t before = cache.CountForTesting();
  std::vector<const TFactors*> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] { seen[t] = &cache.Find(kTwiddleKind, 2 * 777, 777); });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::set<const TFactors*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(cache.CountForTesting(), before + 1);
  // A bit-reversal table for 12, which is not a power of two, is refused.
  EXPECT_THROW(cache.Find(kBitReverseKind, 12, 1), std::invalid_argument);
}

TEST(FactorCache, ReorderingTablesArePermutationsOfReversedDigits) {
  const auto* bits = TFactorList::Instance().Find(kBitReverseKind, 8, 1).Integers();
  // Indices are reversed in 3 bits, so 1 (001) maps to 4 (100). The 16-entry table reverses base-4
  // digits, so 1 maps to 4 and 2 maps to 8.
  EXPECT_EQ(std::vector<int>(bits, bits + 8), (std::vector<int>{0, 4, 2, 6, 1, 5, 3, 7}));
  const auto* digits = TFactorList::Instance().Find(kDigitReverseKind, 16, 1).Integers();
  EXPECT_EQ(std::vector<int>(digits, digits + 16),
            (std::vector<int>{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
}

}  // namespace
}  // namespace engine

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <utility>

#include "modalyx/engine/simd_kernels.hpp"

namespace engine::simd {
namespace {
// clang-format off
#include "modalyx/engine/simd_vectors.hpp"
#include "modalyx/engine/simd_stockham_impl.hpp"
#include "modalyx/engine/simd_inplace_impl.hpp"
#include "modalyx/engine/simd_averaging_impl.hpp"
// clang-format on

constexpr long double kPi = 3.141592653589793238462643383279502884L;

}  // namespace

bool StockhamStartsWithRadix4(std::int32_t n) { return n >= 8; }

namespace {

// Calls pass(radix, len) for every pass after the radix-2 one, in order.
template <class F>
void ForEachStockhamPass(std::int32_t n, F pass) {
  std::int32_t len = n / 2;
  if (StockhamStartsWithRadix4(n)) {
    pass(4, len);
    len /= 4;
  }
  for (; len >= 16; len /= 16) pass(16, len);
  if (len == 4) pass(4, len);
}

}  // namespace

std::int32_t StockhamTwiddleSize(std::int32_t n) {
  std::int32_t size = 0;
  ForEachStockhamPass(n, [&](int radix, std::int32_t len) {
    if (len > radix) size += 2 * (radix - 1) * (len / radix);
  });
  return size;
}

void FillStockhamTwiddles(float* table, std::int32_t n) {
  ForEachStockhamPass(n, [&](int radix, std::int32_t len) {
    if (len == radix) return;
    for (std::int32_t p = 0; p < len / radix; ++p) {
      for (int k = 1; k < radix; ++k) {
        const long double angle = 2 * kPi * k * p / len;
        *table++ = static_cast<float>(std::cos(angle));
        *table++ = static_cast<float>(-std::sin(angle));
      }
    }
  });
}

void FillStockhamJoin(float* table, std::int32_t n) {
  for (std::int32_t p = 0; p < n / 2; ++p) {
    const long double angle = 2 * kPi * p / n;
    table[2 * p] = table[2 * p + 1] = static_cast<float>(std::cos(angle));
    table[n + 2 * p] = table[n + 2 * p + 1] = static_cast<float>(-std::sin(angle));
  }
}

float* StockhamSse2(const StockhamTables& t, float* data, float* work) {
  return StockhamRun<VecSse2>(t, data, work);
}

float* Radix4Sse2(float* data, float* work, const std::int32_t* table, const float* twiddles,
                  std::int32_t n) {
  return InPlaceRadix4<VecSse2, VecSse2>(data, work, table, twiddles, n);
}

void Radix2Sse2(float* data, const std::int32_t* table, const float* twiddles, std::int32_t n) {
  InPlaceRadix2<VecSse2, VecSse2>(data, table, twiddles, n);
}

std::int32_t SplitSse2(const float* spectrum, float* out, const float* factors, float half,
                       std::int32_t n) {
  return SplitVector<VecSse2>(spectrum, out, factors, half, n);
}

void AccumulateCrossSse2(float* held, const float* a, const float* b, std::int32_t n) {
  AccumulateCrossImpl<VecSse2>(held, a, b, n);
}

void AccumulatePowerSse2(float* held, const float* a, std::int32_t n) {
  AccumulatePowerImpl<VecSse2>(held, a, n);
}

void SubtractScaledSse2(float* y, const float* x, float mr, float mi, std::int32_t n) {
  SubtractScaledImpl<VecSse2>(y, x, mr, mi, n);
}

void ScaleSse2(float* x, float sr, float si, std::int32_t n) { ScaleImpl<VecSse2>(x, sr, si, n); }

}  // namespace engine::simd

// GCC 12's AVX-512 intrinsics initialise their "undefined" operands from themselves.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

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
#include "modalyx/engine/simd_hv_impl.hpp"
// clang-format on
}  // namespace

// Runs the self-sorting transform with 512-bit vectors; the tables decide the plan.
float* StockhamAvx512(const StockhamTables& t, float* data, float* work) {
  return StockhamRun<VecAvx512>(t, data, work);
}

void Radix2Avx512(float* data, const std::int32_t* table, const float* twiddles, std::int32_t n) {
  // Spans narrower than AVX-512's complex width drop to AVX2, and spans below AVX2's width drop to
  // SSE2.
  InPlaceRadix2<VecAvx512, VecAvx2>(data, table, twiddles, n);
}

std::int32_t SplitAvx512(const float* spectrum, float* out, const float* factors, float half,
                         std::int32_t n) {
  // Three widths in turn: each call starts where the wider one stopped, so only the lines around
  // the middle are left to the caller.
  int k = SplitVector<VecAvx512>(spectrum, out, factors, half, n);
  k = SplitVector<VecAvx2>(spectrum, out, factors, half, n, k);
  return SplitVector<VecSse2>(spectrum, out, factors, half, n, k);
}

void AccumulateCrossAvx512(float* held, const float* a, const float* b, std::int32_t n) {
  // The vector loop covers whole AVX-512 chunks; the rest is done line by line.
  AccumulateCrossImpl<VecAvx512>(held, a, b, n);
}

void AccumulatePowerAvx512(float* held, const float* a, std::int32_t n) {
  AccumulatePowerImpl<VecAvx512>(held, a, n);
}

void SubtractScaledAvx512(float* y, const float* x, float mr, float mi, std::int32_t n) {
  // Lines beyond the last whole vector go through the scalar loop.
  SubtractScaledImpl<VecAvx512>(y, x, mr, mi, n);
}

void ScaleAvx512(float* x, float sr, float si, std::int32_t n) {
  ScaleImpl<VecAvx512>(x, sr, si, n);
}

void HvResponsesAvx512(const HvEigen& e, const float* g, std::size_t stride, const float* gyy,
                   std::int32_t count, float* h, std::uint8_t* solved) {
  // Eight double lanes, so responses go through HvBlock eight at a time, and each block's root
  // steps run until its slowest lane converges.
  HvResponsesImpl<8>(e, g, stride, gyy, count, h, solved);
}

}  // namespace engine::simd

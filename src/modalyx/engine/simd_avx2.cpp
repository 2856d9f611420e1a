// GCC 12's gather intrinsics initialise their "undefined" operands from themselves.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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

// Runs the self-sorting transform with 256-bit vectors; the tables decide the plan.
float* StockhamAvx2(const StockhamTables& t, float* data, float* work) {
  return StockhamRun<VecAvx2>(t, data, work);
}

void Radix2Avx2(float* data, const std::int32_t* table, const float* twiddles, std::int32_t n) {
  // Spans of at least AVX2's complex width use AVX2; narrower spans use SSE2.
  InPlaceRadix2<VecAvx2, VecSse2>(data, table, twiddles, n);
}

std::int32_t SplitAvx2(const float* spectrum, float* out, const float* factors, float half,
                       std::int32_t n) {
  // Pairs are taken from both ends in AVX2 chunks, then SSE2 continues from the returned k; the
  // lines left around the middle are for the caller.
  const int k = SplitVector<VecAvx2>(spectrum, out, factors, half, n);
  return SplitVector<VecSse2>(spectrum, out, factors, half, n, k);
}

void AccumulateCrossAvx2(float* held, const float* a, const float* b, std::int32_t n) {
  // Whole vectors are done first, then the remaining lines one by one.
  AccumulateCrossImpl<VecAvx2>(held, a, b, n);
}

void AccumulatePowerAvx2(float* held, const float* a, std::int32_t n) {
  AccumulatePowerImpl<VecAvx2>(held, a, n);
}

void SubtractScaledAvx2(float* y, const float* x, float mr, float mi, std::int32_t n) {
  SubtractScaledImpl<VecAvx2>(y, x, mr, mi, n);
}

void ScaleAvx2(float* x, float sr, float si, std::int32_t n) { ScaleImpl<VecAvx2>(x, sr, si, n); }

void HvResponsesAvx2(const HvEigen& e, const float* g, std::size_t stride, const float* gyy,
                   std::int32_t count, float* h, std::uint8_t* solved) {
  // Four double lanes per HvBlock call. A last block with fewer responses pads g with zeros and
  // stores only its real lanes.
  HvResponsesImpl<4>(e, g, stride, gyy, count, h, solved);
}

}  // namespace engine::simd

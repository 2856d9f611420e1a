/*
 * Implements the line loops declared in the header on interleaved complex singles, where n values
 * means 2n floats. The four accumulate and row-operation kernels only pick a SIMD variant and pass
 * their arguments through; the rest are scalar loops whose __restrict parameters require buffers
 * that do not overlap. DecidePeaks and CopyMasked work as a pair: the mask the first writes lets
 * the second copy the same chosen lines from another buffer.
 */
#include "modalyx/engine/averaging_kernels.hpp"

#include <cstring>

#include "modalyx/engine/fft.hpp"
#include "modalyx/engine/simd_kernels.hpp"

namespace engine::kernels {

void AccumulateCross(float* held, const float* a, const float* b, std::int32_t n) {
  // Only when SseLevel() reports at least 2 does ActiveSimdIsa() choose the variant; below that
  // the SSE2 variant runs whatever the active ISA is. Each dispatcher below makes the same choice.
  switch (SseLevel() >= 2 ? ActiveSimdIsa() : SimdIsa::kSse2) {
    case SimdIsa::kAvx512:
      return simd::AccumulateCrossAvx512(held, a, b, n);
    case SimdIsa::kAvx2:
      return simd::AccumulateCrossAvx2(held, a, b, n);
    case SimdIsa::kSse2:
      return simd::AccumulateCrossSse2(held, a, b, n);
  }
}

void AccumulatePower(float* held, const float* a, std::int32_t n) {
  switch (SseLevel() >= 2 ? ActiveSimdIsa() : SimdIsa::kSse2) {
    case SimdIsa::kAvx512:
      return simd::AccumulatePowerAvx512(held, a, n);
    case SimdIsa::kAvx2:
      return simd::AccumulatePowerAvx2(held, a, n);
    case SimdIsa::kSse2:
      return simd::AccumulatePowerSse2(held, a, n);
  }
}

void SubtractScaled(float* y, const float* x, float mr, float mi, std::int32_t n) {
  switch (SseLevel() >= 2 ? ActiveSimdIsa() : SimdIsa::kSse2) {
    case SimdIsa::kAvx512:
      return simd::SubtractScaledAvx512(y, x, mr, mi, n);
    case SimdIsa::kAvx2:
      return simd::SubtractScaledAvx2(y, x, mr, mi, n);
    case SimdIsa::kSse2:
      return simd::SubtractScaledSse2(y, x, mr, mi, n);
  }
}

void Scale(float* x, float sr, float si, std::int32_t n) {
  switch (SseLevel() >= 2 ? ActiveSimdIsa() : SimdIsa::kSse2) {
    case SimdIsa::kAvx512:
      return simd::ScaleAvx512(x, sr, si, n);
    case SimdIsa::kAvx2:
      return simd::ScaleAvx2(x, sr, si, n);
    case SimdIsa::kSse2:
      return simd::ScaleSse2(x, sr, si, n);
  }
}

void Power(float* __restrict v, const float* __restrict a, std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) {
    // The imaginary half is written as 0, so the result is a complex value that can feed Copy, Add
    // or Blend like a cross product.
    v[2 * k] = a[2 * k] * a[2 * k] + a[2 * k + 1] * a[2 * k + 1];
    v[2 * k + 1] = 0;
  }
}

void ConjProduct(float* __restrict v, const float* __restrict a, const float* __restrict b,
                 std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) {
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    // conj(a) times b: a = (1,2) and b = (3,4) give re 3 + 8 = 11 and im 4 - 6 = -2.
    v[2 * k] = ar * br + ai * bi;
    v[2 * k + 1] = ar * bi - ai * br;
  }
}

void Copy(float* __restrict held, const float* __restrict v, std::int32_t n) {
  std::memcpy(held, v, sizeof(float) * 2 * n);
}

void Add(float* __restrict held, const float* __restrict v, std::int32_t n) {
  for (std::int32_t i = 0; i < 2 * n; ++i) held[i] += v[i];
}

void Blend(float* __restrict held, const float* __restrict v, float w, std::int32_t n) {
  // w = 1 replaces held with v and w = 0 keeps it; with w = 0.25, held 4 and v 8 become 0.75*4 +
  // 0.25*8 = 5.
  const float keep = 1 - w;
  for (std::int32_t i = 0; i < 2 * n; ++i) held[i] = keep * held[i] + w * v[i];
}

void DecidePeaks(float* __restrict held, const float* __restrict v, std::int8_t* mask,
                 std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) {
    // Only real parts are compared, and strictly, so an equal value keeps the held line with mask
    // 0; a replaced line gets imaginary part 0.
    const bool larger = v[2 * k] > held[2 * k];
    mask[k] = larger ? 1 : 0;
    if (larger) {
      held[2 * k] = v[2 * k];
      held[2 * k + 1] = 0;
    }
  }
}

void CopyMasked(float* __restrict held, const float* __restrict v, const std::int8_t* mask,
                std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) {
    // Lines with mask 1 take both halves of v, unlike DecidePeaks, which zeroes the imaginary
    // part.
    if (mask[k] == 1) {
      held[2 * k] = v[2 * k];
      held[2 * k + 1] = v[2 * k + 1];
    }
  }
}

}  // namespace engine::kernels

#pragma once
// Line loops of the spectrum updates on interleaved complex singles (n complex values).

#include <cstdint>

namespace engine::kernels {

// v = (re^2 + im^2, 0)
void Power(float* v, const float* a, std::int32_t n);
// v = conj(a) * b
void ConjProduct(float* v, const float* a, const float* b, std::int32_t n);
// held += conj(a) * b, held.re += |a|^2 (linear averaging without a product buffer)
void AccumulateCross(float* held, const float* a, const float* b, std::int32_t n);
void AccumulatePower(float* held, const float* a, std::int32_t n);
void Copy(float* held, const float* v, std::int32_t n);
void Add(float* held, const float* v, std::int32_t n);
// held = (1 - w) held + w v
void Blend(float* held, const float* v, float w, std::int32_t n);
// Per line: mask 1 and held = v where v.re exceeds held.re, else mask 0.
void DecidePeaks(float* held, const float* v, std::int8_t* mask, std::int32_t n);
void CopyMasked(float* held, const float* v, const std::int8_t* mask, std::int32_t n);
// y -= (mr + j mi) x and x *= (sr + j si): row operations of the per-line solver.
void SubtractScaled(float* y, const float* x, float mr, float mi, std::int32_t n);
void Scale(float* x, float sr, float si, std::int32_t n);

}  // namespace engine::kernels

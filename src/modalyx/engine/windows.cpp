/*
 * Builds window tables and multiplies sample blocks by them. FillWindow evaluates every sample
 * directly in long double. ApplyWindow checks the arguments, fetches the (type, n, p) table from
 * the TFactorList cache and multiplies in place, four floats at a time when SSE is available and n
 * is a multiple of 4.
 */
#include "modalyx/engine/windows.hpp"

#include <emmintrin.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "modalyx/engine/fft.hpp"

namespace engine {
namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Sample i of n, with the phase running from 0 toward 2π. For kExponentDown the value is
// (p/100)^(i/n): with p = 50 and n = 4, i = 2 gives 0.5^0.5 ≈ 0.707, and the curve falls toward
// 0.5 at the block end.
long double WindowValue(int type, std::int32_t i, std::int32_t n, std::int32_t p) {
  const long double phase = 2 * kPi * i / n;
  switch (type) {
    case kRectangular:
      // A p of 0 or below keeps every sample; otherwise only indices below p are 1.
      return (p <= 0 || i < p) ? 1.0L : 0.0L;
    case kHanning:
      return 0.5L * (1 - std::cos(phase));
    case kHamming:
      return 0.54L - 0.46L * std::cos(phase);
    case kFlatTop: {
      // x is the phase rounded to single precision.
      const long double x = static_cast<float>(phase);
      return 0.2810639L - 0.5208972L * std::cos(x) + 0.1980399L * std::cos(2 * x);
    }
    case kTriangle:
      // Rises from 0 at i = 0 to 1 at i = n/2.
      return 1 - std::fabs(2.0L * i - n) / n;
    case kBlackman:
      return 0.42L - 0.5L * std::cos(phase) + 0.08L * std::cos(4 * kPi * i / n);
    case kExponentDown:
      return std::exp2(std::log2(p / 100.0L) * i / n);
    default:
      throw std::invalid_argument("Invalid window type " + std::to_string(type));
  }
}

void CheckWindow(int type, std::int32_t n, std::int32_t p) {
  if (type < 0 || type >= kWindowTypeCount) {
    throw std::invalid_argument("Invalid window type " + std::to_string(type));
  }
  if (n < 0) throw std::invalid_argument("Invalid window length " + std::to_string(n));
  if (type == kExponentDown && p <= 0) {
    throw std::invalid_argument("Exponential window needs a positive end value");
  }
}

// The loop steps by 4, so n must be a multiple of 4. _mm_load_ps needs w to be 16-byte aligned,
// while buffer may be unaligned.
void MultiplyFourWide(float* buffer, const float* w, std::int32_t n) {
  for (std::int32_t i = 0; i < n; i += 4) {
    _mm_storeu_ps(buffer + i, _mm_mul_ps(_mm_loadu_ps(buffer + i), _mm_load_ps(w + i)));
  }
}

void MultiplyScalar(float* buffer, const float* w, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) buffer[i] *= w[i];
}

}  // namespace

void FillWindow(float* w, std::int32_t n, int type, std::int32_t p) {
  CheckWindow(type, n, p);
  for (std::int32_t i = 0; i < n; ++i) w[i] = static_cast<float>(WindowValue(type, i, n, p));
}

void ApplyWindow(float* buffer, std::int32_t n, int type, std::int32_t p) {
  CheckWindow(type, n, p);
  // A rectangular window with p = 0, or an empty block, needs no table.
  if ((type == kRectangular && p == 0) || n == 0) return;
  const float* w = TFactorList::Instance().Find(kWindowKindBase + type, n, p).Singles();
  if (SseLevel() != 0 && n % 4 == 0) {
    MultiplyFourWide(buffer, w, n);
  } else {
    MultiplyScalar(buffer, w, n);
  }
}

}  // namespace engine

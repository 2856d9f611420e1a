/*
 * Builds the plan tables of the Stockham transform and binds the SSE2 instantiation of each kernel
 * template. ForEachStockhamPass walks the same pass sequence that StockhamRun executes: a head
 * pass of StockhamHeadRadix, radix-16 passes while 16 or more points remain, then a radix-4 or
 * radix-2 last pass. Because of that, StockhamTwiddleSize counts, and FillStockhamTwiddles writes,
 * the twiddles the passes read, in the order they read them. The kernel templates are included
 * inside an unnamed namespace so their instantiations stay local to this unit.
 */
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
#include "modalyx/engine/simd_hv_impl.hpp"
// clang-format on

constexpr long double kPi = 3.141592653589793238462643383279502884L;

}  // namespace

// n is a power of two, so len = n/2 has a single bit set: 0xAAAAAAAA picks odd bit positions and
// 0x11111111 every fourth. For n = 4096, len = 2^11 gives 8. For n = 8192 with 32 registers, len =
// 2^12 is a power of 16 and gives 16. For n = 8, len = 4 gives 4. For n = 4 the result is 0, so
// there is no head pass.
int StockhamHeadRadix(std::int32_t n, RegisterFile registers) {
  const std::int32_t len = n / 2;
  if (len >= 8 && (len & 0xAAAAAAAA) != 0) return 8;  // odd power of two
  const bool powerOf16 = (len & 0x11111111) != 0;
  if (registers == RegisterFile::k32 && len >= 16 && powerOf16) return 16;
  if (len >= 4) return 4;
  return 0;
}

namespace {

// Calls pass(radix, len) for every pass after the radix-2 one, in order.
template <class F>
void ForEachStockhamPass(std::int32_t n, RegisterFile registers, F pass) {
  // For example, n = 64 without 32 registers calls pass(8, 32), then pass(4, 4). The radix-2 pass
  // itself is never reported.
  std::int32_t len = n / 2;
  if (const int head = StockhamHeadRadix(n, registers); head != 0) {
    pass(head, len);
    len /= head;
  }
  for (; len >= 16; len /= 16) pass(16, len);
  if (len == 4 || len == 2) pass(len, len);
}

}  // namespace

std::int32_t StockhamTwiddleSize(std::int32_t n, RegisterFile registers) {
  std::int32_t size = 0;
  ForEachStockhamPass(n, registers, [&](int radix, std::int32_t len) {
    // Only passes with m = len / radix > 1 carry twiddles, 2 (radix - 1) floats per group. n = 64
    // gives 2 * 7 * 4 = 56 floats for the radix-8 head and none for the last radix-4.
    if (len > radix) size += 2 * (radix - 1) * (len / radix);
  });
  return size;
}

std::int32_t StockhamPaddedSize(std::int32_t n, RegisterFile registers) {
  const bool radix16Only = registers == RegisterFile::k32 && StockhamHeadRadix(n, registers) == 16;
  // Only plans made of radix-16 passes alone, with rows of at least 512 points (n >= 8192), are
  // padded. The size is in floats: n points plus kRowPadPoints after each of the 16 rows.
  if (!radix16Only || n / 16 < 512) return 0;
  return 2 * (n + 16 * kRowPadPoints);
}

void FillStockhamTwiddles(float* table, std::int32_t n, RegisterFile registers) {
  bool head = true;
  ForEachStockhamPass(n, registers, [&](int radix, std::int32_t len) {
    const std::int32_t m = len / radix;
    auto put = [&](int k, std::int32_t p) {
      const long double angle = 2 * kPi * k * p / len;
      *table++ = static_cast<float>(std::cos(angle));
      *table++ = static_cast<float>(-std::sin(angle));
    };
    // The k-major order is what HeadPass reads as index (k - 1) m + p. With m = 1 nothing is
    // written, matching StockhamRun, which advances tw only when m > 1.
    if (m > 1 && head) {
      // The head pass runs its vectors across butterflies: k-major, consecutive p adjacent.
      for (int k = 1; k < radix; ++k) {
        for (std::int32_t p = 0; p < m; ++p) put(k, p);
      }
    } else if (m > 1) {
      // Later passes are p-major, with the radix - 1 twiddles of one group side by side;
      // Radix16Pass reads them at tw + 30 p.
      for (std::int32_t p = 0; p < m; ++p) {
        for (int k = 1; k < radix; ++k) put(k, p);
      }
    }
    head = false;
  });
}

void FillStockhamJoin(float* table, std::int32_t n) {
  // Writes n/2 entries exp(-2 pi i p / n) as (cos, -sin). Radix2Pass reads them at join + 2p to
  // rotate x[p] - x[p + n/2].
  for (std::int32_t p = 0; p < n / 2; ++p) {
    const long double angle = 2 * kPi * p / n;
    table[2 * p] = static_cast<float>(std::cos(angle));
    table[2 * p + 1] = static_cast<float>(-std::sin(angle));
  }
}

float* StockhamSse2(const StockhamTables& t, float* data, float* work) {
  // Returns the buffer that holds the transform, or nullptr when the padded run has already
  // written its split result into data.
  return StockhamRun<VecSse2>(t, data, work);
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

void HvResponsesSse2(const HvEigen& e, const float* g, std::size_t stride, const float* gyy,
                   std::int32_t count, float* h, std::uint8_t* solved) {
  HvResponsesImpl<2>(e, g, stride, gyy, count, h, solved);
}

}  // namespace engine::simd

#pragma once
// Entry points of the vector kernels, one set per instruction set. Each set lives in its own
// translation unit compiled for that instruction set; callers pick one at run time.

#include <cstdint>

namespace engine::simd {

// Tables of the self-sorting transform of n = 2 * 4^B complex points.
struct StockhamTables {
  std::int32_t n = 0;
  // First (radix-2) pass: for p < n/2 the twiddle exp(-2*pi*i*p/n) as cos,cos (first n
  // singles) and -sin,-sin (next n singles), one duplicated pair per complex lane.
  const float* join = nullptr;
  // Radix-4 passes with more than one butterfly, in pass order; per butterfly p the three
  // twiddles exp(-2*pi*i*k*p/L), k = 1, 2, 3, as cos, -sin pairs (six singles).
  const float* twiddles = nullptr;
};

// Number of singles of the radix-4 twiddle table for n points.
std::int32_t StockhamTwiddleSize(std::int32_t n);
void FillStockhamTwiddles(float* table, std::int32_t n);
void FillStockhamJoin(float* table, std::int32_t n);

// Forward transform of data (n interleaved complex values); work holds 2n singles. Returns
// whichever of the two buffers holds the result.
float* StockhamSse2(const StockhamTables& t, float* data, float* work);
float* StockhamAvx2(const StockhamTables& t, float* data, float* work);
float* StockhamAvx512(const StockhamTables& t, float* data, float* work);

// Smallest n each of them serves.
inline constexpr std::int32_t kMinPointsSse2 = 4;
inline constexpr std::int32_t kMinPointsAvx2 = 8;
inline constexpr std::int32_t kMinPointsAvx512 = 16;

}  // namespace engine::simd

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
  // Passes after the radix-2 one that have more than one butterfly, in pass order (a radix-4
  // pass, radix-16 passes, a last radix-4 pass when log4(n/2) is even); per butterfly p the
  // twiddles exp(-2*pi*i*k*p/L), k = 1 .. radix-1, as cos, -sin pairs.
  const float* twiddles = nullptr;
};

// Whether the passes after the radix-2 one start with a radix-4 pass (every n from 8 on).
bool StockhamStartsWithRadix4(std::int32_t n);
// Number of singles of the twiddle table for n points.
std::int32_t StockhamTwiddleSize(std::int32_t n);
void FillStockhamTwiddles(float* table, std::int32_t n);
void FillStockhamJoin(float* table, std::int32_t n);

// Forward transform of data (n interleaved complex values); work holds 2n singles. Returns
// whichever of the two buffers holds the result.
float* StockhamSse2(const StockhamTables& t, float* data, float* work);
float* StockhamAvx2(const StockhamTables& t, float* data, float* work);
float* StockhamAvx512(const StockhamTables& t, float* data, float* work);

// In-place decimation-in-time transforms after reordering by the given table (base-4 digit
// reversal for radix 4, bit reversal for radix 2), with the twiddles w_k of all n points.
// The radix-4 transform reorders out of place into work when given one (2n singles) and then
// returns work, which holds the result; otherwise it returns data.
float* Radix4Sse2(float* data, float* work, const std::int32_t* table, const float* twiddles,
                  std::int32_t n);
float* Radix4Avx2(float* data, float* work, const std::int32_t* table, const float* twiddles,
                  std::int32_t n);
float* Radix4Avx512(float* data, float* work, const std::int32_t* table, const float* twiddles,
                    std::int32_t n);
void Radix2Sse2(float* data, const std::int32_t* table, const float* twiddles, std::int32_t n);
void Radix2Avx2(float* data, const std::int32_t* table, const float* twiddles, std::int32_t n);
void Radix2Avx512(float* data, const std::int32_t* table, const float* twiddles, std::int32_t n);

// Split step of the real transform on the line pairs (k, n - k) it can take in whole vectors,
// from spectrum into out (which may be the same buffer); returns the first k left undone.
std::int32_t SplitSse2(const float* spectrum, float* out, const float* factors, float half,
                       std::int32_t n);
std::int32_t SplitAvx2(const float* spectrum, float* out, const float* factors, float half,
                       std::int32_t n);
std::int32_t SplitAvx512(const float* spectrum, float* out, const float* factors, float half,
                         std::int32_t n);

// held += conj(a) b and held.re += |a|^2 over n interleaved complex lines.
void AccumulateCrossSse2(float* held, const float* a, const float* b, std::int32_t n);
void AccumulateCrossAvx2(float* held, const float* a, const float* b, std::int32_t n);
void AccumulateCrossAvx512(float* held, const float* a, const float* b, std::int32_t n);
void AccumulatePowerSse2(float* held, const float* a, std::int32_t n);
void AccumulatePowerAvx2(float* held, const float* a, std::int32_t n);
void AccumulatePowerAvx512(float* held, const float* a, std::int32_t n);

// y -= m x and x *= s over n interleaved complex values, m and s one complex factor each.
void SubtractScaledSse2(float* y, const float* x, float mr, float mi, std::int32_t n);
void SubtractScaledAvx2(float* y, const float* x, float mr, float mi, std::int32_t n);
void SubtractScaledAvx512(float* y, const float* x, float mr, float mi, std::int32_t n);
void ScaleSse2(float* x, float sr, float si, std::int32_t n);
void ScaleAvx2(float* x, float sr, float si, std::int32_t n);
void ScaleAvx512(float* x, float sr, float si, std::int32_t n);

// Smallest n each of them serves.
inline constexpr std::int32_t kMinPointsSse2 = 4;
inline constexpr std::int32_t kMinPointsAvx2 = 8;
inline constexpr std::int32_t kMinPointsAvx512 = 16;

}  // namespace engine::simd

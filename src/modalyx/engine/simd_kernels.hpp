#pragma once
// Entry points of the vector kernels, one set per instruction set. Each set lives in its own
// translation unit compiled for that instruction set; callers pick one at run time.

#include <cstddef>
#include <cstdint>

namespace engine::simd {

// Vector registers the pass plan of the self-sorting transform is made for: 16 (SSE2, AVX2)
// or 32 (AVX-512), which also hold a radix-16 head pass without spilling.
enum class RegisterFile : std::uint8_t { k16, k32 };

// Tables of the self-sorting transform of n = 2^k complex points (n >= 4).
struct StockhamTables {
  std::int32_t n = 0;
  // The plan the twiddle table was made for (any kernel width can run any plan).
  RegisterFile registers = RegisterFile::k16;
  // First (radix-2) pass: for p < n/2 the twiddle exp(-2*pi*i*p/n) as cos, -sin (n singles);
  // the pass spreads each over its complex lane in registers.
  const float* join = nullptr;
  // Passes after the radix-2 one that have more than one butterfly, in pass order (the head
  // pass of StockhamHeadRadix, radix-16 passes, a last radix-4 or radix-2 pass for what
  // remains): the twiddles exp(-2*pi*i*k*p/L), k = 1 .. radix-1, p < m (L = radix * m the
  // length the pass combines) as cos, -sin pairs; k-major for the head pass (its registers
  // run across p), p-major for the others.
  const float* twiddles = nullptr;
  // For the plans of n = 2 * 16^k >= 8192 points made for 32 registers: two buffers of
  // StockhamPaddedSize singles for the padded layout, and the factors of the real transform's
  // split step (2n singles, (sin, cos) of line k at 2k). The transform then runs in those
  // buffers and ends with the split step, writing the real spectrum into data.
  float* padded = nullptr;
  float* paddedWork = nullptr;
  const float* realFactors = nullptr;
};

// Singles of each of the two padded buffers a plan of n points needs (0: none).
std::int32_t StockhamPaddedSize(std::int32_t n, RegisterFile registers);

// Radix of the pass after the radix-2 one, chosen so that radix-16 passes take the rest with
// at most a radix-4 one: 8 when n/2 is an odd power of two (n = 4^k); with 32 registers 16
// when n/2 is a power of 16 (one pass less); else 4; 0 below n = 8.
int StockhamHeadRadix(std::int32_t n, RegisterFile registers);
// Number of singles of the twiddle table for n points.
std::int32_t StockhamTwiddleSize(std::int32_t n, RegisterFile registers);
void FillStockhamTwiddles(float* table, std::int32_t n, RegisterFile registers);
void FillStockhamJoin(float* table, std::int32_t n);

// Forward transform of data (n interleaved complex values); work holds 2n singles. Returns
// whichever of the two buffers holds the result, or null when the split step was done as
// well (the real spectrum is then in data).
float* StockhamSse2(const StockhamTables& t, float* data, float* work);
float* StockhamAvx2(const StockhamTables& t, float* data, float* work);
float* StockhamAvx512(const StockhamTables& t, float* data, float* work);

// In-place radix-2 decimation-in-time transform after reordering by the bit-reversal table,
// with the twiddles w_k of all n points.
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

// One line's G_xx diagonalised for the Hv estimator: V (row-major size × size, real and
// imaginary parts apart) and its eigenvalues, 1 / (value - smallest) of each (0 at the
// smallest, which is values[smallestIndex]; infinite everywhere else when two are equal), the
// smallest and largest values and the tolerance of the root steps.
struct HvEigen {
  std::int32_t size = 0;
  const double* vectorsRe = nullptr;
  const double* vectorsIm = nullptr;
  const double* values = nullptr;
  const double* gapInverse = nullptr;
  std::int32_t smallestIndex = 0;
  double smallest = 0, largest = 0, tolerance = 0;
};
// Largest G_xx the vector solve takes, and its limit of root steps.
inline constexpr std::int32_t kHvMaxSize = 16;
inline constexpr int kHvMaxRootSteps = 200;

// Hv of count responses of one line: response r's cross spectra at g[2 * (i * stride + r)],
// its power at gyy[2 * r] (interleaved complex singles); h like g. solved[r] is 0 where the
// response's eigenvalue cannot be told from G_xx's smallest (its h is then not meaningful).
void HvResponsesSse2(const HvEigen& e, const float* g, std::size_t stride, const float* gyy,
                     std::int32_t count, float* h, std::uint8_t* solved);
void HvResponsesAvx2(const HvEigen& e, const float* g, std::size_t stride, const float* gyy,
                     std::int32_t count, float* h, std::uint8_t* solved);
void HvResponsesAvx512(const HvEigen& e, const float* g, std::size_t stride, const float* gyy,
                       std::int32_t count, float* h, std::uint8_t* solved);

// Smallest n each of them serves.
inline constexpr std::int32_t kMinPointsSse2 = 4;
inline constexpr std::int32_t kMinPointsAvx2 = 8;
inline constexpr std::int32_t kMinPointsAvx512 = 16;

}  // namespace engine::simd

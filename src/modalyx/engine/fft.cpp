/*
 * Computes the spectrum of N real samples by treating them as N/2 complex values, transforming
 * those with one of four algorithms and unpacking the result in a split step. Init or InitWith
 * picks the algorithm from the point count and the processor, and Prepare borrows tables from the
 * TFactorList cache and allocates the plan's own buffers. Calculate then runs the transform and
 * SplitStep on the caller's buffer. Each table is built once per (kind, size, count) under a mutex
 * and lives for the whole process. The SSE level and the SIMD cap sit in process-wide atomics that
 * tests can swap.
 */
#include "modalyx/engine/fft.hpp"

#include <cpuid.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>

#include "common/aligned_memory.hpp"
#include "modalyx/engine/simd_kernels.hpp"
#include "modalyx/engine/windows.hpp"

namespace engine {
namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
// Extra singles of the SIMD work buffer (one 4 KiB page) to place it against the data.
constexpr std::int32_t kWorkSlack = 1024;

bool IsPowerOfTwo(std::int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Smallest bit count whose power of two reaches n: exact log2 for powers of two, and 0 for n = 1.
int Log2(std::int32_t n) {
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  return bits;
}

// Even log2, so 1, 4, 16, 64 pass; 1 passes too, so callers needing a real radix-4 pass also check
// n >= 4.
bool IsPowerOfFour(std::int32_t n) { return IsPowerOfTwo(n) && Log2(n) % 2 == 0; }

// Odd log2 from 8 on (8, 32, 128); 2 is left out, so two points go to radix 2.
bool IsTwiceAPowerOfFour(std::int32_t n) { return n >= 8 && IsPowerOfTwo(n) && Log2(n) % 2 == 1; }

// CPUID leaf 1 EDX feature bits, or 0 when the leaf is unavailable, which reads as no SSE.
std::uint32_t CpuidEdx1() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  return edx;
}

int DetectSseLevel() {
  if (TFFT::HasSSE2()) return 2;
  if (TFFT::HasSSE()) return 1;
  return 0;
}

// Detected once on first use; being atomic lets OverrideSseLevel swap it without a lock.
std::atomic<int>& SseLevelSlot() {
  static std::atomic<int> level{DetectSseLevel()};
  return level;
}

SimdIsa DetectIsa() {
  __builtin_cpu_init();
  // The AVX-512 unit is compiled with F, DQ and VL (and AVX2, FMA) allowed.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") &&
      __builtin_cpu_supports("fma")) {
    return SimdIsa::kAvx512;
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return SimdIsa::kAvx2;
  return SimdIsa::kSse2;
}

// The cap starts at the widest set, so by default ActiveSimdIsa equals the detected set.
std::atomic<SimdIsa>& IsaLimitSlot() {
  static std::atomic<SimdIsa> limit{SimdIsa::kAvx512};
  return limit;
}

// Digit-reversal permutation of base 2^digitBits over log2(n) bits.
void FillDigitReversal(std::int32_t* table, std::int32_t n, int digitBits) {
  const int bits = Log2(n);
  const std::int32_t mask = (1 << digitBits) - 1;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t rest = i, reversed = 0;
    // Takes digits from the low end and shifts them in from the right, reversing their order. With
    // n = 8 and 1-bit digits, i = 3 gives 1, 3, then 6. With n = 16 and 2-bit digits, i = 6 gives
    // 2, then 2·4 + 1 = 9.
    for (int b = 0; b < bits; b += digitBits) {
      reversed = (reversed << digitBits) | (rest & mask);
      rest >>= digitBits;
    }
    table[i] = reversed;
  }
}

// Entry k is e^(−2πik/n) as cosine and negated sine, computed in long double before rounding.
// Twiddle j of a sub-transform of size m is entry j·n/m.
void FillTwiddles(float* t, std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) {
    const long double angle = 2 * kPi * k / n;
    t[2 * k] = static_cast<float>(std::cos(angle));
    t[2 * k + 1] = static_cast<float>(-std::sin(angle));
  }
}

// Half-angle factors for the split step: pair k holds sin then cos of πk/n, the reverse order of
// the twiddle tables.
void FillRealSplit(float* t, std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) {
    const long double angle = kPi * k / n;
    t[2 * k] = static_cast<float>(std::sin(angle));
    t[2 * k + 1] = static_cast<float>(std::cos(angle));
  }
}

simd::RegisterFile TwiddleRegisters(std::int32_t kind) {
  return kind == kSimdWideTwiddleKind ? simd::RegisterFile::k32 : simd::RegisterFile::k16;
}

// Runs only when a table is first made, so a request whose filler would write past Size raises
// invalid_argument before memory is taken. For example, twiddles need size = 2·count, and
// reordering tables need count = 1 with a power-of-two (or power-of-four) size. Other kinds must
// fall in the window range.
void CheckTableRequest(std::int32_t kind, std::int32_t size, std::int32_t count) {
  const bool ok = [&] {
    switch (kind) {
      case kTwiddleKind:
      case kRealSplitKind:
        return count >= 1 && size == 2 * count;
      case kSimdTwiddleKind:
      case kSimdWideTwiddleKind:
        return count >= 4 && IsPowerOfTwo(count) &&
               size == simd::StockhamTwiddleSize(count, TwiddleRegisters(kind));
      case kBitReverseKind:
        return IsPowerOfTwo(size) && count == 1;
      case kDigitReverseKind:
        return IsPowerOfFour(size) && count == 1;
      case kSimdJoinKind:
        return count >= 2 && IsPowerOfTwo(count) && size == 2 * count;
      default:
        return kind >= kWindowKindBase && kind < kWindowKindBase + kWindowTypeCount && size >= 0;
    }
  }();
  if (!ok) {
    throw std::invalid_argument("Invalid table request (kind " + std::to_string(kind) + ", size " +
                                std::to_string(size) + ", count " + std::to_string(count) + ")");
  }
}

// Values is one allocation read as singles or integers by kind; both are four bytes, so Size
// elements fit either way.
void FillTable(TFactors& f) {
  float* singles = static_cast<float*>(f.Values);
  std::int32_t* integers = static_cast<std::int32_t*>(f.Values);
  switch (f.Kind) {
    case kTwiddleKind:
      return FillTwiddles(singles, f.Count);
    case kSimdTwiddleKind:
    case kSimdWideTwiddleKind:
      return simd::FillStockhamTwiddles(singles, f.Count, TwiddleRegisters(f.Kind));
    case kBitReverseKind:
      return FillDigitReversal(integers, f.Size, 1);
    case kDigitReverseKind:
      return FillDigitReversal(integers, f.Size, 2);
    case kRealSplitKind:
      return FillRealSplit(singles, f.Count);
    case kSimdJoinKind:
      return simd::FillStockhamJoin(singles, 2 * f.Count);
    default:
      return FillWindow(singles, f.Size, f.Kind - kWindowKindBase, f.Count);
  }
}

using Cx = std::complex<float>;

// Plain complex product (std::complex's operator* checks for infinities on every call).
Cx Mul(Cx a, Cx b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

Cx* AsComplex(float* p) { return reinterpret_cast<Cx*>(p); }
const Cx* AsComplex(const float* p) { return reinterpret_cast<const Cx*>(p); }

}  // namespace

TFactors::TFactors(std::int32_t kind, std::int32_t size, std::int32_t count)
    : Kind(kind), Size(size), Count(count) {
  float* values = nullptr;
  common::GetMemAlign(values, size, kVectorAlignment);
  Values = values;
}

TFactors::~TFactors() {
  float* values = static_cast<float*>(Values);
  common::FreeAndNilAlign(values);
}

TFactorList& TFactorList::Instance() {
  static TFactorList list;
  return list;
}

// The search and the fill both run under the lock, so threads asking for the same new table share
// one copy. Tables sit behind unique_ptr, so returned references and the pointers that plans keep
// stay valid as items_ grows. A rejected request throws before anything is added.
const TFactors& TFactorList::Find(std::int32_t kind, std::int32_t size, std::int32_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& f : items_) {
    if (f->Kind == kind && f->Size == size && f->Count == count) return *f;
  }
  CheckTableRequest(kind, size, count);
  auto table = std::make_unique<TFactors>(kind, size, count);
  FillTable(*table);
  items_.push_back(std::move(table));
  return *items_.back();
}

std::size_t TFactorList::CountForTesting() {
  std::lock_guard<std::mutex> guard(lock_);
  return items_.size();
}

int SseLevel() { return SseLevelSlot().load(std::memory_order_relaxed); }

int OverrideSseLevel(int level) { return SseLevelSlot().exchange(level); }

SimdIsa DetectedSimdIsa() {
  static const SimdIsa detected = DetectIsa();
  return detected;
}

// The enum is ordered by width, so min applies the cap. For example, an AVX2 machine with the
// limit at AVX-512 stays at AVX2.
SimdIsa ActiveSimdIsa() {
  const SimdIsa limit = IsaLimitSlot().load(std::memory_order_relaxed);
  return std::min(DetectedSimdIsa(), limit);
}

SimdIsa LimitSimdIsa(SimdIsa limit) { return IsaLimitSlot().exchange(limit); }

bool TFFT::HasSSE() { return (CpuidEdx1() >> 25) & 1; }
bool TFFT::HasSSE2() { return (CpuidEdx1() >> 26) & 1; }

// points is Length/2. With SSE2, 8 and 32 go to the vector transform and 16 and 64 to radix 4;
// without SSE2, 32 falls to radix 2. Both 12 and 1 take the direct DFT, and 2 takes radix 2.
std::uint8_t TFFT::ChooseAlgorithm(std::int32_t points, int sseLevel) {
  if (IsTwiceAPowerOfFour(points) && sseLevel >= 2) return kSimd;
  if (points >= 4 && IsPowerOfFour(points)) return kRadix4;
  if (points >= 2 && IsPowerOfTwo(points)) return kRadix2;
  return kDirectDft;
}

bool TFFT::Supports(std::uint8_t algorithm, std::int32_t points) {
  switch (algorithm) {
    case kDirectDft:
      return points >= 1;
    case kRadix2:
      return IsPowerOfTwo(points);
    case kRadix4:
      return IsPowerOfFour(points);
    case kSimd:
      return IsTwiceAPowerOfFour(points);
    default:
      return false;
  }
}

TFFT::~TFFT() { ReleaseBuffers(); }

// Frees only what the plan allocated; cached tables are shared and stay.
void TFFT::ReleaseBuffers() {
  common::FreeAndNilAlign(DftBuffer);
  common::FreeAndNilAlign(SimdBuffer);
  common::FreeAndNilAlign(PaddedBuffer);
  PaddedSize = 0;
  common::FreeAndNilAlign(SimdConstants);
}

// Samples are packed in pairs, so the length must be even; for example, 1024 samples give 512
// points.
void TFFT::Init() {
  if (Length < 2 || Length % 2 != 0) {
    throw std::invalid_argument("Invalid FFT length " + std::to_string(Length));
  }
  Prepare(ChooseAlgorithm(Length / 2, SseLevel()));
}

void TFFT::InitWith(std::uint8_t algorithm) {
  if (Length < 2 || Length % 2 != 0 || !Supports(algorithm, Length / 2)) {
    throw std::invalid_argument("FFT algorithm " + std::to_string(algorithm) +
                                " cannot transform " + std::to_string(Length) + " samples");
  }
  Prepare(algorithm);
}

// Releasing first lets a plan be prepared again. Every algorithm also takes the split-step table
// for the same n, which Calculate applies last.
void TFFT::Prepare(std::uint8_t algorithm) {
  ReleaseBuffers();
  const std::int32_t n = Length / 2;
  auto& cache = TFactorList::Instance();
  Points = n;
  Algorithm = algorithm;
  ShuffleTable = nullptr;
  JoinFactors = nullptr;
  SelfSortingTwiddles = nullptr;
  Stages = 0;
  switch (algorithm) {
    case kDirectDft:
      common::GetMemAlign(DftBuffer, 2 * n, kVectorAlignment);
      Twiddles = cache.Find(kTwiddleKind, 2 * n, n).Singles();
      break;
    case kRadix2:
      Twiddles = cache.Find(kTwiddleKind, 2 * n, n).Singles();
      ShuffleTable = cache.Find(kBitReverseKind, n, 1).Integers();
      Stages = Log2(n);
      break;
    // Whether radix 4 runs the vector code is fixed here once: a non-null SelfSortingTwiddles
    // sends Radix4 to SimdTransform. Radix2 and SplitStep instead read SseLevel on every call.
    case kRadix4:
      Twiddles = cache.Find(kTwiddleKind, 2 * n, n).Singles();
      ShuffleTable = cache.Find(kDigitReverseKind, n, 1).Integers();
      Stages = Log2(n) / 2;
      // The vector code runs the self-sorting transform (same result, fewer passes).
      if (SseLevel() >= 2 && n >= 4) PrepareSelfSorting();
      break;
    case kSimd:
      // Counts radix-4 passes over n/2 points; for n = 32 that is log2(16)/2 = 2.
      Stages = Log2(n / 2) / 2;
      Twiddles = PrepareSelfSorting();
      common::GetMemAlign(SimdConstants, 128, kVectorAlignment);
      for (int i = 0; i < 128; ++i) SimdConstants[i] = (i >= 96 && i < 100) ? 0.5f : 0.0f;
      break;
  }
  RealFactors = cache.Find(kRealSplitKind, 2 * n, n).Singles();
}

const float* TFFT::PrepareSelfSorting() {
  const std::int32_t n = Points;
  auto& cache = TFactorList::Instance();
  // Holds 2n singles plus one page of slack, so StaggeredWork can shift the start.
  common::GetMemAlign(SimdBuffer, 2 * n + kWorkSlack, kVectorAlignment);
  JoinFactors = cache.Find(kSimdJoinKind, n, n / 2).Singles();
  // AVX-512 has the registers for a radix-16 head pass; the plan keeps the choice.
  SelfSortingRegisters =
      ActiveSimdIsa() == SimdIsa::kAvx512 ? simd::RegisterFile::k32 : simd::RegisterFile::k16;
  const std::int32_t kind = SelfSortingRegisters == simd::RegisterFile::k32
                                ? kSimdWideTwiddleKind
                                : kSimdTwiddleKind;
  SelfSortingTwiddles =
      cache.Find(kind, simd::StockhamTwiddleSize(n, SelfSortingRegisters), n).Singles();
  // Two halves of padded singles each, handed to the kernels as a pair of buffers.
  if (const std::int32_t padded = simd::StockhamPaddedSize(n, SelfSortingRegisters); padded > 0) {
    common::GetMemAlign(PaddedBuffer, 2 * padded, kVectorAlignment);
    PaddedSize = padded;
  }
  return SelfSortingTwiddles;
}

void TFFT::Calculate(float* buffer) {
  // Algorithm stays 0 until Init or InitWith succeeds.
  if (Algorithm == 0) throw std::logic_error("FFT plan used before Init");
  DataPtr = buffer;
  // The complex result is in buffer unless Radix4 or SimdTransform returns another buffer, or null
  // when their kernel already did the split step.
  const float* spectrum = buffer;
  switch (Algorithm) {
    case kDirectDft:
      DirectDft(buffer);
      break;
    case kRadix2:
      Radix2(buffer);
      break;
    case kRadix4:
      spectrum = Radix4(buffer);
      break;
    case kSimd:
      spectrum = SimdTransform(buffer);
      break;
  }
  if (spectrum != nullptr) SplitStep(spectrum, buffer);
  DataPtr = nullptr;
}

// O(n²) path. index walks m·k mod n by adding k and wrapping, so no product can overflow; for n =
// 4 and k = 3 it runs 0, 3, 2, 1. Sums are kept in double in DftBuffer, since every output needs
// all the inputs.
void TFFT::DirectDft(float* data) {
  const std::int32_t n = Points;
  const Cx* x = AsComplex(data);
  const Cx* w = AsComplex(Twiddles);
  for (std::int32_t k = 0; k < n; ++k) {
    double re = 0, im = 0;
    std::int32_t index = 0;
    for (std::int32_t m = 0; m < n; ++m) {
      const Cx p = Mul(x[m], w[index]);
      re += p.real();
      im += p.imag();
      index += k;
      if (index >= n) index -= n;
    }
    DftBuffer[2 * k] = static_cast<float>(re);
    DftBuffer[2 * k + 1] = static_cast<float>(im);
  }
  std::copy(DftBuffer, DftBuffer + 2 * n, data);
}

void TFFT::Radix2(float* data) {
  const std::int32_t n = Points;
  if (SseLevel() >= 2) {
    switch (ActiveSimdIsa()) {
      case SimdIsa::kAvx512:
        return simd::Radix2Avx512(data, ShuffleTable, Twiddles, n);
      case SimdIsa::kAvx2:
        return simd::Radix2Avx2(data, ShuffleTable, Twiddles, n);
      case SimdIsa::kSse2:
        return simd::Radix2Sse2(data, ShuffleTable, Twiddles, n);
    }
  }
  Cx* x = AsComplex(data);
  const Cx* w = AsComplex(Twiddles);
  // Swapping only when i is below its partner moves each pair once; swapping at both ends would
  // undo it.
  for (std::int32_t i = 0; i < n; ++i) {
    if (i < ShuffleTable[i]) std::swap(x[i], x[ShuffleTable[i]]);
  }
  // Decimation in time: each pass joins blocks of half into blocks of 2·half, using twiddle j·step
  // = e^(−2πij/(2·half)). For n = 8 and half = 2, step is 2, so j = 1 takes entry 2.
  for (std::int32_t half = 1; half < n; half *= 2) {
    const std::int32_t step = n / (2 * half);
    for (std::int32_t g = 0; g < n; g += 2 * half) {
      for (std::int32_t j = 0; j < half; ++j) {
        const Cx t = Mul(w[j * step], x[g + j + half]);
        x[g + j + half] = x[g + j] - t;
        x[g + j] += t;
      }
    }
  }
}

float* TFFT::Radix4(float* data) {
  const std::int32_t n = Points;
  if (SelfSortingTwiddles) return SimdTransform(data);
  Cx* x = AsComplex(data);
  const Cx* w = AsComplex(Twiddles);
  for (std::int32_t i = 0; i < n; ++i) {
    if (i < ShuffleTable[i]) std::swap(x[i], x[ShuffleTable[i]]);
  }
  // Each pass joins four blocks of q into one of 4q. The largest twiddle index, 3(q−1)·n/(4q),
  // stays below n, and the −j rotation gives the forward sign.
  for (std::int32_t q = 1; q < n; q *= 4) {
    const std::int32_t step = n / (4 * q);
    for (std::int32_t g = 0; g < n; g += 4 * q) {
      for (std::int32_t j = 0; j < q; ++j) {
        Cx* p = x + g + j;
        const Cx a = p[0];
        const Cx b = Mul(w[j * step], p[q]);
        const Cx c = Mul(w[2 * j * step], p[2 * q]);
        const Cx d = Mul(w[3 * j * step], p[3 * q]);
        const Cx apc = a + c, amc = a - c, bpd = b + d;
        const Cx bmd = b - d;
        const Cx jbmd(bmd.imag(), -bmd.real());  // -j (b - d)
        p[0] = apc + bpd;
        p[q] = amc + jbmd;
        p[2 * q] = apc - bpd;
        p[3 * q] = amc - jbmd;
      }
    }
  }
  return data;
}

float* TFFT::SimdTransform(float* data) {
  const simd::StockhamTables tables{
      Points,       SelfSortingRegisters,
      JoinFactors,  SelfSortingTwiddles,
      PaddedBuffer, PaddedBuffer != nullptr ? PaddedBuffer + PaddedSize : nullptr,
      RealFactors};
  // Below a kernel's minimum point count the next narrower kernel serves, down to SSE2.
  float* work = StaggeredWork(data);
  const SimdIsa isa = ActiveSimdIsa();
  if (isa == SimdIsa::kAvx512 && Points >= simd::kMinPointsAvx512) {
    return simd::StockhamAvx512(tables, data, work);
  }
  if (isa >= SimdIsa::kAvx2 && Points >= simd::kMinPointsAvx2) {
    return simd::StockhamAvx2(tables, data, work);
  }
  return simd::StockhamSse2(tables, data, work);
}

// The passes read one buffer and write the other at power-of-two distances; placing the
// work buffer half a page off the caller's keeps loads from waiting on unrelated stores
// that share their low address bits.
float* TFFT::StaggeredWork(const float* data) const {
  const auto distance =
      reinterpret_cast<std::uintptr_t>(SimdBuffer) - reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t page = kWorkSlack * sizeof(float);
  // shift makes (SimdBuffer + shift − data) mod page half a page; unsigned wrap in distance leaves
  // the remainder intact. Rounding down to 16 singles keeps 64-byte alignment. For example, a
  // remainder of 1000 bytes gives 1048, which rounds to 256 singles, so the work lands 2024 bytes
  // past data within the page. The shift is at most 1008 singles, so 2n still fits.
  const std::uintptr_t shift = (page / 2 + page - distance % page) % page;
  return SimdBuffer + (shift / sizeof(float)) / 16 * 16;
}

// Unpacks the n-point complex transform Z into bins 0..n−1 of the real spectrum X: X[k] = (Z[k] +
// conj Z[n−k])/2 − j·e^(−jπk/n)(Z[k] − conj Z[n−k])/2. Bin 0 and the Nyquist bin are both real, so
// they share the first pair.
void TFFT::SplitStep(const float* spectrum, float* data) const {
  const std::int32_t n = Points;
  // Read before data[0] is written, since spectrum may be data itself.
  const float z0re = spectrum[0], z0im = spectrum[1];
  data[0] = z0re + z0im;
  data[1] = z0re - z0im;
  std::int32_t first = 1;
  if (SseLevel() >= 2) {
    const float half = 0.5f;
    switch (ActiveSimdIsa()) {
      case SimdIsa::kAvx512:
        first = simd::SplitAvx512(spectrum, data, RealFactors, half, n);
        break;
      case SimdIsa::kAvx2:
        first = simd::SplitAvx2(spectrum, data, RealFactors, half, n);
        break;
      case SimdIsa::kSse2:
        first = simd::SplitSse2(spectrum, data, RealFactors, half, n);
        break;
    }
  }
  // Each step reads bins k and n−k before writing both, and steps touch disjoint pairs, so this
  // works in place. The vector kernels return the first k they left undone, and for k = n/2 both
  // writes hit one pair.
  for (std::int32_t k = first; 2 * k <= n; ++k) {
    const float are = spectrum[2 * k], aim = spectrum[2 * k + 1];
    const float bre = spectrum[2 * (n - k)], bim = spectrum[2 * (n - k) + 1];
    const float s = RealFactors[2 * k], c = RealFactors[2 * k + 1];
    const float u = are + bre, v = aim + bim, d = are - bre, e = aim - bim;
    const float w = c * v - s * d;
    const float q = s * v + c * d;
    data[2 * k] = (u + w) / 2;
    data[2 * k + 1] = (e - q) / 2;
    data[2 * (n - k)] = (u - w) / 2;
    data[2 * (n - k) + 1] = (-e - q) / 2;
  }
}

// The tables come from the cache, but this plan's buffers are allocated and freed on each call; n
// is the sample count and must be even.
void CalculateRealFFT(float* buffer, std::int32_t n) {
  TFFT plan;
  plan.Length = n;
  plan.Init();
  plan.Calculate(buffer);
}

}  // namespace engine

#pragma once
// Single-precision real FFT (two real samples packed per complex value), its plans and the
// process-wide table cache shared by the transforms and the time windows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {
namespace simd {
enum class RegisterFile : std::uint8_t;
}

// Kinds of cached tables.
inline constexpr std::int32_t kTwiddleKind = 0;
inline constexpr std::int32_t kSimdTwiddleKind = 4;
inline constexpr std::int32_t kSimdWideTwiddleKind = 5;  // the same for 32-register vectors
inline constexpr std::int32_t kBitReverseKind = 100;
inline constexpr std::int32_t kDigitReverseKind = 101;
inline constexpr std::int32_t kRealSplitKind = 1000;
inline constexpr std::int32_t kSimdJoinKind = 1001;
inline constexpr std::int32_t kWindowKindBase = 10000;

enum FFTAlgorithm : std::uint8_t {
  kDirectDft = 1,
  kRadix2 = 2,
  kRadix4 = 3,
  kSimd = 5,
};

// One cached table. Reordering tables hold integers, all others singles.
struct TFactors {
  std::int32_t Kind = 0;
  void* Values = nullptr;  // 16-byte aligned, 4-byte elements
  std::int32_t Size = 0;
  std::int32_t Count = 0;

  TFactors(std::int32_t kind, std::int32_t size, std::int32_t count);
  ~TFactors();
  TFactors(const TFactors&) = delete;
  TFactors& operator=(const TFactors&) = delete;

  const float* Singles() const { return static_cast<const float*>(Values); }
  const std::int32_t* Integers() const { return static_cast<const std::int32_t*>(Values); }
};

// Process-wide cache; a table, once made, lives until the program ends.
class TFactorList {
 public:
  static TFactorList& Instance();
  const TFactors& Find(std::int32_t kind, std::int32_t size, std::int32_t count);
  std::size_t CountForTesting();

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<TFactors>> items_;
};

// Alignment of the engine's spectral buffers and tables: one cache line, which is also the
// widest vector register, so that no vector load or store straddles two lines.
inline constexpr std::size_t kVectorAlignment = 64;

// Instruction-set level of the four-wide kernels: 2 SSE2, 1 SSE, 0 none.
int SseLevel();
// Test hook: replaces the detected level; returns the previous one.
int OverrideSseLevel(int level);

enum class SimdIsa : std::uint8_t { kSse2 = 0, kAvx2 = 1, kAvx512 = 2 };
// Widest vector instruction set the SIMD paths use: the processor's best, capped by the
// limit set with LimitSimdIsa (tests use it to run the narrower kernels on wide machines).
SimdIsa ActiveSimdIsa();
SimdIsa DetectedSimdIsa();
SimdIsa LimitSimdIsa(SimdIsa limit);  // returns the previous limit

class TFFT {
 public:
  std::int32_t Points = 0;
  std::int32_t Length = 4;
  std::int32_t Stages = 0;
  const std::int32_t* ShuffleTable = nullptr;
  const float* Twiddles = nullptr;
  const float* RealFactors = nullptr;
  float* DftBuffer = nullptr;
  std::uint8_t Algorithm = 0;
  float* SimdBuffer = nullptr;
  // The self-sorting plan's two buffers in the padded layout, where it has them.
  float* PaddedBuffer = nullptr;
  std::int32_t PaddedSize = 0;
  float* SimdConstants = nullptr;
  const float* JoinFactors = nullptr;
  float* DataPtr = nullptr;

  TFFT() = default;
  ~TFFT();
  TFFT(const TFFT&) = delete;
  TFFT& operator=(const TFFT&) = delete;

  // Chooses the algorithm by the length and the processor, then takes its tables.
  void Init();
  // Same as Init but with a given algorithm; raises when it cannot serve the length.
  void InitWith(std::uint8_t algorithm);
  void Calculate(float* buffer);

  static bool HasSSE();
  static bool HasSSE2();
  static std::uint8_t ChooseAlgorithm(std::int32_t points, int sseLevel);
  static bool Supports(std::uint8_t algorithm, std::int32_t points);

 private:
  // Twiddles of the self-sorting vector transform (for algorithm 5 the same as Twiddles) and
  // the register file its pass plan was made for.
  const float* SelfSortingTwiddles = nullptr;
  simd::RegisterFile SelfSortingRegisters{};

  void ReleaseBuffers();
  void Prepare(std::uint8_t algorithm);
  void DirectDft(float* data);
  void Radix2(float* data);
  // The buffer that holds the complex transform, or null when the vector code did the split
  // step as well (the real spectrum is then in data).
  float* Radix4(float* data);
  const float* PrepareSelfSorting();
  float* SimdTransform(float* data);
  float* StaggeredWork(const float* data) const;
  void SplitStep(const float* spectrum, float* data) const;
};

// Transforms N real samples packed as N/2 complex values in place.
void CalculateRealFFT(float* buffer, std::int32_t n);

}  // namespace engine

/*
 * Computes one channel's windowed spectrum. Calculate opens a pump cycle on the first connection,
 * and PrepareInput copies the block into TimeData, widens BlockMin and BlockMax, and packs 2 ×
 * BufLength real samples into ComplexBuffer. The pump is then closed, the samples are windowed and
 * transformed, and ScaleResult multiplies by the window's gain and negates the imaginary parts.
 */
#include "modalyx/engine/real_fft.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/error_report.hpp"
#include "modalyx/engine/connections.hpp"
#include "modalyx/engine/engine_error.hpp"
#include "modalyx/engine/fft.hpp"
#include "modalyx/engine/windows.hpp"

namespace engine {
namespace {

// Ends the pump cycle of a connection on every path out of a block.
class PumpGuard {
 public:
  // Construction begins the pump and Finish ends it once, so an early return, a throw or an
  // explicit Finish each reach DataPumped exactly one time.
  explicit PumpGuard(TConnection& c) : connection_(c) { connection_.BeginPump(); }
  ~PumpGuard() { Finish(); }
  void Finish() {
    if (open_) {
      open_ = false;
      connection_.DataPumped();
    }
  }

 private:
  TConnection& connection_;
  bool open_ = true;
};

// Folds v into lo and hi four at a time, then merges the lanes and takes the last count % 4 values
// one by one; the incoming lo and hi stay part of the result.
void WidenExtremes(const float* v, std::int32_t count, float& lo, float& hi) {
  __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 x = _mm_loadu_ps(v + i);
    vlo = _mm_min_ps(vlo, x);
    vhi = _mm_max_ps(vhi, x);
  }
  alignas(16) float l[4], h[4];
  _mm_store_ps(l, vlo);
  _mm_store_ps(h, vhi);
  for (int j = 0; j < 4; ++j) {
    lo = std::min(lo, l[j]);
    hi = std::max(hi, h[j]);
  }
  for (; i < count; ++i) {
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
  }
}

}  // namespace

// Example: Hamming's mean of 0.54 gives 1 / 0.54 = 1.8518518.
float WindowGain(std::uint8_t windowType) {
  switch (windowType) {
    case kHanning:
      return 2.0f;
    case kHamming:
      return 1.8518518f;
    case kFlatTop:
      return 3.558719f;
    case kTriangle:
      return 2.0f;
    case kBlackman:
      return 2.3809524f;
    default:
      return 1.0f;
  }
}

TRealFFT::TRealFFT() { ItemKind = kComplexItem; }

bool TRealFFT::Calculate() {
  try {
    if (Connections.empty()) throw EngineError("The FFT item has no input");
    TConnection& input = *Connections.front();
    PumpGuard pump(input);
    // An empty block still ends the pump through the guard and reports no new spectrum.
    if (input.GetNumValues() == 0) return false;
    if (BufLength <= 0) throw EngineError("The FFT item has no buffer");
    PrepareInput();
    // The input is released as soon as its values are copied, before windowing and the transform
    // run.
    pump.Finish();
    Window();
    CalculateRealFFT(reinterpret_cast<float*>(ComplexBuffer), 2 * BufLength);
    ScaleResult(true);
    return true;
  } catch (const std::exception& e) {
    // HandleException as shown throws a ReportedError that names the place, so failures leave
    // Calculate as that exception.
    common::HandleException(e, "RealFFT.Calculate");
    return false;
  }
}

void TRealFFT::PrepareInput() {
  TConnection& input = *Connections.front();
  const std::int32_t m = input.GetNumValues();
  const std::int32_t pairs = m / 2;
  Prepared = 1;
  BlockMin = 3.4e38f;
  BlockMax = -3.4e38f;
  TimeData.resize(m);
  // Only whole pairs are copied, so an odd last sample is zeroed and dropped: m = 5 copies 4
  // values and sets TimeData[4] to 0.
  if (m % 2 != 0) TimeData[m - 1] = 0.0f;
  const float* values = input.GetSingleValues();
  if (values) {
    std::copy(values, values + 2 * pairs, TimeData.begin());
  } else {
    for (std::int32_t i = 0; i < 2 * pairs; ++i) TimeData[i] = input.GetSingleValueAt(i);
  }
  WidenExtremes(TimeData.data(), 2 * pairs, BlockMin, BlockMax);
  // The transform reads 2n samples: a longer block is cut, a shorter one padded with zeros.
  float* packed = reinterpret_cast<float*>(ComplexBuffer);
  // Example: m = 5 and BufLength = 4 give used = 4, and samples 4 to 7 are zeroed.
  const std::int32_t used = std::min(2 * pairs, 2 * BufLength);
  std::copy(TimeData.begin(), TimeData.begin() + used, packed);
  std::fill(packed + used, packed + 2 * BufLength, 0.0f);
}

void TRealFFT::Window() {
  float* samples = reinterpret_cast<float*>(ComplexBuffer);
  const std::int32_t count = 2 * BufLength;
  switch (WindowType) {
    case kRectangular:
      ApplyWindow(samples, count, kRectangular,
                  static_cast<std::int32_t>(std::nearbyint(WindowParam / 100.0 * count)));
      break;
    case kExponentDown:
      ApplyWindow(samples, count, kExponentDown, WindowParam == 0 ? 1 : WindowParam);
      break;
    default:
      ApplyWindow(samples, count, WindowType, 0);
      break;
  }
}

void TRealFFT::ScaleResult(bool conjugate) {
  const float g = WindowGain(WindowType);
  const float gi = conjugate ? -g : g;
  float* v = reinterpret_cast<float*>(ComplexBuffer);
  for (std::int32_t k = 0; k < BufLength; ++k) {
    v[2 * k] *= g;
    v[2 * k + 1] *= gi;
  }
}

void TRealFFT::Clear() {
  // Clears 2 × BufLength + 1 values, the capacity that ComplexCapacity allocates. The sentinels
  // let the next block's values set the extremes.
  if (ComplexBuffer) std::fill(ComplexBuffer, ComplexBuffer + 2 * BufLength + 1, TComplex{});
  BlockMin = 3.4e38f;
  BlockMax = -3.4e38f;
  LevelHold = -3.4e38f;
  Prepared = 0;
}

}  // namespace engine

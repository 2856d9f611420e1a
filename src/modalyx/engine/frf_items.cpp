/*
 * Computes each spectral line item of the FRF calculator from the complex blocks of its connected
 * inputs. Auto and cross spectra form the product of their current input blocks and fold it into
 * their held lines by the mode in FRFOptions. Under linear averaging with Accumulate set, they add
 * straight into the held lines, and LinearSumTerms hands the same sum to a caller that batches it.
 * Division and polar form are computed line by line, and transfer functions and coherence are
 * passed on to their TAveFRFCalc. Every Calculate catches std::exception, reports it through
 * HandleException and returns false.
 */
#include "modalyx/engine/frf_items.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/error_report.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/engine/connections.hpp"
#include "modalyx/engine/engine_error.hpp"
#include "modalyx/engine/averaging_kernels.hpp"

namespace engine {
namespace {

// Product block of the current inputs, kept between calls so no block allocates.
TComplex* ProductBuffer(std::int32_t n) {
  // One buffer per thread that only ever grows, so the pointer stays valid until a larger request
  // on the same thread.
  static thread_local std::vector<TComplex> buffer;
  if (static_cast<std::int32_t>(buffer.size()) < n) buffer.resize(n);
  return buffer.data();
}

std::int8_t* PeakMaskFor(std::int32_t n) {
  auto& mask = FRFOptions().PeakMask;
  // The mask is shared process-wide, so it must cover at least the n lines of this item.
  if (static_cast<std::int32_t>(mask.size()) < n) {
    throw EngineError("The peak mask holds fewer lines than the spectrum");
  }
  return mask.data();
}

// Folds the product block v into the held values A by the averaging rule.
void Average(TAveragedItem& item, const TComplex* v, bool isAuto) {
  float* held = reinterpret_cast<float*>(item.ComplexBuffer);
  const float* value = reinterpret_cast<const float*>(v);
  const std::int32_t n = item.BufLength;
  const TFRFOptions& options = FRFOptions();
  // With Accumulate 0 the block replaces the held values outright, whatever the averaging mode.
  if (!item.Accumulate) return kernels::Copy(held, value, n);
  switch (options.AverageMode) {
    case kExpAverage:
      return kernels::Blend(held, value, options.ExpWeight, n);
    case kPeakHold: {
      std::int8_t* mask = PeakMaskFor(n);
      // Only an auto item whose mask still holds kPeakUndecided in element 0 calls DecidePeaks
      // with the mask; every other case copies under the mask as it stands.
      if (isAuto && mask[0] == kPeakUndecided) return kernels::DecidePeaks(held, value, mask, n);
      return kernels::CopyMasked(held, value, mask, n);
    }
    // kLinearAverage and any unknown mode value both sum the block onto the held values.
    default:
      return kernels::Add(held, value, n);
  }
}

}  // namespace

TFRFOptions& FRFOptions() {
  static TFRFOptions options;
  return options;
}

void TComplexMathItem::Clear() {
  // Zeros all BufLength lines, and leaves an item with no buffer as it is.
  if (ComplexBuffer) std::fill(ComplexBuffer, ComplexBuffer + BufLength, TComplex{});
}

const TComplex* TComplexMathItem::InputLines(int i) const {
  // at() throws std::out_of_range for a missing input, and a connection that is not a block
  // connection casts to null. Both end in the calling Calculate's catch.
  auto* connection = dynamic_cast<TBlockConnection*>(Connections.at(i).get());
  // A source longer than this item is accepted; only its first BufLength lines are read.
  if (!connection || !connection->Source || !connection->Source->ComplexBuffer ||
      connection->Source->BufLength < BufLength) {
    throw EngineError("Input " + std::to_string(i) + " holds no spectrum of " +
                      std::to_string(BufLength) + " lines");
  }
  return connection->Source->ComplexBuffer;
}

static bool LinearSum(const TAveragedItem& item) {
  return item.Accumulate && FRFOptions().AverageMode == kLinearAverage;
}

bool TAutoCorr::Calculate() {
  try {
    if (GetConnCount() < 1) return false;
    // The linear sum adds |a|^2 directly into the held lines, with no product buffer and no call
    // to Average.
    if (LinearSum(*this)) {
      kernels::AccumulatePower(reinterpret_cast<float*>(ComplexBuffer),
                               reinterpret_cast<const float*>(InputLines(0)), BufLength);
      return true;
    }
    TComplex* v = ProductBuffer(BufLength);
    kernels::Power(reinterpret_cast<float*>(v), reinterpret_cast<const float*>(InputLines(0)),
                   BufLength);
    Average(*this, v, true);
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, "AutoCorr.Calculate");
    return false;
  }
}

bool TAveragedItem::LinearSumTerms(TLinearSumTerms& terms) const {
  // Returns false and leaves terms untouched when averaging is not a linear sum, an input is
  // missing, or there is no buffer.
  if (!LinearSum(*this) || GetConnCount() < InputCount() || !ComplexBuffer) return false;
  try {
    // Auto items get b null, which by TLinearSumTerms' rule means |a|^2 goes into the real parts.
    terms = {ComplexBuffer, InputLines(0), InputCount() > 1 ? InputLines(1) : nullptr, BufLength};
  } catch (const EngineError&) {
    return false;  // Calculate reports it
  }
  return true;
}

void TAutoCorr::SubtractCurrent() {
  const TComplex* a = InputLines(0);
  for (std::int32_t k = 0; k < BufLength; ++k) {
    // Only the real parts change because |a|^2 is real; for example, a = 3+4i takes 25 off re.
    ComplexBuffer[k].re -= a[k].re * a[k].re + a[k].im * a[k].im;
  }
}

bool TCrossCorr::Calculate() {
  try {
    if (GetConnCount() < 2) return false;
    if (LinearSum(*this)) {
      kernels::AccumulateCross(reinterpret_cast<float*>(ComplexBuffer),
                               reinterpret_cast<const float*>(InputLines(0)),
                               reinterpret_cast<const float*>(InputLines(1)), BufLength);
      return true;
    }
    TComplex* v = ProductBuffer(BufLength);
    kernels::ConjProduct(reinterpret_cast<float*>(v), reinterpret_cast<const float*>(InputLines(0)),
                         reinterpret_cast<const float*>(InputLines(1)), BufLength);
    Average(*this, v, false);
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, "CrossCorr.Calculate");
    return false;
  }
}

void TCrossCorr::SubtractCurrent() {
  const TComplex* a = InputLines(0);
  const TComplex* b = InputLines(1);
  for (std::int32_t k = 0; k < BufLength; ++k) {
    // conj(a) b, for example a = 1+2i and b = 3+i: re = 3+2 = 5, im = 1-6 = -5.
    ComplexBuffer[k].re -= a[k].re * b[k].re + a[k].im * b[k].im;
    ComplexBuffer[k].im -= a[k].re * b[k].im - a[k].im * b[k].re;
  }
}

bool TComplexDiv::Calculate() {
  try {
    if (GetConnCount() < 2) return false;
    const TComplex* a = InputLines(0);
    const TComplex* b = InputLines(1);
    for (std::int32_t k = 0; k < BufLength; ++k) {
      const float d = b[k].re * b[k].re + b[k].im * b[k].im;
      // A line whose divisor has zero magnitude becomes 0 instead of being divided.
      ComplexBuffer[k] = d == 0 ? TComplex{} : CxDivide(a[k], b[k]);
    }
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, "ComplexDiv.Calculate");
    return false;
  }
}

bool TPolarMathItem::Calculate() {
  try {
    if (GetConnCount() < 1) return false;
    const TComplex* a = InputLines(0);
    for (std::int32_t k = 0; k < BufLength; ++k) {
      // The magnitude goes in re and the phase in degrees, from -180 to 180, goes in im.
      ComplexBuffer[k] = {CxAbs(a[k]), std::atan2(a[k].im, a[k].re) * 57.29578f};
    }
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, "PolarMathItem.Calculate");
    return false;
  }
}

bool TTransferFunction::Calculate() {
  try {
    // A transfer function with no calculator is reported and Calculate returns false.
    if (!Calc) throw EngineError("The transfer function has no calculator");
    Calc->NeedData(*this);
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, "TransferFunction.Calculate");
    return false;
  }
}

bool TCoherence::Calculate() {
  try {
    if (!Calc) throw EngineError("The coherence has no calculator");
    Calc->CalculateCoherence(*this);
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, "TCoherence.Calculate");
    return false;
  }
}

}  // namespace engine

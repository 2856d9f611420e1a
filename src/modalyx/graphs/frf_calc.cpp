/*
 * Connects a running averaged-FRF estimator to the live display. Each shown curve uses one of the
 * fixed slots: the slot's polar converter reads the channel's transfer function through a
 * connection, and its coherence item reads the estimator. PrepareChannels first computes the
 * responses still missing, in one batch. ReadChannel then copies the magnitude, plus a second
 * quantity chosen by the display mode, into the caller's arrays. Colour, name, units and range are
 * found through the transfer function's response and excitation indices, and EngineError is raised
 * when Estimator is unset or an index does not resolve.
 */
#include "modalyx/graphs/frf_calc.hpp"

#include <algorithm>
#include <cmath>

#include "modalyx/engine/engine_error.hpp"

namespace graphs {

TFRFCalc::TFRFCalc() {
  for (auto& slot : Slots) {
    // Each slot's connection is created once and registered with its polar item; ReadChannel only
    // points it at another FRF.
    slot = std::make_unique<Slot>();
    slot->Input = std::make_shared<engine::TComplexBlockConnection>();
    slot->Polar.AddConnection(slot->Input);
  }
}

void TFRFCalc::SetLines(std::int32_t n) {
  // Resizing all 64 slots is skipped when the count is unchanged, which matters because
  // ReadChannel calls this on every read.
  if (n == lines_) return;
  for (auto& slot : Slots) {
    slot->Polar.SetBufLength(n);
    slot->Coherence.SetBufLength(n);
  }
  lines_ = n;
}

engine::TAveFRFCalc& TFRFCalc::Calc() const {
  if (Estimator == nullptr) throw engine::EngineError("The FRF display has no estimator");
  return *Estimator;
}

// Without an estimator, the size last set here is reported.
std::int32_t TFRFCalc::Lines() const { return Estimator ? Estimator->LineCount : lines_; }

std::recursive_mutex& TFRFCalc::EstimatorLock() {
  // A private mutex takes the estimator's place when none is bound, so callers always have a lock
  // to take.
  return Estimator ? Estimator->Lock : unboundLock_;
}

bool TFRFCalc::WaitingForResult() const {
  // This is true while there is nothing to show: no estimator, not connected, or no average taken
  // yet.
  return Estimator == nullptr || !Estimator->Connected || Estimator->AvgCount == 0;
}

std::int32_t TFRFCalc::ChannelCount() const {
  return Estimator ? static_cast<std::int32_t>(Estimator->TransferList.size()) : 0;
}

std::int32_t TFRFCalc::ExcitationCount() const { return Estimator ? Estimator->ExcCount() : 0; }

engine::TTransferFunction& TFRFCalc::Transfer(std::int32_t index) const {
  const auto& list = Calc().TransferList;
  if (index < 0 || index >= static_cast<std::int32_t>(list.size()) || list[index] == nullptr)
    throw engine::EngineError("No FRF for channel " + std::to_string(index));
  return *list[index];
}

host::IChannel& TFRFCalc::ResponseChannel(std::int32_t index) const {
  const int r = Transfer(index).RespIndex;
  const auto& entries = Calc().RespEntries;
  if (r < 0 || r >= static_cast<int>(entries.size()) || !entries[r]->Channel)
    throw engine::EngineError("Response channel " + std::to_string(r) + " is not connected");
  return *entries[r]->Channel;
}

host::IChannel& TFRFCalc::ExcitationChannel(std::int32_t index) const {
  const int e = Transfer(index).ExcIndex;
  const auto& entries = Calc().ExcEntries;
  if (e < 0 || e >= static_cast<int>(entries.size()) || !entries[e]->Channel)
    throw engine::EngineError("Excitation channel " + std::to_string(e) + " is not connected");
  return *entries[e]->Channel;
}

void TFRFCalc::PrepareChannels(const std::int32_t* indices, std::int32_t count) {
  // responses_ is cleared only after this check, so an unconnected estimator leaves the previous
  // list as it was.
  if (Estimator == nullptr || !Estimator->Connected) return;
  responses_.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    const engine::TTransferFunction& frf = Transfer(indices[i]);
    // FRFs that are already valid are skipped. The rest add their response index once: channels 0
    // and 1 sharing response 3 queue 3 a single time.
    if (frf.Valid) continue;
    if (std::find(responses_.begin(), responses_.end(), frf.RespIndex) == responses_.end()) {
      responses_.push_back(frf.RespIndex);
    }
  }
  if (!responses_.empty()) Estimator->CalculateResponses(responses_);
}

void TFRFCalc::ReadChannel(std::int32_t index, std::int32_t slotIndex, std::uint8_t displayMode,
                           float* amp, float* sec, std::int32_t lines) {
  if (slotIndex < 0 || slotIndex >= kSlots)
    throw engine::EngineError("No FRF slot " + std::to_string(slotIndex));
  engine::TTransferFunction& frf = Transfer(index);
  Slot& slot = *Slots[slotIndex];
  // The slot buffers are set to the estimator's line count before the polar item is calculated.
  SetLines(Calc().LineCount);
  frf.Calculate();
  slot.Input->ConnectToSource(static_cast<engine::TMathItem*>(&frf));
  if (!slot.Polar.Calculate())
    throw engine::EngineError("The FRF of channel " + std::to_string(index) + " is not ready");
  // Coherence is wired on every read, but it is calculated, and required, only in coherence mode.
  slot.Coherence.Calc = Estimator;
  slot.Coherence.RespIndex = frf.RespIndex;
  if (displayMode == kShowCoherence && !slot.Coherence.Calculate())
    throw engine::EngineError("No coherence for channel " + std::to_string(index));
  const int n = std::min({lines, slot.Polar.BufLength, frf.BufLength});
  const engine::TComplex* polar = slot.Polar.ComplexBuffer;
  const engine::TComplex* h = frf.ComplexBuffer;
  const engine::TComplex* coherence = slot.Coherence.ComplexBuffer;
  for (int i = 0; i < n; ++i) {
    amp[i] = polar[i].re;
    switch (displayMode) {
      case kShowCoherence:
        sec[i] = coherence[i].re;
        break;
      case kShowPhase:
        sec[i] = polar[i].im;
        break;
      case kShowReal:
        sec[i] = h[i].re;
        break;
      default:
        sec[i] = h[i].im;
    }
  }
  std::fill(amp + n, amp + lines, 0.0f);
  std::fill(sec + n, sec + lines, 0.0f);
}

Color TFRFCalc::ChannelColor(std::int32_t index) const {
  // Only the low 24 bits of the channel colour are kept.
  return static_cast<Color>(ResponseChannel(index).Color()) & 0xFFFFFF;
}

std::string TFRFCalc::ChannelName(std::int32_t index) const {
  return ResponseChannel(index).Name();
}

std::string TFRFCalc::ResponseUnits(std::int32_t index) const {
  return ResponseChannel(index).Unit();
}

std::string TFRFCalc::ExcitationUnits(std::int32_t index) const {
  return ExcitationChannel(index).Unit();
}

double TFRFCalc::RangeRatio(std::int32_t index) const {
  auto limit = [](const host::IChannel& c) {
    return std::max(std::abs(c.RangeMin()), std::abs(c.RangeMax()));
  };
  const double exc = limit(ExcitationChannel(index));
  // The negated test rejects NaN as well as zero and negative limits.
  if (!(exc > 0)) throw engine::EngineError("The excitation channel has no range");
  // This is a full-scale ratio in percent: a response range of ±5 over an excitation range of ±100
  // gives 100·5/100 = 5.
  return 100 * limit(ResponseChannel(index)) / exc;
}

}  // namespace graphs

// The live FRF display's view of the running estimator: per shown curve a polar converter
// (magnitude, phase in degrees) fed from the channel's FRF and a coherence item, in 64 slots
// whose buffers are sized once per line count.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/engine/connections.hpp"
#include "modalyx/graphs/frf_graph.hpp"

namespace graphs {

class TFRFCalc : public FrfLiveSource {
 public:
  static constexpr int kSlots = 64;

  struct Slot {
    std::shared_ptr<engine::TComplexBlockConnection> Input;
    engine::TPolarMathItem Polar;
    engine::TCoherence Coherence;
  };

  TFRFCalc();

  engine::TAveFRFCalc* Estimator = nullptr;
  std::array<std::unique_ptr<Slot>, kSlots> Slots;

  // Resizes every slot when n changes.
  void SetLines(std::int32_t n);
  std::int32_t Lines() const override;

  std::recursive_mutex& EstimatorLock() override;
  bool WaitingForResult() const override;
  std::int32_t ChannelCount() const override;
  std::int32_t ExcitationCount() const override;
  // The FRFs of the shown channels' responses in one pass over the lines (one factorisation
  // of the excitation spectra per line serves them all).
  void PrepareChannels(const std::int32_t* indices, std::int32_t count) override;
  void ReadChannel(std::int32_t index, std::int32_t slot, std::uint8_t displayMode, float* amp,
                   float* sec, std::int32_t lines) override;
  Color ChannelColor(std::int32_t index) const override;
  std::string ChannelName(std::int32_t index) const override;
  std::string ResponseUnits(std::int32_t index) const override;
  std::string ExcitationUnits(std::int32_t index) const override;
  double RangeRatio(std::int32_t index) const override;

 private:
  engine::TAveFRFCalc& Calc() const;
  engine::TTransferFunction& Transfer(std::int32_t index) const;
  host::IChannel& ResponseChannel(std::int32_t index) const;
  host::IChannel& ExcitationChannel(std::int32_t index) const;

  std::int32_t lines_ = 0;
  std::vector<int> responses_;  // kept between paints
  std::recursive_mutex unboundLock_;
};

}  // namespace graphs

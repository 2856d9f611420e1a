// The modal structure: modes with shapes over nodes and directions, driven by one force at the
// excitation point; gives the modal responses from which every accelerometer's signal is a
// weighted sum, and both the continuous and the simulated frequency responses.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "simhost/lab_config.hpp"
#include "simhost/mode_filter.hpp"
#include "simhost/point_label.hpp"

namespace simhost {

class ModalModel {
 public:
  ModalModel(const ModalConfig& config, double sampleRate);

  std::size_t ModeCount() const { return filters_.size(); }
  // Signed shape coefficient of mode r at a point (0 for points the model does not know).
  double Shape(std::size_t mode, const PointLabel& point) const;
  // Acceleration per force, response at `response` for force at `excitation`.
  std::complex<double> ContinuousFrf(const PointLabel& response, const PointLabel& excitation,
                                     double frequencyHz) const;
  std::complex<double> SimulatedFrf(const PointLabel& response, const PointLabel& excitation,
                                    double frequencyHz) const;
  double MaxFitError() const;
  const ModeFilter& Filter(std::size_t mode) const { return filters_[mode]; }

  // Back to rest; then Prime with the first ModeFilter::kLookahead force samples.
  void Reset();
  void Prime(const float* force, const PointLabel& excitation);
  // Takes the next `count` force samples at `excitation`; ModeResponse(r) then holds the
  // response of mode r per unit shape coefficient for the `count` samples that lag
  // ModeFilter::kLookahead behind the newest force sample.
  void Process(const float* force, std::int32_t count, const PointLabel& excitation);
  const std::vector<float>& ModeResponse(std::size_t mode) const { return responses_[mode]; }

 private:
  std::vector<ModeConfig> modes_;
  std::vector<ModeFilter> filters_;
  std::vector<double> modalForce_;
  std::vector<double> modalResponse_;
  std::vector<std::vector<float>> responses_;
};

}  // namespace simhost

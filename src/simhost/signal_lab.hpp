// The lab behind the channels: routes every channel to its signal source and renders chunks of
// all channels together (modal structure with hammer or shaker, rotor, generators).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simhost/excitation.hpp"
#include "simhost/gaussian_noise.hpp"
#include "simhost/lab_config.hpp"
#include "simhost/modal_model.hpp"
#include "simhost/point_label.hpp"
#include "simhost/rotor_model.hpp"
#include "simhost/source_definition.hpp"

namespace simhost {

class Channel;

class SignalLab {
 public:
  // Starts all models at sample 0 of a run.
  SignalLab(const LabConfig& config, double sampleRate);

  // Back to sample 0 with every model at rest and every random stream at its start.
  void Restart();
  const LabConfig& Config() const { return config_; }
  double SampleRate() const { return rate_; }
  const ModalModel& Modal() const { return modal_; }
  RotorModel& Rotor() { return rotor_; }
  const RotorModel& Rotor() const { return rotor_; }

  // Reads every channel's source, point and range (call whenever channels changed).
  void Route(const std::vector<std::shared_ptr<Channel>>& channels);
  const PointLabel& ExcitationPoint() const { return excitation_; }
  // Point a channel is modelled at (valid after Route).
  PointLabel PointOf(std::size_t channel) const { return routes_.at(channel).point; }

  // Renders samples [Position(), Position() + count) of every routed channel into out[i].
  void Render(std::int32_t count, std::vector<std::vector<float>>& out);
  std::int64_t Position() const { return position_; }

 private:
  struct ChannelRoute {
    SourceSpec source;
    PointLabel point;
    float low = 0;
    float high = 0;
    GaussianNoise noise{0, 0};
    std::vector<float> shape;  // accelerometer: signed shape coefficient per mode
  };
  void RenderChannel(ChannelRoute& route, std::int32_t count, float* out);

  LabConfig config_;
  double rate_;
  ModalModel modal_;
  RotorModel rotor_;
  std::unique_ptr<ForceSource> force_;
  std::vector<float> forceChunk_;
  std::vector<float> ahead_;  // force rendered ahead of the position for the mode filters
  std::vector<float> newForce_;
  PointLabel excitation_;
  std::vector<ChannelRoute> routes_;
  std::int64_t position_ = 0;
};

}  // namespace simhost

// A complete host setup: sample rate, lab models and the input channels.
#pragma once

#include <vector>

#include "simhost/channel_properties.hpp"
#include "simhost/lab_config.hpp"

namespace simhost {

struct Setup {
  double sampleRate = 2560;
  LabConfig lab;
  std::vector<ChannelProperties> channels;
};

// Key of the index-th channel of a group (1 input channels, 8 plugin channels).
host::ChannelKey MakeChannelKey(std::int16_t group, std::int32_t serial);

// The setup after NewSetup: a force hammer and seven accelerometers on an eight-node beam,
// a rotor with speed, two vibration planes and their amplitude and phase, a sine and a noise
// generator. The first two channels are used.
Setup DefaultSetup();

}  // namespace simhost

// A complete host setup: sample rate, lab models and the input channels.
#pragma once

#include <vector>

#include "host/guid.hpp"
#include "host/variant.hpp"
#include "simhost/channel_properties.hpp"
#include "simhost/lab_config.hpp"
#include "simhost/module_bus_config.hpp"

namespace simhost {

// A plugin's part of the setup: what its SaveSetup answered (null when it had no part) and
// whether it was enabled.
struct PluginPart {
  host::Guid classId;
  bool enabled = true;
  host::SetupBlob blob;
};

// A display holding a visual control: the control's class, the keys of the channels assigned
// to it (in order of assignment) and the control's own setup stream.
struct DisplayPart {
  host::Guid control;
  std::vector<host::ChannelKey> channels;
  host::SetupBlob stream;
};

struct Setup {
  double sampleRate = 2560;
  LabConfig lab;
  std::vector<ChannelProperties> channels;
  // True when the host's own clock drives acquisition even if a plugin offers a master clock
  // (a plugin then sees "another master clock configured").
  bool hostClock = false;
  std::vector<PluginPart> plugins;
  std::vector<DisplayPart> displays;
  // The module bus: positions and fitted modules (none unless the setup has them).
  ModuleBusConfig moduleBus;
};

// The part of `setup` for plugin class `classId`; null when it has none.
const PluginPart* FindPluginPart(const Setup& setup, const host::Guid& classId);

// Key of the index-th channel of a group (1 input channels, 8 plugin channels).
host::ChannelKey MakeChannelKey(std::int16_t group, std::int32_t serial);

// The setup after NewSetup: a force hammer and seven accelerometers on an eight-node beam,
// a rotor with speed, two vibration planes and their amplitude and phase, a sine and a noise
// generator. The first two channels are used.
Setup DefaultSetup();

}  // namespace simhost

/*
 * Builds the setup that NewSetup starts from and the channel keys it uses. DefaultSetup fills a
 * Setup with five damped beam modes, whose shapes are computed per node and direction. It then
 * adds seventeen input channels made by Input, each keyed in group 1 by its position.
 * FindPluginPart looks up a plugin's stored part by its class.
 */
#include "simhost/setup.hpp"

#include <cmath>
#include <numbers>

namespace simhost {

// Splits serial into its low 16 bits (word 1) and bits 16 to 30 (word 2), masking the top bit so
// word 2 stays non-negative. For example, serial 70000 gives word 1 = 4464 and word 2 = 1.
host::ChannelKey MakeChannelKey(std::int16_t group, std::int32_t serial) {
  host::ChannelKey key;
  key.SetWord(0, group);
  key.SetWord(1, static_cast<std::int16_t>(serial & 0xFFFF));
  key.SetWord(2, static_cast<std::int16_t>((serial >> 16) & 0x7FFF));
  key.SetWord(3, 0x4853);  // "SH"
  return key;
}

// Linear scan that returns the first part with that class. The pointer stays valid only while
// setup.plugins is not resized or destroyed.
const PluginPart* FindPluginPart(const Setup& setup, const host::Guid& classId) {
  for (const PluginPart& part : setup.plugins) {
    if (part.classId == classId) return &part;
  }
  return nullptr;
}

namespace {

// Makes an analog input in group 1 whose display limits start equal to its measuring range,
// narrowed to float. All other properties keep their defaults.
ChannelProperties Input(std::int32_t index, const std::string& name, const std::string& unit,
                        double low, double high, const std::string& source,
                        const std::string& description, std::int32_t color) {
  ChannelProperties p;
  p.key = MakeChannelKey(1, index);
  p.name = name;
  p.unit = unit;
  p.rangeMin = low;
  p.rangeMax = high;
  p.displayMin = static_cast<float>(low);
  p.displayMax = static_cast<float>(high);
  p.source = source;
  p.description = description;
  p.color = color;
  p.typeCode = kTypeAnalogInput;
  return p;
}

}  // namespace

Setup DefaultSetup() {
  Setup setup;
  setup.sampleRate = 2560;
  setup.lab.seed = 1;
  // Bending modes of a free beam sampled at 8 nodes; small lateral (Y) and axial (X) parts.
  const double frequencies[] = {38, 104, 205, 338, 505};
  const double dampings[] = {0.02, 0.015, 0.012, 0.01, 0.01};
  const int nodes = 8;
  for (int r = 0; r < 5; ++r) {
    ModeConfig mode;
    mode.frequency = frequencies[r];
    mode.damping = dampings[r];
    for (int n = 1; n <= nodes; ++n) {
      // x is the node's centre along a unit beam: node 1 sits at 0.0625 and node 8 at 0.9375. For
      // mode 1 at node 1, z = 0.4·cos(π·0.0625) + 0.05 ≈ 0.442314, Y = 0.1·z·x ≈ 0.002764 and X =
      // 0.02·x = 0.00125, each rounded to six decimals.
      const double x = (n - 0.5) / nodes;
      // Odd-indexed modes shift every Z coefficient by −0.05, even-indexed ones by +0.05.
      const double z = 0.4 * std::cos((r + 1) * std::numbers::pi * x) + 0.05 * (r % 2 ? -1 : 1);
      mode.shape[std::to_string(n) + "Z"] = std::round(z * 1e6) / 1e6;
      mode.shape[std::to_string(n) + "Y"] = std::round(0.1 * z * x * 1e6) / 1e6;
      mode.shape[std::to_string(n) + "X"] = std::round(0.02 * (r + 1) * x * 1e6) / 1e6;
    }
    setup.lab.modal.modes.push_back(mode);
  }
  static const std::int32_t colors[] = {0x0000FF, 0x00A000, 0xFF0000, 0x00A0A0,
                                        0xA000A0, 0xA0A000, 0x404040, 0x0080FF};
  auto& c = setup.channels;
  c.push_back(Input(0, "1Z+", "N", -1000, 1000, "force", "Hammer force", colors[0]));
  for (int n = 1; n <= 7; ++n) {
    c.push_back(Input(n, std::to_string(n) + "Z+", "m/s^2", -500, 500, "accel", "Accelerometer",
                      colors[n % 8]));
  }
  c.push_back(Input(8, "Speed", "rpm", 0, 6000, "rotor.speed", "Rotor speed", colors[1]));
  c.push_back(Input(9, "Vib 1", "um", -200, 200, "rotor.vibration plane=1", "Plane 1", colors[2]));
  c.push_back(Input(10, "Vib 2", "um", -200, 200, "rotor.vibration plane=2", "Plane 2", colors[3]));
  c.push_back(
      Input(11, "Amp 1", "um", 0, 200, "rotor.amplitude plane=1", "1x amplitude", colors[4]));
  c.push_back(Input(12, "Phase 1", "deg", 0, 360, "rotor.phase plane=1", "1x phase", colors[5]));
  c.push_back(
      Input(13, "Amp 2", "um", 0, 200, "rotor.amplitude plane=2", "1x amplitude", colors[6]));
  c.push_back(Input(14, "Phase 2", "deg", 0, 360, "rotor.phase plane=2", "1x phase", colors[7]));
  c.push_back(
      Input(15, "Sine", "V", -10, 10, "sine amplitude=1 frequency=50", "Generator", colors[0]));
  c.push_back(Input(16, "Noise", "V", -10, 10, "noise rms=0.5", "Generator", colors[1]));
  // Only the hammer force and the first accelerometer start as used.
  c[0].used = true;
  c[1].used = true;
  return setup;
}

}  // namespace simhost

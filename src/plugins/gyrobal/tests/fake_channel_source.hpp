#pragma once

#include <array>
#include <complex>
#include <numbers>
#include <string>

#include "channel_source.hpp"

namespace gyrobal::testing {

// Host channels as a test sets them.
class FakeChannelSource : public ChannelSource {
 public:
  int Count() const override { return count; }
  double Value(int index) const override { return values.at(static_cast<std::size_t>(index)); }
  std::string Unit(int index) const override { return units.at(static_cast<std::size_t>(index)); }
  double NewestSampleTime() const override { return time; }
  bool Acquiring() const override { return acquiring; }

  // Sets the amplitude and phase channels of `sensor` from a vibration vector.
  void SetVector(int sensor, std::complex<double> v) {
    values[sensor * 2] = std::abs(v);
    values[sensor * 2 + 1] = std::arg(v) * 180.0 / std::numbers::pi;
  }

  int count = 3;
  std::array<double, 5> values{};
  std::array<std::string, 5> units{"mm/s", "deg", "rpm", "", ""};
  double time = 0.0;
  bool acquiring = true;
};

}  // namespace gyrobal::testing

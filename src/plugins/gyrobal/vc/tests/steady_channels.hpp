// Channels that always read the same rotor: for the link tests, in this process and the peer.
#pragma once

#include <array>
#include <string>

#include "plot_state.hpp"

namespace gyrobal::vc::testing {

class SteadyChannels : public ControlChannels {
 public:
  int Count() const override { return 5; }
  double Value(int i) const override { return values[static_cast<std::size_t>(i)]; }
  std::string Unit(int i) const override { return i == 1 || i == 3 ? "deg" : i == 4 ? "rpm" : "um"; }
  std::string Name(int i) const override { return "Channel " + std::to_string(i); }
  double NewestSampleTime() const override { return time += 0.5; }
  bool Acquiring() const override { return true; }

  std::array<double, 5> values{40, 30, 25, 200, 1500};
  mutable double time = 1.0;
};

}  // namespace gyrobal::vc::testing

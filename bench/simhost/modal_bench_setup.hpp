// The host setup both host benchmarks run: 64 channels of the modal structure (one shaker
// force, 63 accelerometers) at 51 200 samples/s, two seconds of history.
#pragma once

#include <string>

#include "simhost/app.hpp"

namespace simhost::bench {

inline constexpr int kChannels = 64;
inline constexpr double kRate = 51200;

inline Options ModalBenchOptions() {
  Setup setup = DefaultSetup();
  setup.sampleRate = kRate;
  setup.lab.modal.excitation = "shaker";
  setup.channels.clear();
  for (int i = 0; i < kChannels; ++i) {
    ChannelProperties c;
    c.key = MakeChannelKey(1, i);
    c.used = true;
    if (i == 0) {
      c.name = "1Z+";
      c.source = "force";
      c.rangeMin = -1000;
      c.rangeMax = 1000;
    } else {
      c.name = std::to_string(1 + i % 8) + "XYZ"[i % 3] + "+";
      c.source = "accel";
      c.rangeMin = -500;
      c.rangeMax = 500;
    }
    setup.channels.push_back(c);
  }
  Options options;
  options.defaultSetup = setup;
  options.historySeconds = 2;
  return options;
}

}  // namespace simhost::bench

// Real-time factor of the replacement host: 64 channels of the modal structure (one shaker
// force, 63 accelerometers) at 51 200 samples/s, acquired into the channel rings on one core.
#include <chrono>
#include <cstdio>
#include <string>

#include "simhost/app.hpp"

int main() {
  constexpr int kChannels = 64;
  constexpr double kRate = 51200;
  constexpr double kSeconds = 20;
  simhost::Setup setup = simhost::DefaultSetup();
  setup.sampleRate = kRate;
  setup.lab.modal.excitation = "shaker";
  setup.channels.clear();
  for (int i = 0; i < kChannels; ++i) {
    simhost::ChannelProperties c;
    c.key = simhost::MakeChannelKey(1, i);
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
  simhost::Options options;
  options.defaultSetup = setup;
  options.historySeconds = 2;
  auto app = simhost::CreateApp(options);
  app->SetRunMode(host::kRunModeModalyx);
  app->AdvanceSamples(static_cast<std::int64_t>(kRate));  // warm up
  const auto start = std::chrono::steady_clock::now();
  app->AdvanceSamples(static_cast<std::int64_t>(kRate * kSeconds));
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  std::printf("simhost channels=%d rate=%d realtime_factor=%.1f\n", kChannels,
              static_cast<int>(kRate), kSeconds / wall.count());
  return 0;
}

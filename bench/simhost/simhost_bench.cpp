// Real-time factor of the replacement host: 64 channels of the modal structure (one shaker
// force, 63 accelerometers) at 51 200 samples/s, acquired into the channel rings on one core.
#include <chrono>
#include <cstdio>
#include <string>

#include "modal_bench_setup.hpp"
#include "simhost/app.hpp"

int main() {
  using simhost::bench::kChannels;
  using simhost::bench::kRate;
  constexpr double kSeconds = 20;
  auto app = simhost::CreateApp(simhost::bench::ModalBenchOptions());
  app->SetRunMode(host::kRunModeModalyx);
  app->AdvanceSamples(static_cast<std::int64_t>(kRate));  // warm up
  const auto start = std::chrono::steady_clock::now();
  app->AdvanceSamples(static_cast<std::int64_t>(kRate * kSeconds));
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  std::printf("simhost channels=%d rate=%d realtime_factor=%.1f\n", kChannels,
              static_cast<int>(kRate), kSeconds / wall.count());
  return 0;
}

// Cost of plugin hosting: the 64-channel modal setup at 51 200 samples/s with 0, 1 and 8 test
// plugins loaded through the real loader. Each plugin reads the newest value of every used
// channel and adds one asynchronous value per chunk. Prints the real-time factor and the extra
// time per chunk spent inside the plugins' notifications.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "modal_bench_setup.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "test_plugin_probe.hpp"

namespace {

using simhost::bench::kChannels;
using simhost::bench::kRate;
constexpr double kSeconds = 20;

struct Result {
  double wallSeconds;
  double pluginSeconds;  // inside plugin calls
};

// kSeconds of acquisition with `plugins` bench plugins.
Result Run(int plugins, const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  common::RegistryStore store(folder);
  for (int n = 0; n < plugins; ++n) {
    const host::Guid classId = simhost::testing::BenchPluginClass(n);
    auto record =
        store.OpenKey(simhost::kMachineRoot,
                      std::string(simhost::kPluginListKey) + "\\Bench" + std::to_string(n), true);
    record->WriteString("GUID", classId.ToString());
    record->WriteString("Name", "Bench" + std::to_string(n));
    store.OpenKey(simhost::kMachineRoot, simhost::ClassServerKey(classId), true)
        ->WriteString("", SIMHOST_TEST_PLUGIN);
  }
  auto app = simhost::CreateApp(simhost::bench::ModalBenchOptions());
  simhost::PluginHost host(app);
  host.LoadRegistered(store);
  host.Start();
  if (static_cast<int>(host.Count()) != plugins || !app->ErrorMessages().empty()) {
    std::fprintf(stderr, "plugins not loaded: %s\n",
                 app->ErrorMessages().empty() ? "?" : app->ErrorMessages().front().c_str());
    std::exit(1);
  }
  app->SetRunMode(host::kRunModeModalyx);
  app->AdvanceSamples(static_cast<std::int64_t>(kRate));  // warm up
  const auto inPlugins = host.CallTime();
  const auto start = std::chrono::steady_clock::now();
  app->AdvanceSamples(static_cast<std::int64_t>(kRate * kSeconds));
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const std::chrono::duration<double> plugged = host.CallTime() - inPlugins;
  app->Stop();
  return {wall.count(), plugged.count()};
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("simhost_plugins_bench_" + std::to_string(::getpid()));
  const double chunks = kSeconds * 1000.0 / simhost::Options{}.refreshIntervalMs;
  for (int plugins : {0, 1, 8}) {
    const Result r = Run(plugins, folder);
    std::printf("simhost_plugins plugins=%d notify_us_per_chunk=%.2f realtime_factor=%.1f\n",
                plugins, r.pluginSeconds / chunks * 1e6, kSeconds / r.wallSeconds);
  }
  std::filesystem::remove_all(folder);
  return 0;
}

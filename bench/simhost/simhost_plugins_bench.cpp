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

#include "simhost/plugins/plugin_host.hpp"
#include "test_plugin_probe.hpp"

namespace {

constexpr int kChannels = 64;
constexpr double kRate = 51200;
constexpr double kSeconds = 20;

simhost::Options ModalOptions() {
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
  return options;
}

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
  auto app = simhost::CreateApp(ModalOptions());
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

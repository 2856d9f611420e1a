// One chunk's refresh of the host's window program: the 64-channel modal setup at 51 200
// samples/s, 8 bench plugins loaded through the real loader (the first one's setup page shown
// in its tab) and 4 displays of the recording control with two channels each. After every
// 100 ms chunk the window refreshes the channel watch (and its scope), the displays (each
// paints again), the rotor panel, the log and the status bar.
//
// refresh_ms is that refresh per chunk with the widgets' paints (the Displays page and the
// channel watch in view); tick_ms the whole tick (producing the chunk, the
// plugins' notifications and their page repaint, then the refresh).
#include <unistd.h>

#include <QApplication>
#include <QDockWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "modal_bench_setup.hpp"
#include "plugins/runtime/suite_runtime.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/window/forms/host_main_window.hpp"
#include "simhost/window/scripted_files.hpp"
#include "test_plugin_probe.hpp"

namespace {

using namespace simhost::window;
namespace fs = std::filesystem;
constexpr int kPlugins = 8;
constexpr int kDisplays = 4;
constexpr int kChunks = 100;


void Register(const fs::path& registry) {
  common::RegistryStore store(registry);
  for (int n = 0; n < kPlugins; ++n) {
    const host::Guid classId = simhost::testing::BenchPluginClass(n);
    auto record = store.OpenKey(simhost::kMachineRoot,
                                std::string(simhost::kPluginListKey) + "\\Bench" +
                                    std::to_string(n),
                                true);
    record->WriteString("GUID", classId.ToString());
    record->WriteString("Name", "Bench" + std::to_string(n));
    store.OpenKey(simhost::kMachineRoot, simhost::ClassServerKey(classId), true)
        ->WriteString("", SIMHOST_TEST_PLUGIN);
  }
  ::setenv("SUITE_REGISTRY_ROOT", registry.c_str(), 1);
  simhost::CallServerRegistration(SIMHOST_RECORDING_CONTROL, false);
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "simhost_window bench: %s\n", why.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const fs::path work = fs::temp_directory_path() / ("simhost_window_bench_" + std::to_string(::getpid()));
  fs::remove_all(work);
  Register(work / "registry");
  // A message box would wait for a click; the bench fails on any message instead.
  auto messages = std::make_shared<common::ScriptedMessageService>();
  runtime::InstallMessageService(messages);
  double refresh = 0;
  double tick = 0;
  {
    HostSession session(ParseProgramOptions({"--folder", (work / "host").string(), "--registry",
                                             (work / "registry").string()}),
                        simhost::bench::ModalBenchOptions());
    session.Start();
    if (session.Plugins().Count() != kPlugins) Fail("plugins not loaded");
    ScriptedFileChooser files;  // no answers: every dialog cancelled
    HostMainWindow window(session, files);
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    window.SetupTabs()->setCurrentIndex(1);
    for (int d = 0; d < kDisplays; ++d) {
      if (!window.Displays()->AddDisplay(0)) Fail("display not placed");
      DisplayOptionsPanel& panel = *window.DisplayOptions();
      for (int c = 0; c < 2; ++c) {
        panel.ChannelChoice()->setCurrentIndex(2 * d + c);
        panel.AssignButton()->click();
      }
    }
    // The displays and the channel watch in view (the plugin's page repaints inside the tick).
    window.MainTabs()->setCurrentIndex(1);
    window.findChild<QDockWidget*>("ChannelWatchDock")->raise();
    window.Watch()->Table()->selectRow(1);  // the scope on an accelerometer
    QApplication::processEvents();
    window.Commands().Start();
    for (int i = 0; i < 10; ++i) window.Step(0.1);  // warm up
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < kChunks; ++i) {
      const auto start = Clock::now();
      window.Commands().Tick(0.1);
      const auto produced = Clock::now();
      window.RefreshPanels();
      QApplication::processEvents();  // the widgets' paints
      const auto end = Clock::now();
      refresh += std::chrono::duration<double, std::milli>(end - produced).count();
      tick += std::chrono::duration<double, std::milli>(end - start).count();
    }
    if (!session.App().ErrorMessages().empty()) Fail(session.App().ErrorMessages().front());
    if (!messages->messages.empty()) Fail(messages->messages.front().text);
    window.close();
  }
  runtime::InstallMessageService(nullptr);
  fs::remove_all(work);
  std::printf("simhost_window refresh_ms=%.2f channels=%d plugins=%d displays=%d tick_ms=%.2f\n",
              refresh / kChunks, simhost::bench::kChannels, kPlugins, kDisplays, tick / kChunks);
  return 0;
}

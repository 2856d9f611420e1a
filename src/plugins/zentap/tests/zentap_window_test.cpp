// Zentap in the replacement host's window program, as a user meets it: the plugin is found in
// the registry at start, discovers the simulated modules, shows its setup page in its tab,
// supplies the host's clock, and its channels go live in the channel watch once acquisition
// runs.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "platform/es400/es400_sim.h"
#include "plugins/runtime/suite_runtime.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/window/forms/host_main_window.hpp"
#include "simhost/window/scripted_files.hpp"

namespace {

namespace fs = std::filesystem;
using simhost::window::HostMainWindow;
using simhost::window::HostSession;

es4xx_sim::Api& Sim() {
  static void* library =
      ::dlopen((fs::path(ZENTAP_PLUGIN_DIR) / "ES400Driver_cdecl.dll").c_str(), RTLD_NOW);
  static es4xx_sim::Api api = es4xx_sim::Api::resolve(library);
  return api;
}

TEST(ZentapInTheHostWindow, DiscoversSuppliesTheClockAndItsChannelsGoLive) {
  static int argc = 1;
  static char name[] = "zentap_window_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  ASSERT_TRUE(Sim().ok());
  const fs::path dir = fs::temp_directory_path() / ("zentap_window_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ::setenv("SUITE_REGISTRY_ROOT", (dir / "registry").c_str(), 1);
  ::unsetenv("ZENTAP_DRIVER_FOLDER");
  ASSERT_NO_THROW(simhost::CallServerRegistration(ZENTAP_PLUGIN, false));
  Sim().Reset();
  Sim().SetStepped(true);
  const ES4xxHandle chain = Sim().AddChain("192.168.40.10");
  Sim().AddModule(chain, ES4XX_TYPE_ES411, 411001);
  Sim().AddModule(chain, ES4XX_TYPE_ES420, 420001);
  auto messages = std::make_shared<common::ScriptedMessageService>();
  runtime::InstallMessageService(messages);
  {
    HostSession session(simhost::window::ParseProgramOptions(
        {"--folder", (dir / "host").string(), "--registry", (dir / "registry").string()}));
    session.Start();
    simhost::window::ScriptedFileChooser files;
    HostMainWindow window(session, files);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Its setup page in its tab: the chain's tab and the module channels in the grid.
    ASSERT_EQ(window.SetupTabs()->count(), 2);
    EXPECT_EQ(window.SetupTabs()->tabText(1), "Zentap");
    window.SetupTabs()->setCurrentIndex(1);
    QApplication::processEvents();
    QWidget* page = window.PageHolder(0);
    ASSERT_FALSE(page->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(window.StatusText().toStdString().substr(window.StatusText().size() - 13),
              "Clock: Zentap");

    // Acquisition with the modules' clock: the module channels are live in the watch.
    window.Commands().Start();
    for (int i = 0; i < 30; ++i) {
      Sim().Advance(100000);
      window.Step(0.1);
    }
    const auto& rows = window.Watch()->Logic().Rows();
    int live = 0;
    for (const auto& row : rows) {
      if (row.name.rfind("Channel", 0) == 0 && row.newest != "\u2014") ++live;
    }
    EXPECT_EQ(live, 12) << "every ES411 and ES420 channel has values";
    EXPECT_TRUE(window.StatusText().startsWith("Running"));
    EXPECT_TRUE(session.App().ErrorMessages().empty())
        << ::testing::PrintToString(session.App().ErrorMessages());
    window.close();
  }
  EXPECT_TRUE(messages->messages.empty());
  runtime::InstallMessageService(nullptr);
  fs::remove_all(dir);
}

}  // namespace

// A plugin built with the plugin framework, registered by the registration tool and driven
// through the real loader: its setup travels in the host's setup file, and a part written
// by a newer version leaves it at its defaults with the framework's message in the host's
// log and error list.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../tests/test_support.hpp"
#include "../../../plugins/framework/tests/test_identities.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/widgets/hardware_dialog.hpp"
#include "test_plugin_probe.hpp"

namespace simhost {
namespace {

namespace fw = pluginfw::testing;

class FrameworkPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "simhost_plugins_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    dir_ = std::filesystem::temp_directory_path() /
           ("simhost_framework_plugin_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ::setenv("SUITE_REGISTRY_ROOT", (dir_ / "registry").c_str(), 1);
    ::setenv("SUITE_HOST_FOLDER", (dir_ / "host").c_str(), 1);
    app_ = testing::MakeApp(testing::RampSetup(1000));
  }
  void TearDown() override {
    if (host_) host_->Exit();
    host_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Registers the libraries with the registration tool and starts a plugin host over them.
  void StartWith(const std::vector<std::string>& libraries, bool start = true) {
    std::string command =
        std::string(SIMHOST_REGISTER_TOOL) + " --registry " + (dir_ / "registry").string();
    for (const std::string& library : libraries) command += " " + library;
    ASSERT_EQ(std::system(command.c_str()), 0);
    common::RegistryStore store(dir_ / "registry");
    host_ = std::make_unique<PluginHost>(app_);
    host_->LoadRegistered(store);
    if (start) host_->Start();
  }

  // The label of the plugin's engine, asked through its event interface.
  std::string Label() {
    host::Variant result;
    EXPECT_EQ(host_->At(0).events->OnEvent(fw::kEventQuery, host::Variant(), result), host::kOk);
    return result.AsArray().at(0).AsString();
  }
  void SetLabel(const std::string& label) {
    host::Variant result;
    ASSERT_EQ(host_->At(0).events->OnEvent(fw::kEventSetLabel, host::Variant(label), result),
              host::kOk);
  }
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
  std::shared_ptr<SimApp> app_;
  std::unique_ptr<PluginHost> host_;
};

TEST_F(FrameworkPlugin, SetupTravelsInTheHostSetupAndANewerPartGivesTheDefaults) {
  StartWith({SIMHOST_FRAMEWORK_PLUGIN});
  ASSERT_EQ(host_->Count(), 1u) << ::testing::PrintToString(app_->ErrorMessages());
  ASSERT_NE(host_->At(0).events, nullptr);
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());
  EXPECT_EQ(Label(), "default") << "no stored part: NewSetup";

  SetLabel("tuned");
  const auto saved = dir_ / "tuned.setup";
  app_->SaveSetup(saved.string());
  SetLabel("changed");
  app_->LoadSetup(saved.string());
  EXPECT_EQ(Label(), "tuned") << "the part came back from the host's setup file";

  // The same part with the framework version 1 in its first four bytes.
  std::string text = Read(saved);
  const std::string marker = "class = \"" + std::string(fw::kTestPluginGuid) + "\"";
  const auto part = text.find(marker);
  ASSERT_NE(part, std::string::npos) << text;
  const auto blob = text.find("blob = \"", part);
  ASSERT_NE(blob, std::string::npos);
  ASSERT_EQ(text.substr(blob + 8, 8), "00000000");
  text.replace(blob + 8, 8, "01000000");
  const auto newer = dir_ / "newer.setup";
  std::ofstream(newer, std::ios::binary) << text;
  app_->LoadSetup(newer.string());
  const std::string message = "Test(1.00) TPlugin.LoadSetup: Setup was created with a newer version.";
  ASSERT_FALSE(app_->ErrorMessages().empty());
  EXPECT_EQ(app_->ErrorMessages().back(), message);
  ASSERT_FALSE(app_->LogMessages().empty());
  bool logged = false;
  for (const std::string& line : app_->LogMessages()) logged = logged || line == message;
  EXPECT_TRUE(logged);
  EXPECT_EQ(Label(), "default") << "the plugin at its defaults";
}

}  // namespace
}  // namespace simhost

namespace simhost {
namespace {

// A host operation the plugin calls inside a notification fails with the host's error: the
// framework's guard reports it with the operation's name and answers success, so the host
// sees no failed call of its own.
TEST_F(FrameworkPlugin, AHostErrorInsideANotificationReachesThePluginsGuard) {
  StartWith({SIMHOST_FRAMEWORK_PLUGIN});
  ASSERT_EQ(host_->Count(), 1u);
  const std::string missing = (dir_ / "missing.setup").string();
  host::Variant result;
  ASSERT_EQ(host_->At(0).events->OnEvent(fw::kEventLoadSetupInGetData, host::Variant(missing),
                                         result),
            host::kOk);
  app_->SetRunMode(host::kRunModeModalyx);
  app_->Advance(0.5);
  const std::string expected =
      "Test(1.00) TPlugin.OnGetData: Cannot open setup file '" + missing + "'";
  ASSERT_EQ(app_->ErrorMessages(), std::vector<std::string>{expected})
      << "reported once, by the plugin's guard; the call itself succeeded";
  const auto log = app_->LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end());
  EXPECT_EQ(Label(), "default") << "nothing was loaded";
}

// The hardware dialog with two hosted plugins: a page for each in its own tab while the
// dialog is open (the framework plugin's page lands in its tab), and the rates the plugin
// master clock offers in the sample-rate list.
TEST_F(FrameworkPlugin, TheHardwareDialogHostsEveryPluginsPageAndOffersTheClockRates) {
  StartWith({SIMHOST_TEST_PLUGIN, SIMHOST_FRAMEWORK_PLUGIN}, false);
  ASSERT_EQ(host_->Count(), 2u) << ::testing::PrintToString(app_->ErrorMessages());
  const std::size_t clock = host_->IndexOf("Test") == 0 ? 1 : 0;
  const std::size_t framework = 1 - clock;
  auto probe = std::dynamic_pointer_cast<testing::TestPluginProbe>(host_->At(clock).plugin);
  ASSERT_NE(probe, nullptr);
  probe->SetClock(true, 250, {100, 500, 1000});
  host_->Start();

  HardwareDialog dialog(app_->GetEngine(), host_.get());
  dialog.show();
  QApplication::processEvents();
  QStringList rates;
  for (int i = 0; i < dialog.SampleRate()->count(); ++i) rates << dialog.SampleRate()->itemText(i);
  EXPECT_EQ(rates, (QStringList{"100", "500", "1000"}));
  ASSERT_NE(dialog.PluginPages(), nullptr);
  ASSERT_EQ(dialog.PluginPages()->count(), 3);  // the host's page and two plugins
  QWidget* page = dialog.findChild<QWidget*>("TestHardwarePage");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(dialog.PluginPages()->widget(static_cast<int>(framework) + 1)->isAncestorOf(page));
  const auto calls = probe->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "OnShowHWFrame"), calls.end());

  dialog.reject();
  EXPECT_EQ(dialog.findChild<QWidget*>("TestHardwarePage"), nullptr) << "applied and destroyed";
  const auto after = probe->Calls();
  EXPECT_NE(std::find(after.begin(), after.end(), "OnHideHWFrame"), after.end());
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());
}

}  // namespace
}  // namespace simhost

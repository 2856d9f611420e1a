// Outvane loaded by the replacement host through the real loader, driving the simulated
// analog output modules of the host's module bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "common/registry_store.hpp"
#include "outvane_engine.hpp"
#include "simhost/app.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/setup.hpp"

namespace {

namespace fs = std::filesystem;
using outvane::TAOut;

const host::Guid kOutvane = host::Guid::Parse("{298F5527-A0E0-4628-A84E-478C486A0B16}");
constexpr std::int32_t kSine = 15;  // input channel "Sine", ±1 V

simhost::ModuleBusConfig Modules() {
  return {12, {{0, 5, '0', 0}, {2, 5, '2', 0}, {10, 5, '1', 4}}};
}

// Entries on modules 0 (0..20 mA) and 10 (4..20 mA) following "Sine" over −1 … 1, with safe
// values 2 and 5 mA; a 1 s watchdog; the values shown as channels.
host::SetupBlob Part(bool watchdog = true) {
  outvane::TOutvane engine;
  TAOut a = outvane::NewEntry(0, '0', 0);
  a.ChannelName = "Sine";
  a.MinRange = -1;
  a.MaxRange = 1;
  a.Predefined = 2;
  TAOut b = outvane::NewEntry(10, '1', 0);
  b.ChannelName = "Sine";
  b.MinRange = -1;
  b.MaxRange = 1;
  b.Predefined = 5;
  engine.MutableEntries() = {a, b, outvane::NewEntry(2, '2', 0)};
  engine.SetWatchdogHex("0A");
  engine.MutableSettings().WatchdogEnabled = watchdog;
  engine.MutableSettings().ShowAsChannels = true;
  common::MemoryStream stream;
  engine.Write(stream);
  return host::SetupBlob(host::ByteArray(stream.Data().begin(), stream.Data().end()));
}

class OutvaneOnTheHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("outvane_host_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "host");
    ::setenv("SUITE_HOST_FOLDER", (dir_ / "host").c_str(), 1);
    ::setenv("SUITE_REGISTRY_ROOT", (dir_ / "registry").c_str(), 1);
    ASSERT_NO_THROW(simhost::CallServerRegistration(OUTVANE_PLUGIN, false));
  }
  void TearDown() override {
    if (host_) host_->Exit();
    host_.reset();
    app_.reset();
    fs::remove_all(dir_);
  }

  void StartHost(host::SetupBlob part = Part()) {
    simhost::Setup setup = simhost::DefaultSetup();
    setup.channels[kSine].used = true;
    setup.moduleBus = Modules();
    setup.plugins = {{kOutvane, true, std::move(part)}};
    app_ = simhost::CreateApp(simhost::Options{});
    app_->GetEngine().ApplySetup(setup);
    host_ = std::make_unique<simhost::PluginHost>(app_);
    common::RegistryStore store(dir_ / "registry");
    host_->LoadRegistered(store);
    host_->Start();
  }
  // About 0.1 s of acquisition and as much of the bus's clock; not a whole number of the
  // sine's periods, so every chunk ends on another value.
  void Tick() {
    app_->AdvanceSamples(250);
    app_->Bus().Step(250 / 2560.0);
  }
  double Newest() {
    auto channel = app_->Data()->ChannelByName("Sine");
    std::int32_t i = channel->WritePosition() - 1;
    if (i < 0) i += channel->BufferSize();
    return channel->ValueAt(i);
  }
  // What module 0 should show for the newest sample: 10·(x + 1), three decimals truncated.
  double Expected0() {
    const float y = outvane::MapToRange(Part0(), static_cast<float>(Newest())).value();
    return std::stod(outvane::FormatValue(y));
  }
  static TAOut Part0() {
    TAOut a = outvane::NewEntry(0, '0', 0);
    a.MinRange = -1;
    a.MaxRange = 1;
    return a;
  }
  std::shared_ptr<host::IChannel> PluginChannel(const std::string& name) {
    return app_->Data()->ChannelByName(name);
  }
  std::vector<std::string> Errors() { return app_->ErrorMessages(); }

  fs::path dir_;
  std::shared_ptr<simhost::SimApp> app_;
  std::unique_ptr<simhost::PluginHost> host_;
};

TEST_F(OutvaneOnTheHost, RegistersItsRecordAndAnswersItsFlag) {
  common::RegistryStore store(dir_ / "registry");
  auto record = store.OpenKey("HKEY_LOCAL_MACHINE", "Software\\Quillon\\Plugins\\Outvane", false);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->ReadString("GUID"), "{298F5527-A0E0-4628-A84E-478C486A0B16}");
  EXPECT_EQ(record->ReadString("Name"), "TESSELAO");
  EXPECT_EQ(record->ReadString("Version"), "1.05");
  EXPECT_EQ(record->ReadString("Description"), "TESSEL Analog Out Plugin");
  EXPECT_EQ(record->ReadString("Vendor"), "Quillon");
  EXPECT_EQ(record->ReadInteger("TLB"), 7);
  EXPECT_FALSE(record->ValueExists("Quillon version"));

  app_ = simhost::CreateApp(simhost::Options{});
  const auto& library = simhost::OpenServerLibrary(OUTVANE_PLUGIN);
  auto object = simhost::CreateServerObject(library, kOutvane);
  auto plugin = std::dynamic_pointer_cast<host::IPlugin>(object);
  ASSERT_TRUE(plugin);
  EXPECT_FALSE(std::dynamic_pointer_cast<host::IPluginEvent>(object));
  std::int32_t version = 0;
  ASSERT_EQ(plugin->GetInterfaceVersion(version), host::kOk);
  EXPECT_EQ(version, 7);
  ASSERT_EQ(plugin->Initiate(app_), host::kOk);
  host::VariantBool enabled = host::kVariantTrue;
  ASSERT_EQ(plugin->GetEnabled(enabled), host::kOk);
  EXPECT_FALSE(host::FromVariantBool(enabled));
  ASSERT_EQ(plugin->SetEnabled(host::kVariantTrue), host::kOk);
  ASSERT_EQ(plugin->GetEnabled(enabled), host::kOk);
  EXPECT_TRUE(host::FromVariantBool(enabled));
}

TEST_F(OutvaneOnTheHost, OutputsFollowAndTheWatchdogDrivesSafeValues) {
  StartHost();
  ASSERT_EQ(host_->Count(), 1u) << ::testing::PrintToString(Errors());
  // Loading sent the predefined values, which became the modules' safe values.
  EXPECT_EQ(app_->Bus().State(0).safeValue, 2.0);
  EXPECT_EQ(app_->Bus().State(10).safeValue, 5.0);
  EXPECT_EQ(app_->Bus().State(2).output, 0.0);

  app_->SetRunMode(host::kRunModeScope);
  EXPECT_TRUE(app_->Bus().State(0).armed);
  EXPECT_EQ(app_->Bus().State(0).watchdogTenths, 10);
  EXPECT_FALSE(app_->Bus().State(2).armed);  // no source
  for (int i = 0; i < 30; ++i) {
    Tick();
    ASSERT_NEAR(app_->Bus().State(0).output, Expected0(), 1e-9) << i;
  }
  EXPECT_FALSE(app_->Bus().State(0).tripped);
  EXPECT_FALSE(app_->Bus().State(10).tripped);

  // The host stops notifying (acquisition stalls); the bus's clock runs on.
  app_->Bus().Step(1.5);
  EXPECT_TRUE(app_->Bus().State(0).tripped);
  EXPECT_TRUE(app_->Bus().State(10).tripped);
  EXPECT_EQ(app_->Bus().State(0).output, 2.0);
  EXPECT_EQ(app_->Bus().State(10).output, 5.0);

  // Notifications resume: refused, −1 in the plugin channel (the host's UpdateFrame after the
  // load gave the channels their plain names back; they are named after the modules when the
  // page closes).
  Tick();
  auto shown = PluginChannel("AO dummy 0");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->ValueAt(shown->WritePosition() - 1), -1.0f);
  EXPECT_EQ(app_->Bus().State(0).output, 2.0);

  // Stop and start: the status is reset, the outputs follow again.
  app_->Stop();
  EXPECT_FALSE(app_->Bus().State(0).armed);
  EXPECT_FALSE(app_->Bus().State(0).tripped);
  app_->SetRunMode(host::kRunModeScope);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_NEAR(app_->Bus().State(0).output, Expected0(), 1e-9);
  EXPECT_FALSE(app_->Bus().State(10).tripped);
  ASSERT_GT(shown->WritePosition(), 0);
  EXPECT_NEAR(shown->ValueAt(shown->WritePosition() - 1), Expected0(), 1e-3);
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(OutvaneOnTheHost, RefusedStreamIsAFailureAndChangesNothing) {
  app_ = simhost::CreateApp(simhost::Options{});
  app_->Bus().Configure(Modules());
  const auto& library = simhost::OpenServerLibrary(OUTVANE_PLUGIN);
  auto plugin =
      std::dynamic_pointer_cast<host::IPlugin>(simhost::CreateServerObject(library, kOutvane));
  ASSERT_EQ(plugin->Initiate(app_), host::kOk);
  const host::SetupBlob good = Part(false);
  ASSERT_EQ(plugin->LoadSetup(good), host::kOk);
  app_->Bus().ClearLog();
  auto bytes = good.Bytes();
  const host::SetupBlob truncated(host::ByteArray(bytes.begin(), bytes.end() - 3));
  EXPECT_EQ(plugin->LoadSetup(truncated), host::kUnexpected);
  host::SetupBlob saved;
  ASSERT_EQ(plugin->SaveSetup(saved), host::kOk);
  EXPECT_EQ(saved.Bytes(), good.Bytes());
  EXPECT_TRUE(app_->Bus().Log().empty());  // nothing went to the modules
  // A null part loads nothing.
  ASSERT_EQ(plugin->LoadSetup(host::SetupBlob::Null()), host::kOk);
  ASSERT_EQ(plugin->SaveSetup(saved), host::kOk);
  EXPECT_EQ(saved.Bytes(), good.Bytes());
  EXPECT_TRUE(app_->ErrorMessages().empty());
}

TEST_F(OutvaneOnTheHost, SetupAndBusRoundTripThroughTheHost) {
  StartHost();
  const fs::path file = dir_ / "setup.txt";
  app_->SaveSetup(file.string());
  app_->NewSetup();
  EXPECT_EQ(app_->Modules()->Count(), 0);
  app_->LoadSetup(file.string());
  EXPECT_EQ(app_->Modules()->Count(), 12);
  EXPECT_EQ(app_->Bus().State(10).safeValue, 5.0);  // predefined values sent after the load
  app_->SetRunMode(host::kRunModeScope);
  Tick();
  EXPECT_NEAR(app_->Bus().State(0).output, Expected0(), 1e-9);
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

}  // namespace

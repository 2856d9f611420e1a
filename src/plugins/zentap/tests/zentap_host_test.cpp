// Zentap loaded by the replacement host through the real loader: registered into a temporary
// registry, opening the simulated driver that sits beside the plugin library, supplying the
// host's master clock from its ES411 module, filling synchronous and timed channels, and
// taking its setup part back from a saved host setup.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/registry_store.hpp"
#include "platform/es400/es400_sim.h"
#include "simhost/app.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/setup_file.hpp"

namespace {

namespace fs = std::filesystem;

const host::Guid kZentap = host::Guid::Parse("{BC7652FC-F494-4298-A287-EA70DA84D842}");

// The driver the plugin opens from its own folder; the same library, hence the same
// simulation, as the one steered here.
es4xx_sim::Api& Sim() {
  static void* library =
      ::dlopen((fs::path(ZENTAP_PLUGIN_DIR) / "ES400Driver_cdecl.dll").c_str(), RTLD_NOW);
  static es4xx_sim::Api api = es4xx_sim::Api::resolve(library);
  return api;
}

class ZentapOnTheHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Sim().ok());
    dir_ = fs::temp_directory_path() /
           ("zentap_host_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "host" / "Addons");
    ::setenv("SUITE_HOST_FOLDER", (dir_ / "host").c_str(), 1);
    ::setenv("SUITE_REGISTRY_ROOT", (dir_ / "registry").c_str(), 1);
    ::unsetenv("ZENTAP_DRIVER_FOLDER");
    ASSERT_NO_THROW(simhost::CallServerRegistration(ZENTAP_PLUGIN, false));

    Sim().Reset();
    Sim().SetStepped(true);
    const ES4xxHandle chain = Sim().AddChain("192.168.40.10");
    es411_ = Sim().AddModule(chain, ES4XX_TYPE_ES411, 411001);
    Sim().AddModule(chain, ES4XX_TYPE_ES420, 420001);
    ES4xxSimSignal ramp{};
    ramp.offset = 1e6;
    ramp.slopePerSecond = 1000;  // 1 V + 1 mV per second
    Sim().SetSignal(Sim().ChannelHandle(es411_, 0), &ramp);
  }
  void TearDown() override {
    if (host_) host_->Exit();
    host_.reset();
    app_.reset();
    fs::remove_all(dir_);
  }

  void StartHost(const std::vector<simhost::PluginPart>& parts = {}) {
    simhost::Setup setup = simhost::DefaultSetup();
    for (auto& c : setup.channels) c.used = false;
    setup.plugins = parts;
    simhost::Options options;
    options.dataPath = (dir_ / "data").string() + "/";
    app_ = simhost::CreateApp(options);
    app_->GetEngine().ApplySetup(setup);
    host_ = std::make_unique<simhost::PluginHost>(app_);
    common::RegistryStore store(dir_ / "registry");
    host_->LoadRegistered(store);
    ASSERT_EQ(host_->Count(), 1u) << ::testing::PrintToString(app_->ErrorMessages());
    host_->Start();
  }

  // The plugin's channels in the host, in creation order.
  std::vector<std::shared_ptr<host::IChannel>> PluginChannels() {
    std::vector<std::shared_ptr<host::IChannel>> found;
    auto all = app_->Data()->Channels();
    for (std::int32_t i = 0; i < all->Count(); ++i) {
      auto c = all->Item(i);
      if (c->Key().Word(0) == host::kPluginChannelGroup) found.push_back(c);
    }
    return found;
  }

  // Steps the modules' world and the host together.
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) {
      Sim().Advance(100000);
      app_->Advance(0.1);
    }
  }

  fs::path dir_;
  ES4xxHandle es411_ = 0;
  std::shared_ptr<simhost::SimApp> app_;
  std::unique_ptr<simhost::PluginHost> host_;
};

TEST_F(ZentapOnTheHost, RegistersItsRecordWithoutTLB) {
  common::RegistryStore store(dir_ / "registry");
  auto key = store.OpenKey("HKEY_LOCAL_MACHINE", "Software\\Quillon\\Plugins\\ETAS", false);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadString("GUID"), "{BC7652FC-F494-4298-A287-EA70DA84D842}");
  EXPECT_EQ(key->ReadString("Name"), "Zentap");
  EXPECT_EQ(key->ReadString("Version"), "1.03");
  EXPECT_EQ(key->ReadString("Description"), "Zentap");
  EXPECT_EQ(key->ReadString("Vendor"), "Quillon");
  EXPECT_EQ(key->ReadInteger("Quillon version"), 1);
  EXPECT_FALSE(key->ValueExists("TLB"));
}

TEST_F(ZentapOnTheHost, SuppliesTheClockAndFillsItsChannels) {
  StartHost();
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());
  EXPECT_EQ(host_->ClockSource(), 0);
  const auto rates = host_->OfferedRates();
  ASSERT_EQ(rates.size(), 10u);
  EXPECT_DOUBLE_EQ(rates.front(), 10.0);
  app_->SetSampleRate(1000.0);
  EXPECT_DOUBLE_EQ(app_->SampleRate(), 1000.0);

  auto channels = PluginChannels();
  ASSERT_EQ(channels.size(), 12u);
  EXPECT_EQ(channels[0]->Name(), "Channel10");
  EXPECT_EQ(channels[0]->Unit(), "V");
  EXPECT_FALSE(channels[0]->IsAsync());
  EXPECT_TRUE(channels[4]->IsAsync());
  EXPECT_EQ(channels[4]->Unit(),
            "\xB0"
            "C");

  app_->SetRunMode(host::kRunModeScope);
  Run(4.0);
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());
  // The host's samples are the module's: about 4 s at 1 kS/s, the ramp in order.
  auto& voltage = *channels[0];
  EXPECT_GT(voltage.SampleCount(), 3800);
  const std::int32_t newest =
      (voltage.WritePosition() + voltage.BufferSize() - 1) % voltage.BufferSize();
  const std::int32_t earlier = (newest + voltage.BufferSize() - 1000) % voltage.BufferSize();
  EXPECT_NEAR(voltage.ValueAt(newest) - voltage.ValueAt(earlier), 1e-3, 2e-6);
  EXPECT_NEAR(voltage.ValueAt(newest), 1.0 + 4e-3, 1e-4);
  // The thermocouples arrive as timed values once the module's clock is known.
  EXPECT_GT(channels[4]->SampleCount(), 50);
  app_->Stop();
}

TEST_F(ZentapOnTheHost, TakesItsPartBackFromASavedSetupAndANullPartIsANewSetup) {
  StartHost();
  const fs::path saved = dir_ / "with_zentap.setup";
  app_->SaveSetup(saved.string());
  EXPECT_TRUE(app_->ErrorMessages().empty());
  const auto before = PluginChannels();
  ASSERT_EQ(before.size(), 12u);

  app_->LoadSetup(saved.string());
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());
  const auto after = PluginChannels();
  ASSERT_EQ(after.size(), 12u);
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i]->Key(), before[i]->Key());
    EXPECT_EQ(after[i]->Name(), before[i]->Name());
    EXPECT_EQ(after[i]->Color(), before[i]->Color());
  }

  // A damaged part: the plugin answers with a failure and keeps its discovered channels.
  host_->Exit();
  host_.reset();
  StartHost({{kZentap, false, host::SetupBlob(host::ByteArray{1, 0, 0})}});
  const auto errors = app_->ErrorMessages();
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_NE(errors[0].find("Plugin Zentap: LoadSetup failed with result"), std::string::npos);
  for (const auto& line : app_->LogMessages()) {
    EXPECT_EQ(line.find("TPlugin."), std::string::npos) << line;  // nothing is logged
  }
  EXPECT_EQ(PluginChannels().size(), 12u);
  // The part's enabled flag was handed over and is answered back.
  host::VariantBool enabled = host::kVariantTrue;
  EXPECT_EQ(host_->At(0).plugin->GetEnabled(enabled), host::kOk);
  EXPECT_EQ(enabled, host::kVariantFalse);

  app_->NewSetup();
  EXPECT_EQ(PluginChannels().size(), 12u);
}

}  // namespace

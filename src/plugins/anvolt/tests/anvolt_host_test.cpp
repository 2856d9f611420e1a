// Anvolt loaded by the replacement host through the real loader, writing to a simulated card
// of the stand-in library that sits beside the plugin.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/message_service.hpp"
#include "common/registry_store.hpp"
#include "platform/daqmx/daqmx_sim.h"
#include "plugins/runtime/suite_runtime.hpp"
#include "simhost/app.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/setup.hpp"

namespace {

namespace fs = std::filesystem;

// Class identifier the host uses to create the plugin object.
const host::Guid kAnvolt = host::Guid::Parse("{0272D302-635A-4E6B-A3C0-D71A3F7092E0}");
// One step of a 16-bit code across the 20 V span. It is about 0.3 mV and serves as the tolerance
// for every output comparison.
constexpr double kCode = 20.0 / 65535;
constexpr std::int32_t kSine = 15;  // input channel "Sine", ±1 V

// Copies the four in-memory bytes of v into a new vector.
std::vector<std::uint8_t> Le32(std::int32_t v) {
  std::vector<std::uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
void Put(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
  const auto* c = static_cast<const std::uint8_t*>(p);
  out.insert(out.end(), c, c + n);
}

// One stored slot: the channel key it follows, its source kind as an index into the source list (0
// Direct, 3 Reduced MIN, 4 Reduced MAX), and its safe value.
struct SlotPart {
  host::ChannelKey key;
  std::int32_t kind;
  double safe;
};

// Framework version, the three headers and the slots, each scaled 1:1.
host::SetupBlob Parts(const std::vector<SlotPart>& slots) {
  // Four zero integers come first, then the slot count. Each slot then has a zero integer, a
  // 22-byte key, the kind, five doubles with the safe value first, an integer 1 and a byte 1. The
  // offsets used further down come from this layout.
  std::vector<std::uint8_t> b;
  for (int i = 0; i < 4; ++i) Put(b, Le32(0).data(), 4);
  Put(b, Le32(static_cast<std::int32_t>(slots.size())).data(), 4);
  for (const SlotPart& slot : slots) {
    Put(b, Le32(0).data(), 4);
    Put(b, slot.key.bytes.data(), 22);
    Put(b, Le32(slot.kind).data(), 4);
    const double values[] = {slot.safe, 0, 0, 10, 10};
    Put(b, values, sizeof values);
    Put(b, Le32(1).data(), 4);
    b.push_back(1);
  }
  return host::SetupBlob(host::ByteArray(b.begin(), b.end()));
}

// One slot following `key` directly, with safe value `safe`.
host::SetupBlob Part(const host::ChannelKey& key, double safe) { return Parts({{key, 0, safe}}); }

class AnvoltOnTheHost : public ::testing::Test {
 protected:
  // Each test gets its own folder, named after the process and the test. It holds an ini selecting
  // card 0, and the environment points the host folder and the registry there. Unsetting
  // ANVOLT_DAQMX_FOLDER makes each test start from the default library location. Registration and
  // a fresh simulated Dev1 follow.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("anvolt_host_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "host" / "Addons");
    std::ofstream(dir_ / "host" / "Addons" / "Anvolt.ini") << "[NIDevice]\nSelectedCard=0\n";
    ::setenv("SUITE_HOST_FOLDER", (dir_ / "host").c_str(), 1);
    ::setenv("SUITE_REGISTRY_ROOT", (dir_ / "registry").c_str(), 1);
    ::unsetenv("ANVOLT_DAQMX_FOLDER");
    ASSERT_NO_THROW(simhost::CallServerRegistration(ANVOLT_PLUGIN, false));
    DAQmxSim_Reset();
    ASSERT_EQ(DAQmxSim_AddCard("Dev1", "PCI-6229", 4, 1), 0);
  }
  // The host is told to exit and is destroyed before the app it was built on. The test folder and
  // the library override are removed afterwards.
  void TearDown() override {
    if (host_) host_->Exit();
    host_.reset();
    app_.reset();
    ::unsetenv("ANVOLT_DAQMX_FOLDER");
    fs::remove_all(dir_);
  }

  // The Sine channel is enabled and becomes the source of the plugin's single slot, which gets the
  // given safe value. The setup is applied before the plugin host loads the registered plugins and
  // starts them.
  void StartHost(double safe = 0.5) {
    simhost::Setup setup = simhost::DefaultSetup();
    setup.channels[kSine].used = true;
    key_ = setup.channels[kSine].key;
    setup.plugins = {{kAnvolt, true, Part(key_, safe)}};
    simhost::Options options;
    options.dataPath = (dir_ / "data").string() + "/";
    app_ = simhost::CreateApp(options);
    app_->GetEngine().ApplySetup(setup);
    host_ = std::make_unique<simhost::PluginHost>(app_);
    common::RegistryStore store(dir_ / "registry");
    host_->LoadRegistered(store);
    host_->Start();
  }

  // Reads the voltage last written to one Dev1 output. The result stays NaN if the simulator call
  // fails, and the expectation then fails.
  double Output(int index) {
    double volts = NAN;
    EXPECT_EQ(DAQmxSim_GetOutput("Dev1", index, &volts, nullptr, nullptr, nullptr), 0);
    return volts;
  }
  // The newest sample is the one before the write position, wrapping to the ring's end. For
  // example, position 0 in a 1000-sample ring gives index 999.
  double Newest() {
    auto channel = app_->Data()->FindChannel(key_);
    std::int32_t i = channel->WritePosition() - 1;
    if (i < 0) i += channel->BufferSize();
    return channel->ValueAt(i);
  }
  std::vector<std::string> Errors() { return app_->ErrorMessages(); }

  fs::path dir_;
  host::ChannelKey key_;
  std::shared_ptr<simhost::SimApp> app_;
  std::unique_ptr<simhost::PluginHost> host_;
};

TEST_F(AnvoltOnTheHost, OutputFollowsTheChannelAndRestsOutsideLiveData) {
  StartHost(0.5);
  ASSERT_EQ(host_->Count(), 1u) << ::testing::PrintToString(Errors());
  // Before any data arrives, the output sits at its safe value. Each 256-sample chunk then writes
  // Sine's newest sample.
  app_->SetRunMode(host::kRunModeScope);
  EXPECT_NEAR(Output(0), 0.5, kCode);
  for (int chunk = 0; chunk < 5; ++chunk) {
    app_->AdvanceSamples(256);
    EXPECT_NEAR(Output(0), Newest(), kCode) << "chunk " << chunk;
  }
  EXPECT_NEAR(Output(1), 0.0, kCode);  // no source: rests at its reset safe value
  app_->Stop();
  EXPECT_NEAR(Output(0), 0.5, kCode);

  // The setup screen behaves like acquisition: the output rests at the safe value until data
  // arrives, then follows. The check that it moved away from 0.5 shows the value really came from
  // the channel.
  app_->StartSetup();
  EXPECT_NEAR(Output(0), 0.5, kCode);
  app_->AdvanceSamples(256);
  EXPECT_NEAR(Output(0), Newest(), kCode);
  EXPECT_GT(std::fabs(Output(0) - 0.5), kCode);
  app_->Stop();
  EXPECT_NEAR(Output(0), 0.5, kCode);
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(AnvoltOnTheHost, UnpluggedCardIsReportedPerNotification) {
  StartHost();
  ASSERT_EQ(host_->Count(), 1u);
  app_->SetRunMode(host::kRunModeScope);
  app_->AdvanceSamples(256);
  ASSERT_TRUE(Errors().empty());
  // With the card gone, each of the three chunks produces one error. Each error carries the plugin
  // name and version, the handler name, and the library text.
  ASSERT_EQ(DAQmxSim_RemoveCard("Dev1"), 0);
  app_->AdvanceSamples(3 * 256);
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
  for (const auto& e : errors) {
    EXPECT_EQ(e.rfind("Anvolt(1.03) TPlugin.OnGetData: NICard-", 0), 0u) << e;
    EXPECT_NE(e.back(), '.') << e;  // the library's text less its last character
  }
  // Around acquisition the failure is the notification's result, not a report.
  app_->Stop();
  // Stopping adds a fourth message from the host, naming the stop notification that failed.
  const auto after = Errors();
  ASSERT_EQ(after.size(), 4u) << ::testing::PrintToString(after);
  EXPECT_NE(after[3].find("OnBeforeStopAcq failed"), std::string::npos) << after[3];
}

TEST_F(AnvoltOnTheHost, WarningCountsAsFailure) {
  StartHost();
  app_->SetRunMode(host::kRunModeScope);
  // A warning status on the write is treated like an error. Two chunks together yield exactly one
  // report.
  ASSERT_EQ(DAQmxSim_InjectStatus("DAQmxWriteAnalogF64", DAQMX_WARN_TEXT_TRUNCATED, 1), 0);
  app_->AdvanceSamples(2 * 256);
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0].rfind("Anvolt(1.03) TPlugin.OnGetData: NICard-", 0), 0u) << errors[0];
}

TEST_F(AnvoltOnTheHost, SetupRoundTripsThroughTheHost) {
  StartHost(-2.25);
  const fs::path file = dir_ / "setup.txt";
  // The setup is saved to a file and then replaced by a new, default setup. Loading the file
  // restores the safe value of -2.25 and the Sine source.
  app_->SaveSetup(file.string());
  app_->NewSetup();
  app_->SetRunMode(host::kRunModeScope);
  EXPECT_NEAR(Output(0), 0.0, kCode);  // default setup: no source, safe value 0
  app_->Stop();
  app_->LoadSetup(file.string());
  app_->SetRunMode(host::kRunModeScope);
  EXPECT_NEAR(Output(0), -2.25, kCode);
  app_->AdvanceSamples(256);
  EXPECT_NEAR(Output(0), Newest(), kCode);
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(AnvoltOnTheHost, WithoutTheLibraryNothingIsWritten) {
  ::setenv("ANVOLT_DAQMX_FOLDER", (dir_ / "empty").c_str(), 1);
  StartHost();
  ASSERT_EQ(host_->Count(), 1u) << ::testing::PrintToString(Errors());
  app_->SetRunMode(host::kRunModeScope);
  app_->AdvanceSamples(256);
  app_->Stop();
  std::uint32_t writes = 99;
  ASSERT_EQ(DAQmxSim_GetOutput("Dev1", 0, nullptr, nullptr, &writes, nullptr), 0);
  EXPECT_EQ(writes, 0u);
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(AnvoltOnTheHost, IncompleteLibraryFailsCreationCleanly) {
  ::setenv("ANVOLT_DAQMX_FOLDER", ANVOLT_PARTIAL_DIR, 1);
  StartHost();
  EXPECT_EQ(host_->Count(), 0u);
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0].rfind("Plugin Anvolt not loaded", 0), 0u) << errors[0];
}

// Two plugin objects in one process share the binding; the second cannot take outputs the first
// holds and reports it, the first keeps writing, and nothing is left behind.
TEST_F(AnvoltOnTheHost, TwoPluginObjectsOnOneCard) {
  simhost::Options options;
  app_ = simhost::CreateApp(options);
  // Both objects come from the same loaded library. The second one's Initiate still returns kOk,
  // but it reports that it could not take the outputs.
  const auto& library = simhost::OpenServerLibrary(ANVOLT_PLUGIN);
  auto a = std::dynamic_pointer_cast<host::IPlugin>(simhost::CreateServerObject(library, kAnvolt));
  auto b = std::dynamic_pointer_cast<host::IPlugin>(simhost::CreateServerObject(library, kAnvolt));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->Initiate(app_), host::kOk);
  ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  ASSERT_EQ(b->Initiate(app_), host::kOk);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].rfind("Anvolt(1.03) TPlugin.Initiate: NICard-", 0), 0u) << Errors()[0];
  // An unassigned key with safe value 1.5: stopping writes 1.5 V. The second object then writes
  // nothing over it.
  ASSERT_EQ(a->LoadSetup(Part(host::ChannelKey::Unassigned(), 1.5)), host::kOk);
  ASSERT_EQ(a->OnBeforeStopAcq(0), host::kOk);
  EXPECT_NEAR(Output(0), 1.5, kCode);
  ASSERT_EQ(b->OnBeforeStopAcq(0), host::kOk);  // no outputs of its own: nothing written
  EXPECT_NEAR(Output(0), 1.5, kCode);
  // After the first object is gone, the second one's data call still succeeds. Once both are gone,
  // no task is left on the simulator and no new error has appeared.
  a.reset();
  ASSERT_EQ(b->OnGetData(), host::kOk);
  b.reset();
  std::uint32_t tasks = 99;
  DAQmxSim_GetTaskCount(&tasks);
  EXPECT_EQ(tasks, 0u);
  EXPECT_EQ(Errors().size(), 1u) << ::testing::PrintToString(Errors());
}

// A stored part the plugin cannot read: "Setup file error", then the default setup; a null part
// is the default setup without a message.
TEST_F(AnvoltOnTheHost, UnreadablePartGivesSetupFileErrorAndDefaults) {
  // The scripted message service captures the messages shown to the user, and it is uninstalled at
  // the end. The default setup is saved from a fresh plugin as the reference.
  auto messages = std::make_shared<common::ScriptedMessageService>();
  runtime::InstallMessageService(messages);
  app_ = simhost::CreateApp(simhost::Options{});
  const auto& library = simhost::OpenServerLibrary(ANVOLT_PLUGIN);
  auto plugin =
      std::dynamic_pointer_cast<host::IPlugin>(simhost::CreateServerObject(library, kAnvolt));
  ASSERT_EQ(plugin->Initiate(app_), host::kOk);
  host::SetupBlob defaults;
  ASSERT_EQ(plugin->SaveSetup(defaults), host::kOk);

  const host::SetupBlob good = Part(host::ChannelKey::Unassigned(), 1.5);
  auto bytes = good.Bytes();
  // Copies the good setup and overwrites n bytes at the given offset.
  auto with = [&](std::size_t offset, const void* value, std::size_t n) {
    host::ByteArray b(bytes.begin(), bytes.end());
    std::memcpy(b.data() + offset, value, n);
    return host::SetupBlob(b);
  };
  const std::int32_t badKind = 9;
  const double nan = NAN;
  // The kind sits after five leading integers, the slot's own integer and the 22-byte key: 4 × 5 +
  // 4 + 22 = 46. The safe value follows at 50.
  const std::size_t kindAt = 4 * 5 + 4 + 22, predefinedAt = kindAt + 4;
  const std::vector<std::pair<const char*, host::SetupBlob>> bad = {
      {"truncated", host::SetupBlob(host::ByteArray(bytes.begin(), bytes.end() - 1))},
      {"kind 9", with(kindAt, &badKind, 4)},
      {"NaN predefined", with(predefinedAt, &nan, 8)},
  };
  // Each round first loads the good setup, so the saved state differs from the defaults. A bad
  // setup must then show one "Setup file error" and bring the saved state back to the defaults.
  for (const auto& [what, blob] : bad) {
    ASSERT_EQ(plugin->LoadSetup(good), host::kOk);
    host::SetupBlob saved;
    ASSERT_EQ(plugin->SaveSetup(saved), host::kOk);
    ASSERT_NE(saved.Bytes(), defaults.Bytes());
    messages->messages.clear();
    ASSERT_EQ(plugin->LoadSetup(blob), host::kOk) << what;
    ASSERT_EQ(messages->messages.size(), 1u) << what;
    EXPECT_EQ(messages->messages[0].text, "Setup file error");
    ASSERT_EQ(plugin->SaveSetup(saved), host::kOk);
    EXPECT_EQ(saved.Bytes(), defaults.Bytes()) << what;
  }
  ASSERT_EQ(plugin->LoadSetup(good), host::kOk);
  messages->messages.clear();
  // A null setup also resets to the defaults, but shows no message.
  ASSERT_EQ(plugin->LoadSetup(host::SetupBlob::Null()), host::kOk);
  host::SetupBlob saved;
  ASSERT_EQ(plugin->SaveSetup(saved), host::kOk);
  EXPECT_EQ(saved.Bytes(), defaults.Bytes());
  EXPECT_TRUE(messages->messages.empty());
  plugin.reset();
  runtime::InstallMessageService(nullptr);
}

// Single-value channels and the reduced data of the host's plugin channels as sources.
TEST_F(AnvoltOnTheHost, SingleValueAndReducedSources) {
  app_ = simhost::CreateApp(simhost::Options{});
  // Two channels in the host's plugin-channel group, both marked used. The slots read them as:
  // single direct, async Reduced MAX, async Reduced MIN, and async direct.
  auto group = app_->Data()->ChannelGroups(host::kPluginChannelGroup);
  auto single = group->AddChannel(6, true, -1);
  auto async = group->AddChannel(5, true, 100);
  single->SetUsed(true);
  async->SetUsed(true);
  const auto& library = simhost::OpenServerLibrary(ANVOLT_PLUGIN);
  auto plugin =
      std::dynamic_pointer_cast<host::IPlugin>(simhost::CreateServerObject(library, kAnvolt));
  ASSERT_EQ(plugin->Initiate(app_), host::kOk);
  ASSERT_EQ(plugin->LoadSetup(Parts({{single->Key(), 0, 0},
                                     {async->Key(), 4, 0},
                                     {async->Key(), 3, 0},
                                     {async->Key(), 0, 0}})),
            host::kOk);
  // The frame is updated before the values are added. The async channel gets -2 and then 4, so its
  // newest reduced entry has a maximum of 4.
  ASSERT_EQ(plugin->UpdateFrame(), host::kOk);
  single->AddAsyncValue(3.3, 0.1);
  async->AddAsyncValue(-2.0, 0.1);
  async->AddAsyncValue(4.0, 0.2);
  ASSERT_EQ(plugin->OnGetData(), host::kOk);
  EXPECT_NEAR(Output(0), 3.3, kCode);
  EXPECT_NEAR(Output(1), async->ReducedAt(async->ReducedWritePosition() - 1).maximum, kCode);
  EXPECT_NEAR(Output(2), async->ReducedAt(async->ReducedWritePosition() - 1).minimum, kCode);
  EXPECT_NEAR(Output(1), 4.0, kCode);
  EXPECT_NEAR(Output(3), 4.0, kCode);  // the newest value of the ring
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

}  // namespace

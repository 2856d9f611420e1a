/*
 * Tests PluginHost end to end: loading registered plugin libraries from a registry store, the
 * order of notifications, deferred posted commands, failures inside plugin calls, the host log,
 * setup parts, plugin channels, start/stop triggers and a plugin master clock. The PluginHosting
 * fixture gives each test its own temporary registry and app. Register writes the records, and
 * StartHost builds the host, loads what is registered and starts it, in that order. Probe returns
 * a loaded plugin as a TestPluginProbe, which records each call as a string and can run a test
 * callback for a named call. Tests drive the app through run modes and sample advances and compare
 * the recorded call lists.
 */
#include "simhost/plugins/plugin_host.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "../../tests/test_support.hpp"
#include "host/host_error.hpp"
#include "simhost/data_file.hpp"
#include "simhost/setup_file.hpp"
#include "simhost/widgets/qt_host.hpp"
#include "test_plugin_probe.hpp"

namespace simhost {
namespace {

using testing::kRecordingPlugin;
using testing::kSecondPlugin;
using testing::TestPluginProbe;

// Path of the test plugin library, set by the build. It serves as the registered library in most
// tests and as the file probed with dlopen.
const std::string kPluginPath = SIMHOST_TEST_PLUGIN;

class PluginHosting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel test processes and each test in their own
    // directory. remove_all first clears anything left by an earlier run with the same name.
    dir_ = std::filesystem::temp_directory_path() /
           ("simhost_plugins_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ::setenv("SUITE_REGISTRY_ROOT", (dir_ / "registry").c_str(), 1);
    store_ = std::make_unique<common::RegistryStore>(dir_ / "registry");
    // A 1000 Hz ramp setup, so 0.1 s of advance is 100 samples. Some tests replace app_ with a
    // cycle setup before starting the host.
    app_ = testing::MakeApp(testing::RampSetup(1000));
  }
  void TearDown() override {
    // Releases the host and its plugins before the directory is deleted and before the app and
    // store it was built on are destroyed.
    host_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A registration record and, when `path` is given, the class key naming the library.
  void Register(const std::string& key, const std::string& guid, const std::string& name,
                const std::optional<std::string>& path) {
    // Creates the record key under the plugin list if it is missing. An empty guid writes no GUID
    // value, which produces the no_guid fault.
    auto record = store_->OpenKey(kMachineRoot, std::string(kPluginListKey) + "\\" + key, true);
    if (!guid.empty()) record->WriteString("GUID", guid);
    record->WriteString("Name", name);
    record->WriteString("Version", "1.0");
    // Only given paths write the class key, so the empty and malformed GUID cases never reach
    // Guid::Parse here. The key's unnamed value holds the library path.
    if (path) {
      store_->OpenKey(kMachineRoot, ClassServerKey(host::Guid::Parse(guid)), true)
          ->WriteString("", *path);
    }
  }
  // Registers a class served by the shared test library.
  void RegisterTestClass(const std::string& key, const host::Guid& classId,
                         const std::string& name) {
    Register(key, classId.ToString(), name, kPluginPath);
  }
  // Loads what is registered and starts the plugins.
  PluginHost& StartHost() {
    // Loading and starting are separate steps. The master-clock test calls them itself so it can
    // configure the probe in between.
    host_ = std::make_unique<PluginHost>(app_);
    host_->LoadRegistered(*store_);
    host_->Start();
    return *host_;
  }
  std::shared_ptr<TestPluginProbe> Probe(std::size_t index) const {
    // Null if the plugin at that index is not a TestPluginProbe. The index follows the host's
    // loaded list, so faulty registrations take no slot.
    return std::dynamic_pointer_cast<TestPluginProbe>(host_->At(index).plugin);
  }
  std::vector<std::string> Errors() const { return app_->ErrorMessages(); }

  std::filesystem::path dir_;
  std::unique_ptr<common::RegistryStore> store_;
  std::shared_ptr<SimApp> app_;
  std::unique_ptr<PluginHost> host_;
};

// --- Loading ---------------------------------------------------------------------------------

struct LoadFault {
  // Suffix of the generated test name.
  const char* name;
  // GUID text written to the record; an empty string writes none.
  std::string guid;
  // Library path for the class key; nullopt writes no class key.
  std::optional<std::string> path;
  // Substring the single error line must contain.
  const char* message;
};

class LoadFaults : public PluginHosting, public ::testing::WithParamInterface<LoadFault> {};

// Each faulty registration must cost exactly one error line, with the plugin's registered name and
// its own reason, while the good plugin beside it still loads and starts.
TEST_P(LoadFaults, AreOneErrorLineEachAndTheOtherPluginsLoad) {
  const LoadFault c = GetParam();
  RegisterTestClass("A_Good", kRecordingPlugin, "TestPlugin");
  Register("Z_Fault", c.guid, "Broken", c.path);
  StartHost();
  ASSERT_EQ(host_->Count(), 1u);
  EXPECT_EQ(host_->At(0).registration.name, "TestPlugin");
  ASSERT_EQ(Errors().size(), 1u) << ::testing::PrintToString(Errors());
  EXPECT_NE(Errors()[0].find("Plugin Broken not loaded: "), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find(c.message), std::string::npos) << Errors()[0];
  // The good plugin was started despite the fault.
  EXPECT_EQ(Probe(0)->Calls().front(), "Initiate");
}

// class_twice registers the class A_Good already serves, so its message names TestPlugin.
// no_entry_point uses the library that exports only SimhostNotAServer. bare_name and relative_path
// are refused for their form before any lookup, and not_a_library uses an existing file that is no
// library.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFaults,
    ::testing::Values(LoadFault{"no_guid", "", std::nullopt, "has no GUID"},
                      LoadFault{"malformed_guid", "{5E1D7A01-3C4B}", std::nullopt, "is malformed"},
                      LoadFault{"no_class_key", testing::kSecondPlugin.ToString(), std::nullopt,
                                "has no library registered"},
                      LoadFault{"bare_name", testing::kSecondPlugin.ToString(), "libm.so.6",
                                "not absolute"},
                      LoadFault{"relative_path", testing::kSecondPlugin.ToString(),
                                "plugins/simhost_test_plugin.so", "not absolute"},
                      LoadFault{"missing_file", testing::kSecondPlugin.ToString(),
                                "/nonexistent/plugin.so", "does not exist"},
                      LoadFault{"not_a_library", testing::kSecondPlugin.ToString(), "/etc/hostname",
                                "cannot be loaded"},
                      LoadFault{"no_entry_point", testing::kSecondPlugin.ToString(),
                                SIMHOST_NO_ENTRY_LIBRARY, "no entry point DllGetClassObject"},
                      LoadFault{"class_not_served", testing::kUnservedClass.ToString(), kPluginPath,
                                "does not serve class"},
                      LoadFault{"factory_fails", testing::kFailingFactory.ToString(), kPluginPath,
                                "could not create an object (0x80004005)"},
                      LoadFault{"not_a_plugin", testing::kNotAPlugin.ToString(), kPluginPath,
                                "has no plugin interface"},
                      LoadFault{"interface_version", testing::kOldPlugin.ToString(), kPluginPath,
                                "interface version 6"},
                      LoadFault{"class_twice", testing::kRecordingPlugin.ToString(), kPluginPath,
                                "already loaded as TestPlugin"}),
    [](const auto& info) { return std::string(info.param.name); });

// RTLD_NOLOAD returns a handle only for a library that is already mapped. A non-null result after
// the host is destroyed shows the host leaves its libraries mapped.
TEST_F(PluginHosting, LibrariesStayMappedAfterThePluginsAreReleased) {
  RegisterTestClass("Test", kRecordingPlugin, "TestPlugin");
  StartHost();
  host_.reset();
  void* again = dlopen(kPluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(again, nullptr);
  // dlclose here only drops the reference this dlopen added, so the library stays as the host left
  // it.
  if (again) dlclose(again);  // only the reference taken just now
}

// The measurement program's host (made by the factory it uses) loads no plugins, whatever is
// registered.
TEST_F(PluginHosting, TheMeasurementProgramsHostLoadsNoPlugins) {
  // A copy at its own path, because the original is already mapped by other tests in this process.
  // Only the copy can show whether this host loaded anything.
  const std::string copy = Path("copy_of_test_plugin.so");
  std::filesystem::copy_file(kPluginPath, copy);
  Register("Copy", testing::kSecondPlugin.ToString(), "Copy", copy);
  // QApplication keeps a reference to argc, so argc and argv must outlive it.
  int argc = 1;
  char name[] = "simhost_plugins_tests";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  QtHost qtHost;
  // The factory returns a callable; calling it at once yields the app the measurement program
  // would run.
  auto app = QtHostFactory(qtHost, Options{})();
  app->SetRunMode(host::kRunModeModalyx);
  qtHost.app->AdvanceSamples(2560);
  app->Stop();
  // No plugin hooks were installed and no load errors were reported, although a valid plugin is
  // registered.
  EXPECT_EQ(qtHost.app->Hooks(), nullptr);
  EXPECT_TRUE(qtHost.app->ErrorMessages().empty());
  EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(PluginHosting, TheRegistrationToolWritesAndDeletesALibrarysRecords) {
  // A separate registry directory, so the tool's records cannot mix with the fixture's store.
  const std::string registry = (dir_ / "tool_registry").string();
  const std::string tool = std::string(SIMHOST_REGISTER_TOOL) + " --registry " + registry + " ";
  // std::system returns 0 only when the tool exits successfully; the tool's normal output is
  // discarded.
  ASSERT_EQ(std::system((tool + kPluginPath + " > /dev/null").c_str()), 0);
  common::RegistryStore store(registry);
  auto records = ReadRegistrations(store, kPluginListKey);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].key, testing::kTestPluginKey);
  EXPECT_EQ(host::Guid::Parse(records[0].guidText), kRecordingPlugin);
  // The tool records the canonical absolute path, which the loader's "not absolute" rule would
  // accept.
  EXPECT_EQ(records[0].libraryPath, std::filesystem::canonical(kPluginPath).string());
  // What was registered loads.
  host_ = std::make_unique<PluginHost>(app_);
  host_->LoadRegistered(store);
  EXPECT_EQ(host_->Count(), 1u);
  // A missing library makes the tool fail; its error output is discarded.
  EXPECT_NE(std::system((tool + "/nonexistent/x.so 2> /dev/null").c_str()), 0);
  ASSERT_EQ(std::system((tool + "--unregister " + kPluginPath + " > /dev/null").c_str()), 0);
  EXPECT_TRUE(ReadRegistrations(store, kPluginListKey).empty());
  // Unregistering removes both the list record and the class key.
  EXPECT_FALSE(store.KeyExists(kMachineRoot, ClassServerKey(kRecordingPlugin)));
}

// --- Call order ------------------------------------------------------------------------------

TEST_F(PluginHosting, NotificationsFollowTheDocumentedOrder) {
  RegisterTestClass("Test", kRecordingPlugin, "TestPlugin");
  StartHost();
  auto probe = Probe(0);
  // The saved part is the single byte 0xAB, which the probe later reports in hex as "LoadSetup
  // AB".
  probe->SetSavedSetup(host::SetupBlob(host::ByteArray{0xAB}));
  // Start order: initialise, clear channels, hear of the current setup, then enable, ask about the
  // clock and draw the frame.
  std::vector<std::string> expected = {"Initiate",      "ClearChannelsInstance", "NewSetup",
                                       "SetEnabled -1", "GetProvidesClock",      "UpdateFrame"};
  EXPECT_EQ(probe->Calls(), expected);

  // Compares the calls so far and clears them, so each block below checks only its own calls.
  auto check = [&](const std::vector<std::string>& calls) {
    EXPECT_EQ(probe->Calls(), calls);
    probe->ClearCalls();
  };
  probe->ClearCalls();
  app_->StartSetup();
  // At 1000 Hz a chunk is 100 samples, so 200 samples give two OnGetSetupData calls.
  app_->AdvanceSamples(200);  // two chunks of the setup screen
  app_->SetRunMode(host::kRunModeModalyx);
  // Setup ends before acquisition begins: OnStopSetup comes before OnBeforeStartAcq.
  check({"OnStartSetup", "OnGetSetupData", "OnGetSetupData", "OnStopSetup", "OnBeforeStartAcq",
         "OnStartAcq"});
  app_->AdvanceSamples(100);
  app_->StartStoring(Path("run.qld"));
  app_->AdvanceSamples(100);
  app_->Stop();
  // Storing starts between chunks, so OnStartStoring falls between the first and second OnGetData.
  // On stop, OnStopStoring comes between OnBeforeStopAcq and OnStopAcq.
  check({"OnGetData", "OnAfterCalcMath", "OnStartStoring", "OnGetData", "OnAfterCalcMath",
         "OnBeforeStopAcq", "OnStopStoring", "OnStopAcq"});

  // The last two arguments are the frame size, reported back as "OnResizeFrame 300 200".
  EXPECT_TRUE(host_->ShowFrame(0, 77, 300, 200));
  app_->SetRunMode(host::kRunModeModalyx);
  // 0.1 s is one 100-sample chunk, followed by one OnRepaintFrame while the frame shows.
  app_->Advance(0.1);  // a refresh while the page shows
  host_->HideFrame(0);
  app_->Advance(0.1);  // none once it is hidden
  app_->Stop();
  EXPECT_TRUE(host_->ShowHardwareFrame(0, 78));
  host_->HideHardwareFrame(0);
  check({"ShowFrame", "OnResizeFrame 300 200", "UpdateFrame", "OnBeforeStartAcq", "OnStartAcq",
         "OnGetData", "OnAfterCalcMath", "OnRepaintFrame", "HideFrame", "OnGetData",
         "OnAfterCalcMath", "OnBeforeStopAcq", "OnStopAcq", "OnShowHWFrame", "OnHideHWFrame"});

  app_->SaveSetup(Path("a.qls"));
  app_->LoadSetup(Path("a.qls"));
  app_->NewSetup();
  // Saving asks each plugin for its enabled state. Loading and a new setup both clear channels
  // first and then repeat the start sequence, with LoadSetup carrying the saved bytes in place of
  // NewSetup.
  check({"SaveSetup", "GetEnabled", "ClearChannelsInstance", "LoadSetup AB", "SetEnabled -1",
         "GetProvidesClock", "UpdateFrame", "ClearChannelsInstance", "NewSetup", "SetEnabled -1",
         "GetProvidesClock", "UpdateFrame"});

  app_->SetRunMode(host::kRunModeModalyx);
  host_->ShowFrame(0, 77, 10, 10);
  probe->ClearCalls();
  // Exit with a frame shown and a run going: the frame is hidden, acquisition is stopped, then
  // channels are cleared.
  host_->Exit();
  EXPECT_EQ(probe->Calls(), (std::vector<std::string>{"HideFrame", "OnBeforeStopAcq", "OnStopAcq",
                                                      "ClearChannelsInstance"}));
  EXPECT_TRUE(probe->UnclearedOutputs().empty())
      << ::testing::PrintToString(probe->UnclearedOutputs());
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

// --- Deferred commands -----------------------------------------------------------------------

TEST_F(PluginHosting, PostedCommandsComeBackInOrderToThePosterAloneAndNeverInsideACall) {
  RegisterTestClass("A", kRecordingPlugin, "First");
  RegisterTestClass("B", kSecondPlugin, "Second");
  StartHost();
  auto first = Probe(0);
  auto second = Probe(1);
  // The first plugin posts 3 then 1, and the second posts 7 in its own OnStartAcq, which leaves
  // the queue as 3, 1, 7.
  first->When("OnStartAcq", [](host::IApp& app) {
    app.PostOleMsg(3, 30, 0);
    app.PostOleMsg(1, 10, 0);
    return host::kOk;
  });
  second->When("OnStartAcq", [](host::IApp& app) {
    app.PostOleMsg(7, 70, 0);
    return host::kOk;
  });
  // Command 3 stops acquisition from inside OnOleMsg: that host operation runs at once. The
  // command posted meanwhile comes after the ones already queued.
  bool firstMessage = true;
  first->When("OnOleMsg", [&](host::IApp& app) {
    // std::exchange returns the old flag and clears it, so only the first OnOleMsg (command 3)
    // stops acquisition and posts command 2.
    if (!std::exchange(firstMessage, false)) return host::kOk;
    app.Stop();
    app.PostOleMsg(2, 20, 0);
    return host::kOk;
  });
  first->ClearCalls();
  second->ClearCalls();
  app_->SetRunMode(host::kRunModeModalyx);
  // Commands posted inside notifications are only queued; none is delivered during SetRunMode.
  EXPECT_EQ(host_->Queue()->Size(), 3u);  // nothing delivered inside a notification
  host_->DeliverPosted();
  // Trace: 3 goes to First, and its Stop runs at once, so both plugins hear OnBeforeStopAcq and
  // OnStopAcq. Then 2 is queued after 1 and 7, leaving 1 for First, 7 for Second and 2 for First.
  // Each command reaches only its poster.
  EXPECT_EQ(first->Calls(), (std::vector<std::string>{
                                "OnBeforeStartAcq", "OnStartAcq", "OnOleMsg 3 30",
                                "OnBeforeStopAcq", "OnStopAcq", "OnOleMsg 1 10", "OnOleMsg 2 20"}));
  EXPECT_EQ(second->Calls(),
            (std::vector<std::string>{"OnBeforeStartAcq", "OnStartAcq", "OnBeforeStopAcq",
                                      "OnStopAcq", "OnOleMsg 7 70"}));
  EXPECT_EQ(host_->Queue()->Size(), 0u);
}

TEST_F(PluginHosting, TicksAndCommandsWaitWhileAPluginCallIsInProgress) {
  RegisterTestClass("A", kRecordingPlugin, "First");
  StartHost();
  auto probe = Probe(0);
  std::int64_t positionInside = -1;
  std::size_t queuedInside = 0;
  // A modal dialog inside OnGetData: the window program's timer keeps ticking meanwhile.
  bool once = true;
  probe->When("OnGetData", [&](host::IApp& app) {
    if (!once) return host::kOk;
    once = false;
    app.PostOleMsg(5, 0, 0);
    // Stands in for a modal dialog: the timer's Advance and a delivery request arrive while
    // OnGetData is still running, and both must wait.
    app_->Advance(0.5);
    host_->DeliverPosted();
    positionInside = app_->GetEngine().LiveRun().Position();
    queuedInside = host_->Queue()->Size();
    return host::kOk;
  });
  app_->SetRunMode(host::kRunModeModalyx);
  app_->Advance(0.1);            // one chunk; its OnGetData runs the dialog
  // Inside the call, the chunk being processed is not yet counted and the deferred half second
  // produced nothing, so the position is still 0.
  EXPECT_EQ(positionInside, 0);  // the chunk in progress is not yet counted, no other came
  // The command posted inside the call is still queued.
  EXPECT_EQ(queuedInside, 1u);
  EXPECT_EQ(app_->GetEngine().LiveRun().Position(), 100);
  auto calls = probe->Calls();
  // The deferred delivery happened when the tick ended.
  EXPECT_EQ(calls.back(), "OnOleMsg 5 0");  // delivered when the tick ended
  app_->Advance(0.0);  // the half second that passed in the dialog is produced now
  // 100 samples from the first chunk plus 0.5 s × 1000 Hz held back during the dialog gives 600.
  EXPECT_EQ(app_->GetEngine().LiveRun().Position(), 600);
}

// --- Failures inside plugin calls ------------------------------------------------------------

TEST_F(PluginHosting, FailuresAndHostErrorsInsideCallsBecomeErrorLines) {
  RegisterTestClass("A", kRecordingPlugin, "First");
  RegisterTestClass("B", kSecondPlugin, "Second");
  StartHost();
  // A host error raised by an operation the plugin calls escapes the plugin's call.
  Probe(0)->When("OnStartAcq", [](host::IApp& app) {
    // Group 3 does not exist, so this raises a HostError that leaves the plugin's call uncaught.
    app.Data()->ChannelGroups(3);
    return host::kOk;
  });
  // The same error caught by the plugin becomes its failure result.
  Probe(1)->When("OnStartAcq", [](host::IApp& app) {
    try {
      app.Data()->ChannelGroups(3);
    } catch (const host::HostError&) {
      // The caught error becomes a failure result, which the host reports with its code.
      return host::kFail;
    }
    return host::kOk;
  });
  // An exception of a type unrelated to std::exception must also be caught and reported.
  Probe(1)->When("OnGetData", [](host::IApp&) -> host::Result { throw 42; });
  app_->SetRunMode(host::kRunModeModalyx);
  app_->AdvanceSamples(100);
  // None of the three failures stops the run.
  EXPECT_EQ(app_->Acquisition()->State(), kStateRunning);
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{
                "Plugin First: OnStartAcq raised: Channel group 3 is not available",
                "Plugin Second: OnStartAcq failed with result 0x80004005",
                "Plugin Second: OnGetData raised an exception that is no std::exception"}));
  // Both went on to their next notification.
  EXPECT_EQ(Probe(0)->Calls().back(), "OnAfterCalcMath");
  EXPECT_EQ(Probe(1)->Calls().back(), "OnAfterCalcMath");
}

// --- Log and error list ----------------------------------------------------------------------

TEST(HostLogTest, IsBoundedTimeStampedSafeFromThreadsAndOutlivesThePlugins) {
  // Keeps at most 100 entries per kind.
  HostLog log(100);
  const auto before = std::chrono::system_clock::now();
  std::vector<std::thread> writers;
  // 4 threads × 250 adds, alternating kinds by parity, gives 500 entries per kind. With 100 kept,
  // 400 log entries are dropped.
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < 250; ++i)
        log.Add(i % 2 ? LogKind::kError : LogKind::kLog, std::to_string(t));
    });
  }
  for (auto& w : writers) w.join();
  const auto entries = log.Entries(LogKind::kLog);
  ASSERT_EQ(entries.size(), 100u);
  EXPECT_EQ(log.Dropped(LogKind::kLog), 400u);
  EXPECT_EQ(log.Entries(LogKind::kError).size(), 100u);
  // Kept entries have strictly increasing sequence numbers and non-decreasing times, even though
  // threads wrote them concurrently.
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_LT(entries[i - 1].sequence, entries[i].sequence);
    EXPECT_LE(entries[i - 1].time, entries[i].time);
  }
  EXPECT_GE(entries.front().time, before);
}

TEST_F(PluginHosting, LinesAPluginWritesStayAfterItIsReleased) {
  RegisterTestClass("A", kRecordingPlugin, "First");
  StartHost();
  // These lines are written during release, since destroying the host calls ClearChannelsInstance.
  Probe(0)->When("ClearChannelsInstance", [](host::IApp& app) {
    app.AddLogMessage("First(1.0) closing");
    app.AddErrorMessage("First(1.0) link lost");
    return host::kOk;
  });
  // The log is held before the host goes, to show it outlives the plugin that wrote to it.
  const auto log = app_->Log();
  host_.reset();
  EXPECT_EQ(log->Texts(LogKind::kError), std::vector<std::string>{"First(1.0) link lost"});
  EXPECT_EQ(log->Texts(LogKind::kLog).back(), "First(1.0) closing");
}

// --- Setup parts -----------------------------------------------------------------------------

TEST_F(PluginHosting, SetupPartsRoundTripThroughASavedHostSetup) {
  RegisterTestClass("A", kRecordingPlugin, "First");
  RegisterTestClass("B", kSecondPlugin, "Second");
  // The current setup also holds the part of a plugin this host has not loaded.
  simhost::Setup withForeign = app_->GetEngine().CurrentSetup();
  withForeign.plugins.push_back(
      {testing::kUnservedClass, false, host::SetupBlob(host::ByteArray{9})});
  SaveSetupFile(Path("start.qls"), withForeign);
  app_->LoadSetup(Path("start.qls"));
  StartHost();
  // With a loaded setup, the start sequence carries LoadSetup in third place. The plugin has no
  // part yet, so its blob is null.
  EXPECT_EQ(Probe(0)->Calls()[2], "LoadSetup null");  // no part of its own yet
  Probe(0)->SetSavedSetup(host::SetupBlob(host::ByteArray{1, 2, 3}));
  // An empty blob is distinct from a null one and must be saved as present.
  Probe(1)->SetSavedSetup(host::SetupBlob(host::ByteArray{}));  // empty, which is not null
  Probe(1)->When("GetEnabled", [](host::IApp&) { return host::kOk; });
  Probe(1)->ClearCalls();
  app_->SaveSetup(Path("saved.qls"));

  const simhost::Setup saved = LoadSetupFile(Path("saved.qls"));
  // Two loaded plugins plus the foreign part that was carried through.
  ASSERT_EQ(saved.plugins.size(), 3u);
  const PluginPart* foreign = FindPluginPart(saved, testing::kUnservedClass);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(foreign->blob.Bytes(), host::ByteArray{9});
  EXPECT_FALSE(foreign->enabled);
  EXPECT_FALSE(FindPluginPart(saved, kSecondPlugin)->blob.IsNull());
  EXPECT_TRUE(FindPluginPart(saved, kSecondPlugin)->blob.Bytes().empty());

  Probe(0)->ClearCalls();
  Probe(1)->ClearCalls();
  app_->LoadSetup(Path("saved.qls"));
  // Index 1 because each load begins with ClearChannelsInstance.
  EXPECT_EQ(Probe(0)->Calls()[1], "LoadSetup 010203");
  // The empty part comes back as an empty hex string, not as null.
  EXPECT_EQ(Probe(1)->Calls()[1], "LoadSetup ");

  // A malformed part refuses the whole file: no plugin hears of it, nothing changes.
  std::string text = FormatSetup(saved);
  // Replaces the 15 characters of the First plugin's blob entry with an odd-length hex string,
  // which is malformed.
  text.replace(text.find("blob = \"010203\""), 15, "blob = \"01020\"");
  std::ofstream(Path("bad.qls")) << text;
  Probe(0)->ClearCalls();
  const std::string before = FormatSetup(app_->GetEngine().CurrentSetup());
  // The load throws before any plugin is notified, and the current setup stays as it was.
  EXPECT_THROW(app_->LoadSetup(Path("bad.qls")), host::HostError);
  EXPECT_TRUE(Probe(0)->Calls().empty());
  EXPECT_EQ(FormatSetup(app_->GetEngine().CurrentSetup()), before);
}

// --- Plugin channels -------------------------------------------------------------------------

TEST_F(PluginHosting, PluginChannelsTakeARingLengthAndKeepTheirKeys) {
  RegisterTestClass("A", kRecordingPlugin, "First");
  RegisterTestClass("B", kSecondPlugin, "Second");
  StartHost();
  auto group = Probe(0)->App()->Data()->ChannelGroups(host::kPluginChannelGroup);
  auto other = Probe(1)->App()->Data()->ChannelGroups(host::kPluginChannelGroup);
  // The module-output plugin's call: kind 5, asynchronous (-1), a ring of 1000 values.
  auto a = group->AddChannel(5, static_cast<bool>(-1), 1000);
  auto b = group->AddChannel(5, true, -1);
  auto c = other->AddChannel(5, true, -1);
  EXPECT_EQ(a->BufferSize(), 1000);
  // A ring length of -1 selects the default asynchronous ring.
  EXPECT_EQ(b->BufferSize(), kDefaultAsyncRing);
  // Ring lengths of 0 and below -1 are refused.
  EXPECT_THROW(group->AddChannel(5, true, 0), host::HostError);
  EXPECT_THROW(group->AddChannel(5, true, -2), host::HostError);
  EXPECT_NE(a->Key(), b->Key());
  EXPECT_NE(a->Key(), c->Key());
  // Channels of one plugin share key word 1, so they differ from another plugin's channels through
  // the other words.
  EXPECT_EQ(a->Key().Word(1), b->Key().Word(1));  // one plugin, one device word
  EXPECT_EQ(group->Count(), 2);
  EXPECT_EQ(other->Count(), 1);
  // A plugin's group may only remove its own channels.
  EXPECT_THROW(other->RemoveChannel(a), host::HostError);  // not its channel

  const host::ChannelKey keyA = a->Key();
  const host::ChannelKey keyB = b->Key();
  // A setup change drops them; the plugin re-creating its channels gets the same keys, which
  // is how other plugins and projects find them again.
  app_->NewSetup();
  EXPECT_EQ(app_->Data()->FindChannel(keyA), nullptr);
  EXPECT_EQ(group->AddChannel(5, true, 1000)->Key(), keyA);
  EXPECT_EQ(group->AddChannel(5, true, -1)->Key(), keyB);
  // The key follows from the plugin class and the creation index; the second channel created has
  // index 1.
  EXPECT_EQ(PluginChannelKey(kRecordingPlugin, 1), keyB);
  // Asynchronous values keep their times; reduced data follows each write.
  auto found = app_->Data()->FindChannel(keyA);
  found->AddAsyncValue(2.5, 0.125);
  found->AddAsyncValue(-1.0, 0.25);
  // Asynchronous values keep their own time stamps, and each write updates the reduced data, so
  // the newest minimum is -1.
  EXPECT_EQ(found->ValueAt(1), -1.0f);
  EXPECT_EQ(found->TimeAt(0), 0.125);
  EXPECT_EQ(found->ReducedCount(), 2);
  EXPECT_EQ(found->ReducedAt(found->ReducedWritePosition() - 1).minimum, -1.0f);
  // Single-value channels hold their newest value.
  auto single = group->AddChannel(kTypeSingleValue, true, -1);
  single->AddAsyncValue(7.5, 1.0);
  EXPECT_TRUE(single->HasSingleValue());
  EXPECT_EQ(single->SingleValue(), 7.5);
  // They go with their plugin.
  host_->Exit();
  EXPECT_EQ(app_->Data()->FindChannel(keyA), nullptr);
  // Exit removes the plugin's channels; only the setup's own channels are left.
  EXPECT_EQ(app_->Data()->Channels()->Count(), 3);
}

TEST_F(PluginHosting, SynchronousPluginChannelsLineUpWithTheRunAndAreStored) {
  RegisterTestClass("A", kRecordingPlugin, "First");
  StartHost();
  auto probe = Probe(0);
  std::shared_ptr<host::IChannel> sync;
  // The plugin writes one value per input sample: the sample's index negated.
  probe->When("OnGetData", [&](host::IApp& app) {
    if (!sync) return host::kOk;
    auto count = app.Data()->ChannelByName("Count");
    // Writes until this channel catches up with the Count channel, storing each sample's Count
    // value negated.
    while (sync->WritePosition() != count->WritePosition()) {
      const std::int32_t at = sync->WritePosition();
      sync->BufferPointer()[0] = -count->ValueAt(at);
      sync->AdvanceWritePosition(1);
    }
    return host::kOk;
  });
  app_->SetRunMode(host::kRunModeModalyx);
  app_->AdvanceSamples(250);
  // Created mid-run, it joins at the run's position with the run's ring length.
  sync = probe->App()->Data()->ChannelGroups(host::kPluginChannelGroup)->AddChannel(5, false, -1);
  auto count = app_->Data()->ChannelByName("Count");
  EXPECT_EQ(sync->BufferSize(), count->BufferSize());
  EXPECT_EQ(sync->WritePosition(), count->WritePosition());
  sync->SetName("Negated");
  sync->SetUsed(true);
  app_->StartStoring(Path("with_plugin.qld"));
  app_->AdvanceSamples(300);
  // 250 + 300 samples means the last index is 549, so the last value written is -549.
  EXPECT_EQ(sync->ValueAt(sync->WritePosition() - 1), -549.0f);
  // A new run restarts it with the inputs.
  app_->SetRunMode(host::kRunModeModalyx);
  // A new run resets the channel together with the inputs.
  EXPECT_EQ(sync->SampleCount(), 0);
  EXPECT_EQ(sync->WritePosition(), 0);
  app_->AdvanceSamples(100);
  EXPECT_EQ(sync->ValueAt(99), -99.0f);
  app_->Stop();

  // Storing began at sample 250, so the stored column runs from -250 to -549 over 300 samples.
  const StoredData stored = ReadDataFile(Path("with_plugin.qld"));
  std::size_t column = stored.channels.size();
  for (std::size_t i = 0; i < stored.channels.size(); ++i) {
    if (stored.channels[i].key == sync->Key()) column = i;
  }
  ASSERT_LT(column, stored.channels.size());
  ASSERT_EQ(stored.SampleCount(), 300);
  EXPECT_EQ(stored.samples[column][0], -250.0f);
  EXPECT_EQ(stored.samples[column][299], -549.0f);
  // Opening the stored file brings the plugin channel back under its key.
  app_->OpenDataFile(Path("with_plugin.qld"));
  EXPECT_NE(app_->Data()->FindChannel(sync->Key()), nullptr);
  app_->CloseDataFile();
}

// --- Start/stop trigger ----------------------------------------------------------------------

// One value per cycle on every channel of a device: a cycle counter and a per-cycle result,
// keys with word 0 above 2 and equal words 1 and 3.
ChannelProperties CycleChannel(std::int16_t serial, const std::string& name,
                               const std::string& source, std::int32_t type) {
  ChannelProperties p = testing::MakeChannel(0, name, source);
  // Discards the key MakeChannel set and builds the device key word by word, with the serial
  // distinguishing the channels.
  p.key = host::ChannelKey{};
  p.key.SetWord(0, 3);
  p.key.SetWord(1, 0x0B17);
  p.key.SetWord(2, serial);
  p.key.SetWord(3, 0x4243);
  p.typeCode = type;
  return p;
}

Setup CycleSetup() {
  Setup s = testing::RampSetup(1000);
  // Both channels complete a cycle every 0.05 s. The peak is offset 10 plus step 2 per cycle.
  s.channels.push_back(CycleChannel(0, "Cycle count", "cycle period=0.05", -9999));
  s.channels.push_back(CycleChannel(1, "Peak", "cycle period=0.05 step=2 offset=10", 1));
  return s;
}

TEST_F(PluginHosting, CycleChannelsGiveOneValuePerCycleAtTheSameRingPositions) {
  app_ = testing::MakeApp(CycleSetup());
  app_->SetRunMode(host::kRunModeModalyx);
  app_->AdvanceSamples(500);
  auto cycles = testing::ChannelNamed(*app_, "Cycle count");
  auto peak = testing::ChannelNamed(*app_, "Peak");
  ASSERT_TRUE(cycles->IsAsync());
  ASSERT_TRUE(peak->IsAsync());
  EXPECT_FALSE(testing::ChannelNamed(*app_, "Saw")->IsAsync());
  // Cycles 1 … 9 complete at samples 50 … 450 (the 10th at 500 is not produced yet).
  ASSERT_EQ(cycles->SampleCount(), 9);
  ASSERT_EQ(peak->WritePosition(), cycles->WritePosition());
  for (std::int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(cycles->ValueAt(i), static_cast<float>(i + 1));
    // Cycle n gives 10 + 2n, so cycle 1 gives 12.
    EXPECT_EQ(peak->ValueAt(i), 10.0f + 2.0f * static_cast<float>(i + 1));
    EXPECT_DOUBLE_EQ(peak->TimeAt(i), cycles->TimeAt(i));
    EXPECT_DOUBLE_EQ(cycles->TimeAt(i), 0.05 * (i + 1));
  }
  // A new run starts counting again.
  app_->SetRunMode(host::kRunModeModalyx);
  EXPECT_EQ(cycles->SampleCount(), 0);
  app_->AdvanceSamples(100);
  // After 100 samples of the new run, only the cycle ending at 50 has been produced, so the last
  // count is 1.
  EXPECT_EQ(cycles->ValueAt(cycles->WritePosition() - 1), 1.0f);
}

TEST_F(PluginHosting, StartAndStopConditionsCallOnTriggerDuringARunOnly) {
  app_ = testing::MakeApp(CycleSetup());
  RegisterTestClass("A", kRecordingPlugin, "First");
  StartHost();
  auto probe = Probe(0);
  auto trigger = app_->Trigger();
  // Start: "Saw" (0 … 299, sample-synchronous) rises through 100. Stop: the cycle counter
  // reaches 4 (cycle 4 completes at sample 200), as a test-bed link sets up auto-restarts.
  auto start = trigger->StartTrigger()->Conditions(0)->Add();
  start->SetChannel(testing::ChannelNamed(*app_, "Saw"));
  start->SetKind(0);
  start->SetLevel(100);
  auto stop = trigger->StopTrigger()->Conditions(0)->Add();
  stop->SetChannel(testing::ChannelNamed(*app_, "Cycle count"));
  // Kind 6 at level 4 fires once the counter reaches 4, at sample 200. It fires once in the run
  // even as the counter keeps rising.
  stop->SetKind(6);
  stop->SetLevel(4);
  // A condition of a kind the host does not know never fires.
  auto unknown = trigger->StopTrigger()->Conditions(1)->Add();
  unknown->SetChannel(testing::ChannelNamed(*app_, "Count"));
  unknown->SetKind(5);

  auto triggers = [&] {
    std::vector<std::string> out;
    for (const auto& call : probe->Calls()) {
      // rfind with position 0 tests for the prefix only.
      if (call.rfind("OnTrigger", 0) == 0) out.push_back(call);
    }
    return out;
  };
  app_->StartSetup();
  app_->AdvanceSamples(500);
  // Conditions are not evaluated during setup.
  EXPECT_TRUE(triggers().empty());

  probe->ClearCalls();
  app_->SetRunMode(host::kRunModeModalyx);
  app_->AdvanceSamples(750);
  // The first number tells start (0) from stop (1), and the last number is the sample where the
  // condition fired.
  EXPECT_EQ(triggers(), (std::vector<std::string>{"OnTrigger 0 0 0 100", "OnTrigger 1 0 0 200",
                                                  "OnTrigger 0 0 0 400", "OnTrigger 0 0 0 700"}));
  // OnTrigger comes after the chunk's OnAfterCalcMath.
  const auto calls = probe->Calls();
  const auto first = std::find(calls.begin(), calls.end(), "OnTrigger 0 0 0 100");
  ASSERT_NE(first, calls.begin());
  EXPECT_EQ(*(first - 1), "OnAfterCalcMath");

  // A plugin that restarts acquisition from OnTrigger (commands stop, run scope): the new run
  // evaluates afresh, so the counter reaching 4 again fires again.
  probe->ClearCalls();
  probe->When("OnTrigger", [](host::IApp& app) {
    app.PostOleMsg(2, 0, 0);
    return host::kOk;
  });
  probe->When("OnOleMsg", [](host::IApp& app) {
    app.SetRunMode(host::kRunModeScope);
    return host::kOk;
  });
  app_->SetRunMode(host::kRunModeModalyx);
  // Only the stop condition is left, so each run produces a single trigger.
  trigger->StartTrigger()->Conditions(0)->Delete(0);
  // 0.3 s is 300 samples. The stop fires at 200; the posted command is delivered after the tick
  // and restarts acquisition in scope mode.
  app_->Advance(0.3);  // one tick: stop fires at 200, the restart comes after the tick
  EXPECT_EQ(triggers(), std::vector<std::string>{"OnTrigger 1 0 0 200"});
  EXPECT_EQ(app_->Acquisition()->State(), kStateRunning);
  EXPECT_EQ(probe->Calls().back(), "OnStartAcq");
  probe->ClearCalls();
  app_->AdvanceSamples(300);
  // The restarted run counts cycles afresh and reaches 4 again at its own sample 200.
  EXPECT_EQ(triggers(), std::vector<std::string>{"OnTrigger 1 0 0 200"});
  EXPECT_TRUE(Errors().empty());
}

// --- Master clock ----------------------------------------------------------------------------

TEST_F(PluginHosting, APluginMasterClockDrivesAcquisitionUnlessTheSetupNamesTheHostClock) {
  RegisterTestClass("A", kRecordingPlugin, "Clock");
  host_ = std::make_unique<PluginHost>(app_);
  host_->LoadRegistered(*store_);
  // Configured before Start, so the probe's GetProvidesClock answer offers a clock: 250 samples
  // available, rates 100, 500 and 1000.
  Probe(0)->SetClock(true, 250, {100, 500, 1000});
  host_->Start();
  // The clock source is the index of the plugin giving the clock.
  ASSERT_EQ(host_->ClockSource(), 0);
  EXPECT_FALSE(app_->ClockSettings()->OtherMasterClockConfigured());
  EXPECT_EQ(host_->OfferedRates(), (std::vector<double>{100, 500, 1000}));
  app_->SetSampleRate(400);  // the clock grants its nearest rate
  // 400 is not offered; the nearest offered rate, 500, is granted.
  EXPECT_EQ(app_->SampleRate(), 500);
  app_->SetRunMode(host::kRunModeModalyx);
  app_->Advance(10.0);  // wall time does not count, the clock's 250 samples do
  // Ten seconds of wall time give only the 250 samples the clock reports.
  EXPECT_EQ(app_->GetEngine().LiveRun().Position(), 250);
  Probe(0)->SetClock(true, 100, {});
  app_->Advance(0.1);  // never backwards
  // A smaller clock count does not move the position back.
  EXPECT_EQ(app_->GetEngine().LiveRun().Position(), 250);
  Probe(0)->SetClock(true, 1'000'000, {});
  app_->Advance(0.1);  // at most one second of samples per tick
  // A tick adds at most one second at 500 Hz: 250 + 500 = 750.
  EXPECT_EQ(app_->GetEngine().LiveRun().Position(), 750);
  EXPECT_TRUE(Probe(0)->UnclearedOutputs().empty());

  simhost::Setup hostClock = app_->GetEngine().CurrentSetup();
  // A setup naming the host clock sets the plugin clock aside, and the clock source becomes -1.
  hostClock.hostClock = true;
  SaveSetupFile(Path("host_clock.qls"), hostClock);
  app_->LoadSetup(Path("host_clock.qls"));
  EXPECT_TRUE(app_->ClockSettings()->OtherMasterClockConfigured());
  EXPECT_EQ(host_->ClockSource(), -1);
  app_->SetRunMode(host::kRunModeModalyx);
  app_->Advance(0.2);
  // Back on the host clock at 500 Hz, 0.2 s gives 100 samples.
  EXPECT_EQ(app_->GetEngine().LiveRun().Position(), 100);
}

}  // namespace
}  // namespace simhost

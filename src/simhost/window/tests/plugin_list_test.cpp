// The plugin dialog's rows through the real registry store and the loader tests' libraries:
// states and failure reasons, the Load / Enabled choices across starts, registering and
// unregistering.
#include "simhost/window/plugin_list.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "simhost/app.hpp"

namespace simhost::window {
namespace {
namespace fs = std::filesystem;

// The library paths come from build definitions.
const std::string kTestPlugin = SIMHOST_TEST_PLUGIN;
const std::string kNoEntryLibrary = SIMHOST_NO_ENTRY_LIBRARY;
// The key RegisterLibrary gives the test plugin's record.
const char kTestKey[] = "SimhostTestPlugin";
const char kBrokenGuid[] = "{5D1E0B7A-2C44-4E61-9A0F-0B1C2D3E4F50}";

// Reads the whole file as bytes, to check it is unchanged afterwards.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class PluginDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("simhost_window_plugins_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The process-wide store points elsewhere: the list must register into its own store.
    if (const char* old = std::getenv("SUITE_REGISTRY_ROOT")) oldRoot_ = old;
    ::setenv("SUITE_REGISTRY_ROOT", (dir_ / "elsewhere").c_str(), 1);
    // Every list in a test uses this store in the test's folder.
    store_ = std::make_unique<common::RegistryStore>(dir_ / "registry");
  }
  void TearDown() override {
    if (oldRoot_) {
      ::setenv("SUITE_REGISTRY_ROOT", oldRoot_->c_str(), 1);
    } else {
      ::unsetenv("SUITE_REGISTRY_ROOT");
    }
    fs::remove_all(dir_);
  }

  // A record whose class key names a library without plugin entry points.
  void RegisterBroken() {
    auto record = store_->OpenKey(kMachineRoot, std::string(kPluginListKey) + "\\Broken", true);
    record->WriteString("GUID", kBrokenGuid);
    record->WriteString("Name", "Broken");
    record->WriteString("Version", "0.1");
    store_->OpenKey(kMachineRoot, ClassServerKey(host::Guid::Parse(kBrokenGuid)), true)
        ->WriteString("", kNoEntryLibrary);
  }
  // Each new list reads its choices from the host folder again, as at a new start.
  std::unique_ptr<PluginList> NewList() {
    return std::make_unique<PluginList>(*store_, dir_ / "host");
  }
  // One start of the window program: the chosen plugins are loaded and started.
  struct Run {
    std::shared_ptr<SimApp> app = CreateApp();
    std::unique_ptr<PluginHost> host = std::make_unique<PluginHost>(app);
  };
  // One start, in the same order each time: load the chosen plugins, start the host, then apply
  // the Enabled choices.
  std::unique_ptr<Run> Start(PluginList& list) {
    auto run = std::make_unique<Run>();
    list.LoadChosen(*run->host, *run->app->Log());
    run->host->Start();
    list.ApplyEnabled(*run->host, *run->app->Log());
    return run;
  }
  // Uses EXPECT, so a missing key records a failure and falls back to row 0 instead of indexing
  // with -1. at() still throws on an empty list.
  const PluginRow& Row(const PluginList& list, const std::string& key) {
    const int index = list.IndexOf(key);
    EXPECT_GE(index, 0) << key;
    return list.Rows().at(static_cast<std::size_t>(index < 0 ? 0 : index));
  }

  fs::path dir_;
  std::optional<std::string> oldRoot_;
  std::unique_ptr<common::RegistryStore> store_;
};

TEST_F(PluginDialog, RowsShowEachRecordAndWhetherItLoadedOrWhyNot) {
  auto list = NewList();
  list->RegisterLibrary(kTestPlugin);
  RegisterBroken();
  list->Refresh();
  ASSERT_EQ(list->Rows().size(), 2u);
  EXPECT_EQ(Row(*list, kTestKey).state, PluginState::kNotLoaded);  // before the start
  EXPECT_EQ(Row(*list, kTestKey).StateText(), "not loaded");

  auto run = Start(*list);
  const PluginRow& good = Row(*list, kTestKey);
  EXPECT_EQ(good.name, "TestPlugin");
  EXPECT_EQ(good.version, "1.00");
  EXPECT_EQ(good.vendor, "Quillon");
  EXPECT_EQ(good.description, "Host loader test plugin");
  // The library path of a registered plugin is stored canonical.
  EXPECT_EQ(fs::path(good.libraryPath), fs::canonical(kTestPlugin));
  EXPECT_EQ(good.state, PluginState::kLoaded);
  EXPECT_EQ(good.StateText(), "loaded");
  EXPECT_TRUE(good.load);
  EXPECT_TRUE(good.enabled);

  const PluginRow& broken = Row(*list, "Broken");
  EXPECT_EQ(broken.state, PluginState::kFailed);
  // The hand-written path is kept as written.
  EXPECT_EQ(broken.libraryPath, kNoEntryLibrary);
  EXPECT_EQ(broken.StateText(),
            "library '" + kNoEntryLibrary + "' has no entry point DllGetClassObject");
  // Only the good library is in the host.
  EXPECT_EQ(run->host->Count(), 1u);
  // The registration went to the list's store, not to the process-wide one.
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
  // A record registered after the start shows as not loaded and keeps the states of the start.
  auto record = store_->OpenKey(kMachineRoot, std::string(kPluginListKey) + "\\Later", true);
  record->WriteString("Name", "Later");
  list->Refresh();
  EXPECT_EQ(Row(*list, "Later").state, PluginState::kNotLoaded);
  EXPECT_EQ(Row(*list, "Broken").state, PluginState::kFailed);
}

TEST_F(PluginDialog, ChoicesAreKeptInTheHostFolderAndHonouredAtTheNextStart) {
  {
    auto list = NewList();
    list->RegisterLibrary(kTestPlugin);
    RegisterBroken();
    list->Refresh();
    // Each choice is written to host/plugins.ini at once, checked below after the list is gone.
    list->SetLoad("Broken", false);
    list->SetEnabled(kTestKey, false);
    EXPECT_FALSE(Row(*list, "Broken").load);
    EXPECT_FALSE(Row(*list, kTestKey).enabled);
  }
  ASSERT_TRUE(fs::exists(dir_ / "host" / "plugins.ini"));
  {
    auto list = NewList();  // the next start
    EXPECT_FALSE(Row(*list, "Broken").load);
    EXPECT_TRUE(Row(*list, kTestKey).load);
    EXPECT_FALSE(Row(*list, kTestKey).enabled);
    auto run = Start(*list);
    // With Load off, the library is never tried, so no error is logged.
    EXPECT_EQ(Row(*list, "Broken").state, PluginState::kNotLoaded);  // not even tried
    EXPECT_TRUE(run->app->Log()->Entries(LogKind::kError).empty());
    ASSERT_EQ(run->host->Count(), 1u);
    // Starts at -1, so a GetEnabled that does not set it cannot pass as 0.
    host::VariantBool enabled = -1;
    ASSERT_TRUE(host::Succeeded(run->host->At(0).plugin->GetEnabled(enabled)));
    EXPECT_EQ(enabled, 0);
    // Turning Load off for the last plugin leaves the next start with none.
    list->SetLoad(kTestKey, false);
  }
  auto list = NewList();
  auto run = Start(*list);
  EXPECT_EQ(run->host->Count(), 0u);
  EXPECT_EQ(Row(*list, kTestKey).state, PluginState::kNotLoaded);
}

TEST_F(PluginDialog, BadChoicesAreRefusedAndTheFileStays) {
  auto list = NewList();
  list->RegisterLibrary(kTestPlugin);
  list->SetLoad(kTestKey, false);
  // Snapshot of the choices file, to show a refused change does not rewrite it.
  const std::string stored = Slurp(list->ChoicesPath());
  EXPECT_THROW(list->SetLoad("NoSuchPlugin", true), PluginListError);
  EXPECT_EQ(Slurp(list->ChoicesPath()), stored);

  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"load = 1\n", "line 1: a value before the first [plugin] section"},
      {"[A]\nload = yes\n", "line 2: 'load' must be 0 or 1"},
      {"[A]\nspeed = 1\n", "line 2: unknown name 'speed'"},
      {"[A]\nload = 1\nload = 0\n", "line 3: 'load' is given twice"},
      {"[A]\n[A]\n", "line 2: plugin 'A' is given twice"},
      {"[A\n", "line 1: malformed section"},
      {"[A]\nenabled\n", "line 2: expected 'name = value'"},
  };
  for (const auto& c : cases) {
    // Each bad file is written in place; constructing a new list must throw with the line and
    // reason.
    std::ofstream(list->ChoicesPath(), std::ios::trunc) << c.text;
    try {
      NewList();
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const PluginListError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    // The constructor does not rewrite or repair a file it refuses.
    EXPECT_EQ(Slurp(list->ChoicesPath()), c.text);
  }
}

TEST_F(PluginDialog, RegisterAndUnregisterALibrary) {
  auto list = NewList();
  EXPECT_TRUE(list->Rows().empty());
  list->RegisterLibrary(kTestPlugin);
  ASSERT_EQ(list->Rows().size(), 1u);
  list->SetEnabled(kTestKey, false);
  // The class key is found from the GUID stored in the record.
  const std::string classKey = ClassServerKey(host::Guid::Parse(
      *store_->OpenKey(kMachineRoot, std::string(kPluginListKey) + "\\" + kTestKey, false)
           ->ReadString("GUID")));
  EXPECT_TRUE(store_->KeyExists(kMachineRoot, classKey));

  // Unregistering removes the record, its class key and its stored choices.
  list->Unregister(kTestKey);
  EXPECT_TRUE(list->Rows().empty());
  EXPECT_FALSE(store_->KeyExists(kMachineRoot, classKey));
  EXPECT_EQ(Slurp(list->ChoicesPath()).find(kTestKey), std::string::npos);  // choice forgotten
  // Registered again, it starts from the defaults.
  list->RegisterLibrary(kTestPlugin);
  EXPECT_TRUE(Row(*list, kTestKey).enabled);
}

TEST_F(PluginDialog, ALibraryThatCannotBeRegisteredChangesNothing) {
  auto list = NewList();
  list->RegisterLibrary(kTestPlugin);
  // Snapshot of the registry file; no failed registration may change it.
  const std::string stored = Slurp(store_->FilePath());
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {kNoEntryLibrary, "has no entry point DllGetClassObject"},
      {(dir_ / "missing.so").string(), "does not exist"},
      {(dir_ / "registry" / "registry.txt").string(), "cannot be loaded"},
  };
  for (const auto& c : cases) {
    try {
      list->RegisterLibrary(c.path);
      ADD_FAILURE() << "registered " << c.path;
    } catch (const PluginListError& error) {
      EXPECT_NE(std::string(error.what()).find("Registering failed: "), std::string::npos);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_EQ(Slurp(store_->FilePath()), stored);
    EXPECT_EQ(list->Rows().size(), 1u);
  }
  EXPECT_THROW(list->Unregister("NoSuchPlugin"), PluginListError);
  // A record whose library has no unregister entry point stays.
  RegisterBroken();
  list->Refresh();
  EXPECT_THROW(list->Unregister("Broken"), PluginListError);
  EXPECT_GE(list->IndexOf("Broken"), 0);
}

}  // namespace
}  // namespace simhost::window

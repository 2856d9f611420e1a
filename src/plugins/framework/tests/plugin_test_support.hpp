// Test support: a loaded plugin library with its four entry points, a temporary registry and
// host folder, and a fake host with the plugin channel group and the acquisition clock that
// the framework uses.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "host/plugin.hpp"
#include "host/testing/fake_app.hpp"
#include "suite_runtime.hpp"
#include "test_identities.hpp"

namespace pluginfw::testing {

inline void EnsureApplication() {
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "plugin_framework_tests";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
}

// A plugin library opened the way the host opens it: by absolute path, never unmapped.
struct LoadedModule {
  explicit LoadedModule(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    registerServer = Symbol<DllRegisterServerFn>("DllRegisterServer");
    unregisterServer = Symbol<DllUnregisterServerFn>("DllUnregisterServer");
    getClassObject = Symbol<DllGetClassObjectFn>("DllGetClassObject");
    canUnloadNow = Symbol<DllCanUnloadNowFn>("DllCanUnloadNow");
  }

  template <class Fn>
  Fn Symbol(const char* name) {
    auto* fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn) throw std::runtime_error(std::string("missing export ") + name);
    return fn;
  }

  // A new object of the library's class through its factory, as the host creates one.
  std::shared_ptr<host::IInterface> Create(const char* classId) {
    const host::Guid id = host::Guid::Parse(classId);
    host::IClassFactory* factory = nullptr;
    if (getClassObject(&id, nullptr, &factory) != host::kOk || !factory) return nullptr;
    std::shared_ptr<host::IInterface> object;
    factory->CreateInstance(object);
    return object;
  }

  void* handle = nullptr;
  DllRegisterServerFn registerServer = nullptr;
  DllUnregisterServerFn unregisterServer = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
};

// A fresh folder, removed at the end, exported as `variable` meanwhile.
class TempFolderEnv {
 public:
  explicit TempFolderEnv(const char* variable) : variable_(variable) {
    if (const char* old = std::getenv(variable)) saved_ = old;
    char pattern[] = "/tmp/pluginfw-XXXXXX";
    path_ = mkdtemp(pattern);
    setenv(variable, path_.c_str(), 1);
  }
  ~TempFolderEnv() {
    std::filesystem::remove_all(path_);
    if (saved_.empty()) {
      unsetenv(variable_.c_str());
    } else {
      setenv(variable_.c_str(), saved_.c_str(), 1);
    }
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::string variable_, saved_;
  std::filesystem::path path_;
};

// The plugin channel group over the fake data's channel list, so that every channel a plugin
// makes is visible among the host's channels.
class FakeChannelGroup : public host::IPluginChannelGroup {
 public:
  explicit FakeChannelGroup(std::shared_ptr<host::testing::FakeChannelList> channels)
      : channels_(std::move(channels)) {}

  std::shared_ptr<host::IChannel> AddChannel(std::int32_t kind, bool async, std::int32_t) override {
    auto channel = std::make_shared<host::testing::FakeChannel>("", ++nextKey_);
    channel->typeCode_ = kind;
    channel->async_ = async;
    channels_->channels.push_back(channel);
    return channel;
  }
  void RemoveChannel(const std::shared_ptr<host::IChannel>& channel) override {
    auto& list = channels_->channels;
    auto it = std::find(list.begin(), list.end(), channel);
    if (it == list.end()) throw host::HostError("not a plugin channel");
    list.erase(it);
    ++removed;
  }
  std::int32_t Count() const override { return static_cast<std::int32_t>(channels_->Count()); }

  int removed = 0;

 private:
  std::shared_ptr<host::testing::FakeChannelList> channels_;
  std::int16_t nextKey_ = 100;
};

class PluginData : public host::testing::FakeData {
 public:
  std::shared_ptr<FakeChannelGroup> group = std::make_shared<FakeChannelGroup>(channels);
  std::shared_ptr<host::IPluginChannelGroup> ChannelGroups(std::int32_t index) override {
    if (index != host::kPluginChannelGroup) throw host::HostError("no such channel group");
    return group;
  }
};

class FixedClock : public host::IAcquisitionClock {
 public:
  double CurrentTime() const override { return time; }
  double time = 2.5;
};

class PluginHostApp : public host::testing::FakeApp {
 public:
  PluginHostApp() { data = pluginData; }
  std::shared_ptr<host::IAcquisitionClock> AcquisitionClock() override { return clock; }
  std::int32_t RefreshInterval() const override { return 250; }

  std::shared_ptr<PluginData> pluginData = std::make_shared<PluginData>();
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();

  // Host channels by name.
  int CountChannels(const std::string& name) const {
    const auto& list = pluginData->channels->channels;
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [&](const auto& c) { return c->Name() == name; }));
  }
};

// The test plugin created through its library's factory and initiated with a fake host;
// timers scripted.
class PluginFixture : public ::testing::Test {
 protected:
  struct EngineState {
    std::string label;
    std::int32_t threshold = 0;
    std::int32_t polls = 0;
  };

  static void SetUpTestSuite() { EnsureApplication(); }
  static LoadedModule& Module() {
    static LoadedModule module(TEST_PLUGIN_PATH);
    return module;
  }

  void SetUp() override {
    runtime::SetScriptedTimers(true);
    object_ = Module().Create(kTestPluginGuid);
    plugin_ = std::dynamic_pointer_cast<host::IPlugin>(object_);
    events_ = std::dynamic_pointer_cast<host::IPluginEvent>(object_);
    ASSERT_TRUE(plugin_ && events_);
    ASSERT_EQ(plugin_->Initiate(app_), host::kOk);
  }
  void TearDown() override {
    events_.reset();
    plugin_.reset();
    object_.reset();
    runtime::SetScriptedTimers(false);
  }

  host::Result Event(std::int32_t code, host::Variant value, host::Variant* result = nullptr) {
    host::Variant ignored;
    return events_->OnEvent(code, value, result ? *result : ignored);
  }
  void ArmFault(const std::string& operation, bool withMessage = true) {
    ASSERT_EQ(Event(kEventArmFault, host::VariantArray{operation, withMessage}), host::kOk);
  }
  void SetLabel(const std::string& label) { ASSERT_EQ(Event(kEventSetLabel, label), host::kOk); }
  EngineState Query() {
    host::Variant result;
    EXPECT_EQ(Event(kEventQuery, {}, &result), host::kOk);
    const auto& a = result.AsArray();
    return {a.at(0).AsString(), a.at(1).AsInt(), a.at(2).AsInt()};
  }
  bool PollActive() const { return runtime::IsTimerActive("Test.PollTimer"); }
  std::vector<std::string>& Log() { return app_->log; }
  // The line as it reaches the host's log and its error list, in that order.
  static std::vector<std::string> Reported(const std::string& message) {
    return {"log: Test(1.00) " + message, "error: Test(1.00) " + message};
  }

  TempFolderEnv hostFolder_{"SUITE_HOST_FOLDER"};
  std::shared_ptr<PluginHostApp> app_ = std::make_shared<PluginHostApp>();
  std::shared_ptr<host::IInterface> object_;
  std::shared_ptr<host::IPlugin> plugin_;
  std::shared_ptr<host::IPluginEvent> events_;
};

}  // namespace pluginfw::testing

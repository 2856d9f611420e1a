// A minimal in-memory host for the tests of host clients: a data object over fake
// channels, setups that are plain files, and a record of the calls a test wants to check.
// Operations a test does not care about do nothing. Not used by any product code.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/testing/fake_channel.hpp"

namespace host::testing {

// The channel list, sample rate and default channels are public fields that a test fills directly.
// Acquisition state and every position and stored range read as zero or false.
class FakeData : public IData {
 public:
  std::shared_ptr<FakeChannelList> channels = std::make_shared<FakeChannelList>();
  double sampleRate = 5120;
  std::vector<std::shared_ptr<IChannel>> defaultChannels;

  double SampleRate() const override { return sampleRate; }
  std::shared_ptr<IChannelList> Channels() const override { return channels; }
  // Builds a new list on every call from the channels whose Used() is true. The result is a
  // snapshot: a later SetUsed on a channel, or a push onto the returned list, does not change the
  // other.
  std::shared_ptr<IChannelList> UsedChannels() const override {
    auto used = std::make_shared<FakeChannelList>();
    for (const auto& c : channels->channels) {
      if (c->Used()) used->channels.push_back(c);
    }
    return used;
  }
  // Returns the same list object as Channels, so every channel counts as an input.
  std::shared_ptr<IChannelList> InputChannels() const override { return channels; }
  std::shared_ptr<IChannel> DefaultChannel(std::int32_t, std::int32_t, std::int32_t index,
                                           std::int32_t, std::int32_t, std::int32_t) override {
    // Only the index is used. A negative index converts to a huge size_t (-1 becomes SIZE_MAX),
    // fails the bounds check and yields null.
    const auto i = static_cast<std::size_t>(index);
    return i < defaultChannels.size() ? defaultChannels[i] : nullptr;
  }
  // A linear search that returns the first match. FakeChannel sets only word 0 of its key, so two
  // channels built with the same keyId compare equal, and the earlier one wins.
  std::shared_ptr<IChannel> FindChannel(const ChannelKey& key) const override {
    for (const auto& c : channels->channels) {
      if (c->Key() == key) return c;
    }
    return nullptr;
  }
  // An exact, case-sensitive match on the name; the first channel in list order wins.
  std::shared_ptr<IChannel> ChannelByName(const std::string& name) const override {
    for (const auto& c : channels->channels) {
      if (c->Name() == name) return c;
    }
    return nullptr;
  }
  // Answers null for every index, including 8, so a client under test gets no plugin channel
  // group.
  std::shared_ptr<IPluginChannelGroup> ChannelGroups(std::int32_t) override { return nullptr; }
  void RebuildChannels() override {}
  void ChannelsChanged() override {}
  // updateDepth counts nesting, so a test can check that balanced BeginUpdate and EndUpdate calls
  // bring it back to zero. It is not clamped, so an extra EndUpdate takes it below zero.
  void BeginUpdate() override { ++updateDepth; }
  void EndUpdate() override { --updateDepth; }
  StoredRange StoredRangeA() const override { return {}; }
  StoredRange StoredRangeB() const override { return {}; }
  bool Acquiring() const override { return false; }
  bool Frozen() const override { return false; }
  std::int32_t BlockSize() const override { return 1024; }
  BlockPosition CurrentPosition() const override { return {}; }
  BlockPosition DisplayPosition() const override { return {}; }
  BlockPosition FirstPosition() const override { return {}; }
  BlockPosition LastPosition() const override { return {}; }

  int updateDepth = 0;
};

// Owns a FakeData and records observable calls as text in log: "Stop", "log: ", "error: " and
// "post <code>" entries, in call order. SetTrigger arguments go to triggers, and setups are read
// from and written to real files.
class FakeApp : public IApp {
 public:
  std::shared_ptr<FakeData> data = std::make_shared<FakeData>();
  // version and VersionString are independent, so changing version does not change the "6.5"
  // string.
  HostVersion version{6, 5, 0};
  // Text SaveSetup writes; LoadSetup records what it read.
  std::string setupText = "fake setup";
  bool failSaveSetup = false;
  std::vector<std::string> loadedSetups;
  int newSetupCalls = 0;
  std::vector<std::string> log;
  // Holds the arguments of one SetTrigger call; triggers keeps them in call order.
  struct TriggerCall {
    double preMs, postMs;
    std::shared_ptr<IChannel> channel;
    float level;
  };
  std::vector<TriggerCall> triggers;

  std::shared_ptr<IData> Data() override { return data; }
  HostVersion GetVersion() const override { return version; }
  std::string VersionString() const override { return "6.5"; }
  void Initialize() override {}
  void SetClientPath(const std::string&) override {}
  WindowHandle ParentWindow() const override { return parent_; }
  void SetParentWindow(WindowHandle w) override { parent_ = w; }
  std::int32_t Top() const override { return 0; }
  void SetTop(std::int32_t) override {}
  std::int32_t Left() const override { return 0; }
  void SetLeft(std::int32_t) override {}
  std::int32_t Width() const override { return 0; }
  void SetWidth(std::int32_t) override {}
  std::int32_t Height() const override { return 0; }
  void SetHeight(std::int32_t) override {}
  bool SetupScreenVisible() const override { return false; }
  void SetSetupScreenVisible(bool) override {}
  void ShowHardwareSetup(bool) override {}
  bool StartupOptionA() const override { return false; }
  void SetStartupOptionA(bool) override {}
  bool StartupOptionB() const override { return false; }
  void SetStartupOptionB(bool) override {}
  std::int32_t RunMode() const override { return runMode_; }
  void SetRunMode(std::int32_t mode) override { runMode_ = mode; }
  void StartSetup() override {}
  void Stop() override { log.push_back("Stop"); }
  bool StoreMode() const override { return false; }
  void SetStoreMode(bool) override {}
  void StartStoring(const std::string&) override {}
  // The sample rate lives in data->sampleRate, so the app and the data object always report the
  // same value.
  double SampleRate() const override { return data->sampleRate; }
  void SetSampleRate(double rate) override { data->sampleRate = rate; }
  void SetTrigger(double preMs, double postMs, const std::shared_ptr<IChannel>& channel,
                  float level) override {
    triggers.push_back({preMs, postMs, channel, level});
  }
  bool Triggered() const override { return triggered_; }
  void SetTriggered(bool v) override { triggered_ = v; }
  std::shared_ptr<ITrigger> Trigger() override { return nullptr; }
  std::int32_t TriggerMode() const override { return 0; }
  void SetTriggerMode(std::int32_t) override {}
  std::shared_ptr<IAcquisition> Acquisition() override { return nullptr; }
  std::shared_ptr<IAcquisitionClock> AcquisitionClock() override { return nullptr; }
  std::shared_ptr<IClockSettings> ClockSettings() override { return nullptr; }
  FileNameSettings GetFileNameSettings() const override { return {}; }
  void SetFileNameSettings(const FileNameSettings&) override {}
  std::int32_t AppMode() const override { return 0; }
  bool IsSetupMode() const override { return false; }
  std::string DataPath() const override { return "/tmp/"; }
  std::int32_t RefreshInterval() const override { return 100; }
  void Refresh() override {}
  // Reads the whole file as binary into one loadedSetups entry; an empty file records an empty
  // string. A file that cannot be opened raises HostError and records nothing.
  void LoadSetup(const std::string& path) override {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError("Cannot open setup " + path);
    loadedSetups.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // failSaveSetup is checked before the file is opened, so a simulated failure leaves any existing
  // file untouched. Otherwise setupText is written exactly, with no trailing newline.
  void SaveSetup(const std::string& path) override {
    if (failSaveSetup) throw HostError("Cannot write setup " + path + ": disk full");
    std::ofstream out(path, std::ios::binary);
    if (!out) throw HostError("Cannot write setup " + path);
    out << setupText;
  }
  void NewSetup() override { ++newSetupCalls; }
  void OpenDataFile(const std::string&) override {}
  void CloseDataFile() override {}
  std::shared_ptr<IReplay> Replay() override { return nullptr; }
  void ReplayTriggered(std::int64_t, std::int64_t, std::int64_t, std::int64_t) override {}
  bool NextTriggeredBlock() override { return false; }
  void AddLogMessage(const std::string& text) override { log.push_back("log: " + text); }
  void AddErrorMessage(const std::string& text) override { log.push_back("error: " + text); }
  // Only the code is logged; the two other arguments are dropped.
  void PostOleMsg(std::int32_t code, std::int32_t, std::int32_t) override {
    log.push_back("post " + std::to_string(code));
  }
  std::string SendModuleCommand(const std::string&, std::int32_t) override { return ""; }
  std::shared_ptr<IModuleList> Modules() override { return nullptr; }
  // Every subscription gets cookie 1, and nothing is stored, so no events are ever sent; Unadvise
  // ignores the cookie.
  std::int32_t Advise(const std::shared_ptr<IAppEvents>&) override { return 1; }
  void Unadvise(std::int32_t) override {}

 private:
  // parent_, runMode_ and triggered_ round-trip through their setters so that tests can read back
  // what a client set.
  WindowHandle parent_ = 0;
  std::int32_t runMode_ = 0;
  bool triggered_ = false;
};

}  // namespace host::testing

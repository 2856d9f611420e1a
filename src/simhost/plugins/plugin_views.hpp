// What one plugin sees of the host: its own IApp and IData. Everything is the host's, except
// that the deferred commands it posts come back to it alone and the channels it creates in
// the plugin channel group are tied to it (keys from its class, removed with it).
#pragma once

#include <memory>
#include <string>

#include "host/app.hpp"
#include "host/data.hpp"
#include "simhost/app.hpp"
#include "simhost/app_objects.hpp"
#include "simhost/plugins/message_queue.hpp"

namespace simhost {

// Forwards every IData member to the host's data object through Base, so each call first checks
// that the host still exists. Only ChannelGroups differs: it answers the plugin group index with
// this plugin's own group.
class PluginDataView : public host::IData {
 public:
  PluginDataView(std::weak_ptr<SimApp> app, ChannelOwner owner);

  // Nothing is cached: each read resolves the host again, so a plugin always sees current values
  // and gets HostError after the host has gone.
  double SampleRate() const override { return Base().SampleRate(); }
  std::shared_ptr<host::IChannelList> Channels() const override { return Base().Channels(); }
  std::shared_ptr<host::IChannelList> UsedChannels() const override {
    return Base().UsedChannels();
  }
  std::shared_ptr<host::IChannelList> InputChannels() const override {
    return Base().InputChannels();
  }
  // The six arguments pass through unchanged, and the view ties the result to no owner, unlike
  // channels created in the plugin channel group.
  std::shared_ptr<host::IChannel> DefaultChannel(std::int32_t kind, std::int32_t group,
                                                 std::int32_t index, std::int32_t a, std::int32_t b,
                                                 std::int32_t c) override {
    return Base().DefaultChannel(kind, group, index, a, b, c);
  }
  std::shared_ptr<host::IChannel> FindChannel(const host::ChannelKey& key) const override {
    return Base().FindChannel(key);
  }
  std::shared_ptr<host::IChannel> ChannelByName(const std::string& name) const override {
    return Base().ChannelByName(name);
  }
  // Group 8 is this plugin's view of the plugin channel group.
  std::shared_ptr<host::IPluginChannelGroup> ChannelGroups(std::int32_t index) override;
  // These act on the host's data object itself, which is shared by every plugin's view.
  void RebuildChannels() override { Base().RebuildChannels(); }
  void ChannelsChanged() override { Base().ChannelsChanged(); }
  // The view keeps no count of these calls, so a plugin must pair BeginUpdate with EndUpdate
  // itself.
  void BeginUpdate() override { Base().BeginUpdate(); }
  void EndUpdate() override { Base().EndUpdate(); }
  host::StoredRange StoredRangeA() const override { return Base().StoredRangeA(); }
  host::StoredRange StoredRangeB() const override { return Base().StoredRangeB(); }
  bool Acquiring() const override { return Base().Acquiring(); }
  bool Frozen() const override { return Base().Frozen(); }
  std::int32_t BlockSize() const override { return Base().BlockSize(); }
  host::BlockPosition CurrentPosition() const override { return Base().CurrentPosition(); }
  host::BlockPosition DisplayPosition() const override { return Base().DisplayPosition(); }
  host::BlockPosition FirstPosition() const override { return Base().FirstPosition(); }
  host::BlockPosition LastPosition() const override { return Base().LastPosition(); }

 private:
  // Raises HostError once the host is gone.
  SimApp& App() const;
  // Dereferences SimApp::Data() of the locked host; the host check happens in App.
  host::IData& Base() const;

  // Weak, so a plugin holding this view does not keep the host alive; each use locks it.
  std::weak_ptr<SimApp> app_;
  // Handed to the plugin channel group when it is first built, so channels made there belong to
  // this plugin.
  ChannelOwner owner_;
  // Null until the first request for the plugin group index, then kept for the life of the view.
  std::shared_ptr<PluginChannelGroup> group_;
};

// The plugin's IApp. Every member forwards to the host application except two: Data returns this
// plugin's own data view, and PostOleMsg queues a command for this plugin instead of acting at
// once.
class PluginAppView : public host::IApp {
 public:
  PluginAppView(std::weak_ptr<SimApp> app, ChannelOwner owner, std::shared_ptr<MessageQueue> queue);

  // Always the data view built in the constructor, so a plugin sees one stable IData and one
  // plugin channel group across calls.
  std::shared_ptr<host::IData> Data() override { return data_; }
  host::HostVersion GetVersion() const override { return App().GetVersion(); }
  std::string VersionString() const override { return App().VersionString(); }
  void Initialize() override { App().Initialize(); }
  void SetClientPath(const std::string& folder) override { App().SetClientPath(folder); }
  host::WindowHandle ParentWindow() const override { return App().ParentWindow(); }
  void SetParentWindow(host::WindowHandle window) override { App().SetParentWindow(window); }
  std::int32_t Top() const override { return App().Top(); }
  void SetTop(std::int32_t value) override { App().SetTop(value); }
  std::int32_t Left() const override { return App().Left(); }
  void SetLeft(std::int32_t value) override { App().SetLeft(value); }
  std::int32_t Width() const override { return App().Width(); }
  void SetWidth(std::int32_t value) override { App().SetWidth(value); }
  std::int32_t Height() const override { return App().Height(); }
  void SetHeight(std::int32_t value) override { App().SetHeight(value); }
  bool SetupScreenVisible() const override { return App().SetupScreenVisible(); }
  void SetSetupScreenVisible(bool visible) override { App().SetSetupScreenVisible(visible); }
  void ShowHardwareSetup(bool modal) override { App().ShowHardwareSetup(modal); }
  bool StartupOptionA() const override { return App().StartupOptionA(); }
  void SetStartupOptionA(bool value) override { App().SetStartupOptionA(value); }
  bool StartupOptionB() const override { return App().StartupOptionB(); }
  void SetStartupOptionB(bool value) override { App().SetStartupOptionB(value); }
  std::int32_t RunMode() const override { return App().RunMode(); }
  void SetRunMode(std::int32_t mode) override { App().SetRunMode(mode); }
  // Acquisition control reaches the host directly; unlike posted commands, it is not deferred.
  void StartSetup() override { App().StartSetup(); }
  void Stop() override { App().Stop(); }
  bool StoreMode() const override { return App().StoreMode(); }
  void SetStoreMode(bool value) override { App().SetStoreMode(value); }
  void StartStoring(const std::string& path) override { App().StartStoring(path); }
  double SampleRate() const override { return App().SampleRate(); }
  void SetSampleRate(double rate) override { App().SetSampleRate(rate); }
  void SetTrigger(double preMs, double postMs, const std::shared_ptr<host::IChannel>& channel,
                  float level) override {
    App().SetTrigger(preMs, postMs, channel, level);
  }
  bool Triggered() const override { return App().Triggered(); }
  void SetTriggered(bool value) override { App().SetTriggered(value); }
  std::shared_ptr<host::ITrigger> Trigger() override { return App().Trigger(); }
  std::int32_t TriggerMode() const override { return App().TriggerMode(); }
  void SetTriggerMode(std::int32_t mode) override { App().SetTriggerMode(mode); }
  std::shared_ptr<host::IAcquisition> Acquisition() override { return App().Acquisition(); }
  std::shared_ptr<host::IAcquisitionClock> AcquisitionClock() override {
    return App().AcquisitionClock();
  }
  std::shared_ptr<host::IClockSettings> ClockSettings() override { return App().ClockSettings(); }
  host::FileNameSettings GetFileNameSettings() const override {
    return App().GetFileNameSettings();
  }
  void SetFileNameSettings(const host::FileNameSettings& settings) override {
    App().SetFileNameSettings(settings);
  }
  std::int32_t AppMode() const override { return App().AppMode(); }
  bool IsSetupMode() const override { return App().IsSetupMode(); }
  std::string DataPath() const override { return App().DataPath(); }
  std::int32_t RefreshInterval() const override { return App().RefreshInterval(); }
  void Refresh() override { App().Refresh(); }
  // Setup operations go straight to the host and run before the call returns; only PostOleMsg is
  // deferred.
  void LoadSetup(const std::string& path) override { App().LoadSetup(path); }
  void SaveSetup(const std::string& path) override { App().SaveSetup(path); }
  void NewSetup() override { App().NewSetup(); }
  void OpenDataFile(const std::string& path) override { App().OpenDataFile(path); }
  void CloseDataFile() override { App().CloseDataFile(); }
  std::shared_ptr<host::IReplay> Replay() override { return App().Replay(); }
  void ReplayTriggered(std::int64_t b1, std::int64_t b2, std::int64_t a1,
                       std::int64_t a2) override {
    App().ReplayTriggered(b1, b2, a1, a2);
  }
  bool NextTriggeredBlock() override { return App().NextTriggeredBlock(); }
  // Messages go into the host's shared log and error list; this view adds no prefix naming the
  // plugin.
  void AddLogMessage(const std::string& text) override { App().AddLogMessage(text); }
  void AddErrorMessage(const std::string& text) override { App().AddErrorMessage(text); }
  // Queued for this plugin's OnOleMsg(code, a).
  void PostOleMsg(std::int32_t code, std::int32_t a, std::int32_t b) override;
  // Runs synchronously; the timeout in milliseconds is passed through unchanged.
  std::string SendModuleCommand(const std::string& command, std::int32_t timeoutMs) override {
    return App().SendModuleCommand(command, timeoutMs);
  }
  std::shared_ptr<host::IModuleList> Modules() override { return App().Modules(); }
  // The sink is registered with the host itself, so the returned cookie is the host's and is the
  // value Unadvise expects.
  std::int32_t Advise(const std::shared_ptr<host::IAppEvents>& sink) override {
    return App().Advise(sink);
  }
  void Unadvise(std::int32_t cookie) override { App().Unadvise(cookie); }

 private:
  // Locks app_ and raises HostError when the host has exited; every forwarding member goes through
  // it.
  SimApp& App() const;

  // Weak, like the data view's reference, so neither view keeps the host alive.
  std::weak_ptr<SimApp> app_;
  ChannelOwner owner_;
  // Weak, so a plugin that outlives the host gets HostError from PostOleMsg instead of posting to
  // a released queue.
  std::weak_ptr<MessageQueue> queue_;
  // Handed to the plugin through Data; it carries the same owner as this view.
  std::shared_ptr<PluginDataView> data_;
};

}  // namespace simhost

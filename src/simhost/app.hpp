// The host application object (IApp) and the factory the measurement program calls.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/app.hpp"
#include "simhost/app_objects.hpp"
#include "simhost/data_object.hpp"
#include "simhost/engine.hpp"
#include "simhost/host_log.hpp"
#include "simhost/options.hpp"
#include "simhost/screen_presenter.hpp"

namespace simhost {

class SimApp : public host::IApp {
 public:
  explicit SimApp(const Options& options);

  // Driving the sample clock: tests step it, the window program runs it in real time.
  void AdvanceSamples(std::int64_t count) { engine_.AdvanceSamples(count); }
  // With plugin hosting a tick waits while a plugin call is in progress (its time is kept for
  // the next tick), follows a plugin master clock when one drives acquisition, and ends with
  // the plugins' repaints and posted commands.
  void Advance(double seconds);
  Engine& GetEngine() { return engine_; }
  const SignalLab& Lab() const { return engine_.Lab(); }
  // The lab's hammer moves to the point of `label` ("3Z+"); false for a text that is no point
  // or a lab without a hammer channel.
  bool MoveHammer(const std::string& label);
  void SetScreenPresenter(std::shared_ptr<ScreenPresenter> presenter);
  const ScreenPlacement& Placement() const { return placement_; }
  std::vector<std::string> LogMessages() const { return log_->Texts(LogKind::kLog); }
  std::vector<std::string> ErrorMessages() const { return log_->Texts(LogKind::kError); }
  // The log and error list; shared so that it outlives the plugins that write to it.
  const std::shared_ptr<HostLog>& Log() const { return log_; }
  // Deferred commands posted with PostOleMsg on this object itself (not through a plugin's
  // view, which returns them to the plugin), oldest first.
  std::vector<std::array<std::int32_t, 3>> TakePostedMessages();
  // Plugin hosting installs itself here (null removes it); the plain host has none.
  void SetHooks(HostHooks* hooks) { engine_.SetHooks(hooks); }
  HostHooks* Hooks() const { return engine_.Hooks(); }

  std::shared_ptr<host::IData> Data() override { return data_; }
  host::HostVersion GetVersion() const override { return engine_.GetOptions().version; }
  std::string VersionString() const override;
  void Initialize() override;
  void SetClientPath(const std::string& folderWithTrailingSeparator) override;
  const std::string& ClientPath() const { return clientPath_; }

  host::WindowHandle ParentWindow() const override { return placement_.parent; }
  void SetParentWindow(host::WindowHandle window) override;
  std::int32_t Top() const override { return placement_.top; }
  void SetTop(std::int32_t value) override;
  std::int32_t Left() const override { return placement_.left; }
  void SetLeft(std::int32_t value) override;
  std::int32_t Width() const override { return placement_.width; }
  void SetWidth(std::int32_t value) override;
  std::int32_t Height() const override { return placement_.height; }
  void SetHeight(std::int32_t value) override;
  bool SetupScreenVisible() const override { return placement_.visible; }
  void SetSetupScreenVisible(bool visible) override;
  void ShowHardwareSetup(bool modal) override;

  bool StartupOptionA() const override { return startupA_; }
  void SetStartupOptionA(bool value) override { startupA_ = value; }
  bool StartupOptionB() const override { return startupB_; }
  void SetStartupOptionB(bool value) override { startupB_ = value; }

  std::int32_t RunMode() const override { return runMode_; }
  void SetRunMode(std::int32_t mode) override;
  void StartSetup() override;
  void Stop() override;
  bool StoreMode() const override { return storeMode_; }
  void SetStoreMode(bool value) override { storeMode_ = value; }
  void StartStoring(const std::string& path) override;
  double SampleRate() const override { return engine_.SampleRate(); }
  void SetSampleRate(double rate) override;
  void SetTrigger(double preMs, double postMs, const std::shared_ptr<host::IChannel>& channel,
                  float level) override;
  bool Triggered() const override { return triggered_; }
  void SetTriggered(bool value) override { triggered_ = value; }
  std::shared_ptr<host::ITrigger> Trigger() override { return trigger_; }
  std::int32_t TriggerMode() const override { return triggerMode_; }
  void SetTriggerMode(std::int32_t mode) override { triggerMode_ = mode; }
  std::shared_ptr<host::IAcquisition> Acquisition() override { return acquisition_; }
  std::shared_ptr<host::IAcquisitionClock> AcquisitionClock() override { return acquisition_; }
  std::shared_ptr<host::IClockSettings> ClockSettings() override { return clockSettings_; }
  host::FileNameSettings GetFileNameSettings() const override { return fileNames_; }
  void SetFileNameSettings(const host::FileNameSettings& settings) override {
    fileNames_ = settings;
  }
  std::int32_t AppMode() const override;
  bool IsSetupMode() const override { return engine_.State() == kStateSetup; }
  std::string DataPath() const override;
  std::int32_t RefreshInterval() const override { return engine_.GetOptions().refreshIntervalMs; }
  void Refresh() override;

  void LoadSetup(const std::string& path) override;
  void SaveSetup(const std::string& path) override;
  void NewSetup() override;
  void OpenDataFile(const std::string& path) override;
  void CloseDataFile() override;
  std::shared_ptr<host::IReplay> Replay() override { return replay_; }
  void ReplayTriggered(std::int64_t b1, std::int64_t b2, std::int64_t a1, std::int64_t a2) override;
  bool NextTriggeredBlock() override;

  void AddLogMessage(const std::string& text) override { log_->Log(text); }
  void AddErrorMessage(const std::string& text) override { log_->Error(text); }
  void PostOleMsg(std::int32_t code, std::int32_t a, std::int32_t b) override;
  std::string SendModuleCommand(const std::string& command, std::int32_t timeoutMs) override;
  std::shared_ptr<host::IModuleList> Modules() override { return engine_.Bus().List(); }
  // The module bus behind SendModuleCommand and Modules (its part of the setup follows the
  // engine's setups).
  ModuleBus& Bus() { return engine_.Bus(); }

  std::int32_t Advise(const std::shared_ptr<host::IAppEvents>& sink) override;
  void Unadvise(std::int32_t cookie) override;

 private:
  void Place(ScreenPlacement placement);
  void NotifyRefresh();

  Engine engine_;
  std::shared_ptr<DataObject> data_;
  std::shared_ptr<AcquisitionInfo> acquisition_;
  std::shared_ptr<simhost::ClockSettings> clockSettings_;
  std::shared_ptr<TriggerSettings> trigger_;
  std::shared_ptr<Replayer> replay_;
  std::shared_ptr<ScreenPresenter> presenter_;
  ScreenPlacement placement_;
  std::string clientPath_;
  bool initialized_ = false;
  bool startupA_ = true;
  bool startupB_ = true;
  bool storeMode_ = false;
  bool triggered_ = false;
  std::int32_t runMode_ = host::kRunModeScope;
  std::int32_t triggerMode_ = 0;
  host::FileNameSettings fileNames_;
  std::shared_ptr<HostLog> log_ = std::make_shared<HostLog>();
  std::vector<std::array<std::int32_t, 3>> posted_;
  double deferredSeconds_ = 0;
};

// The factory the measurement program calls instead of creating an automation object.
std::shared_ptr<SimApp> CreateApp(const Options& options = Options());

}  // namespace simhost

// The host application object and the objects reached through it.
//
// Callers: the measurement program creates it (CreateApp of the host library), binds to
// it, docks the host's setup screen, drives acquisition, storing and replay; plugins get
// it in IPlugin::Initiate and use logging, deferred commands, the acquisition clock, the
// trigger and file-name settings, the module bus and the module list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/app_events.hpp"
#include "host/channel.hpp"
#include "host/data.hpp"
#include "host/guid.hpp"
#include "host/interface.hpp"

namespace host {

// Class of the host application object (the replacement host registers under it).
inline const Guid kClsidCoApp = Guid::Parse("{6D3C2B8E-4F1A-4C7B-9E2D-5A8B1C3F7E20}");

// IApp::RunMode values the clients use.
inline constexpr std::int32_t kRunModeScope = 0;
inline constexpr std::int32_t kRunModeModalyx = 2;
// IApp::AppMode: analysing stored data.
inline constexpr std::int32_t kAppModeAnalysing = 2;

struct HostVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t release = 0;
  // major·10000 + minor·100 + release
  std::int32_t Number() const { return major * 10000 + minor * 100 + release; }
};

// Free-run replay of a stored data file into the open block connections.
class IReplay : public IInterface {
 public:
  virtual void Prepare(std::int64_t b1, std::int64_t b2, std::int64_t a1, std::int64_t a2,
                       std::int32_t blockLength) = 0;
  // Feeds the next block; false when the stored range is exhausted.
  virtual bool NextBlock() = 0;
};

class IAcquisition : public IInterface {
 public:
  virtual bool IsStoring() const = 0;
  // 0 stopped, 1 setup, 2 running.
  virtual std::int32_t State() const = 0;
  // Adds an event mark (code, text) to the acquisition.
  virtual void AddEvent(std::int32_t code, const std::string& text) = 0;
};

class IAcquisitionClock : public IInterface {
 public:
  // Seconds of acquisition time.
  virtual double CurrentTime() const = 0;
};

// A master clock supplied by a plugin (or followed by it).
class IMasterClock : public IInterface {
 public:
  virtual double Time() const = 0;  // seconds
};

// Where the acquisition clock comes from.
class IClockSettings : public IInterface {
 public:
  // True when another master clock is configured in the host's setup.
  virtual bool OtherMasterClockConfigured() const = 0;
  // The clock a plugin offers to the host (null withdraws it).
  virtual void SetMasterClock(const std::shared_ptr<IMasterClock>& clock) = 0;
};

// One condition of a start or stop trigger.
class ITriggerCondition : public IInterface {
 public:
  virtual std::int32_t Kind() const = 0;
  virtual void SetKind(std::int32_t kind) = 0;
  virtual std::int32_t Setting(std::int32_t index) const = 0;  // index 0 or 1
  virtual void SetSetting(std::int32_t index, std::int32_t value) = 0;
  virtual double Level() const = 0;
  virtual void SetLevel(double level) = 0;
  virtual std::shared_ptr<IChannelList> Channels() const = 0;
  virtual void SetChannel(const std::shared_ptr<IChannel>& channel) = 0;
};

class ITriggerConditionList : public IInterface {
 public:
  virtual std::int32_t Count() const = 0;
  virtual std::shared_ptr<ITriggerCondition> Item(std::int32_t index) const = 0;
  virtual std::shared_ptr<ITriggerCondition> Add() = 0;
  virtual void Delete(std::int32_t index) = 0;
};

// A start or stop trigger: two condition lists.
class ITriggerEvent : public IInterface {
 public:
  virtual std::shared_ptr<ITriggerConditionList> Conditions(std::int32_t list) const = 0;
};

// The host's start/stop trigger settings.
class ITrigger : public IInterface {
 public:
  virtual bool Setting(std::int32_t index) const = 0;  // four flags, index 0 .. 3
  virtual void SetSetting(std::int32_t index, bool value) = 0;
  virtual std::shared_ptr<ITriggerEvent> StartTrigger() const = 0;
  virtual std::shared_ptr<ITriggerEvent> StopTrigger() const = 0;
};

// How the host names its data files.
struct FileNameSettings {
  bool automaticName = false;
  bool overwrite = false;
  std::string path;
  std::int32_t options[3] = {0, 0, 0};
};

class IModuleDetails : public IInterface {
 public:
  virtual std::int16_t Kind() const = 0;  // 5 = analog output module
};

// One position of the host's module bus; its index is the module's bus address.
class IModule : public IInterface {
 public:
  virtual std::int16_t Installed() const = 0;  // 1 when a module is fitted
  virtual std::shared_ptr<IModuleDetails> Details() const = 0;
  virtual std::int16_t RangeCode() const = 0;  // character code of the output range
};

class IModuleList : public IInterface {
 public:
  virtual std::int32_t Count() const = 0;
  virtual std::shared_ptr<IModule> Item(std::int32_t index) const = 0;
};

class IApp : public IInterface {
 public:
  virtual std::shared_ptr<IData> Data() = 0;
  virtual HostVersion GetVersion() const = 0;
  virtual std::string VersionString() const = 0;
  virtual void Initialize() = 0;
  virtual void SetClientPath(const std::string& folderWithTrailingSeparator) = 0;

  // Docking of the host's setup screen into a client window.
  virtual WindowHandle ParentWindow() const = 0;
  virtual void SetParentWindow(WindowHandle window) = 0;
  virtual std::int32_t Top() const = 0;
  virtual void SetTop(std::int32_t value) = 0;
  virtual std::int32_t Left() const = 0;
  virtual void SetLeft(std::int32_t value) = 0;
  virtual std::int32_t Width() const = 0;
  virtual void SetWidth(std::int32_t value) = 0;
  virtual std::int32_t Height() const = 0;
  virtual void SetHeight(std::int32_t value) = 0;
  virtual bool SetupScreenVisible() const = 0;
  virtual void SetSetupScreenVisible(bool visible) = 0;
  virtual void ShowHardwareSetup(bool modal) = 0;

  virtual bool StartupOptionA() const = 0;
  virtual void SetStartupOptionA(bool value) = 0;
  virtual bool StartupOptionB() const = 0;
  virtual void SetStartupOptionB(bool value) = 0;

  // Acquisition.
  virtual std::int32_t RunMode() const = 0;
  virtual void SetRunMode(std::int32_t mode) = 0;  // starts acquisition in that mode
  virtual void StartSetup() = 0;
  virtual void Stop() = 0;
  virtual bool StoreMode() const = 0;
  virtual void SetStoreMode(bool value) = 0;
  virtual void StartStoring(const std::string& path) = 0;
  virtual double SampleRate() const = 0;
  virtual void SetSampleRate(double rate) = 0;
  // Triggered blocks start preMs before the trigger (preMs ≤ 0) and end postMs after it;
  // the trigger is a rising edge of `channel` through `level`.
  virtual void SetTrigger(double preMs, double postMs, const std::shared_ptr<IChannel>& channel,
                          float level) = 0;
  virtual bool Triggered() const = 0;
  virtual void SetTriggered(bool value) = 0;
  virtual std::shared_ptr<ITrigger> Trigger() = 0;
  virtual std::int32_t TriggerMode() const = 0;
  virtual void SetTriggerMode(std::int32_t mode) = 0;
  virtual std::shared_ptr<IAcquisition> Acquisition() = 0;
  virtual std::shared_ptr<IAcquisitionClock> AcquisitionClock() = 0;
  virtual std::shared_ptr<IClockSettings> ClockSettings() = 0;
  virtual FileNameSettings GetFileNameSettings() const = 0;
  virtual void SetFileNameSettings(const FileNameSettings& settings) = 0;
  virtual std::int32_t AppMode() const = 0;
  virtual bool IsSetupMode() const = 0;
  virtual std::string DataPath() const = 0;
  virtual std::int32_t RefreshInterval() const = 0;  // ms
  virtual void Refresh() = 0;

  // Setups and data files. A setup or data file that cannot be read raises HostError
  // and leaves the current state as it was.
  virtual void LoadSetup(const std::string& path) = 0;
  virtual void SaveSetup(const std::string& path) = 0;
  virtual void NewSetup() = 0;
  virtual void OpenDataFile(const std::string& path) = 0;
  virtual void CloseDataFile() = 0;
  virtual std::shared_ptr<IReplay> Replay() = 0;
  virtual void ReplayTriggered(std::int64_t b1, std::int64_t b2, std::int64_t a1,
                               std::int64_t a2) = 0;
  virtual bool NextTriggeredBlock() = 0;

  // Logging and the host's error list.
  virtual void AddLogMessage(const std::string& text) = 0;
  virtual void AddErrorMessage(const std::string& text) = 0;

  // Deferred command: the host later calls the posting plugin's OnOleMsg(code, …), in
  // posting order.
  virtual void PostOleMsg(std::int32_t code, std::int32_t a, std::int32_t b) = 0;

  // Module bus.
  virtual std::string SendModuleCommand(const std::string& command, std::int32_t timeoutMs) = 0;
  virtual std::shared_ptr<IModuleList> Modules() = 0;

  // Event connection point: returns the cookie for Unadvise.
  virtual std::int32_t Advise(const std::shared_ptr<IAppEvents>& sink) = 0;
  virtual void Unadvise(std::int32_t cookie) = 0;
};

}  // namespace host

// TPluginBase and TPlugin: the skeleton every plugin of the host is built on. It keeps the host
// reference, the plugin's own host channels and status value, the setup and hardware pages, the
// poll timer, the error reporter, and runs every notification inside the error guard. A plugin
// derives from TPlugin (or from TPluginBase when it offers no IPluginEvent), states its
// PluginInfo and PluginTraits, and fills in the hooks it needs; see README.md.
#pragma once

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/stream.hpp"
#include "error_reporter.hpp"
#include "host/plugin.hpp"
#include "module_factory.hpp"
#include "page_slot.hpp"
#include "poll_timer.hpp"

namespace pluginfw {

// The operations whose failures the guard reports, by the name used in the report.
enum class Operation {
  kInitiate,
  kOnStartAcq,
  kOnStopAcq,
  kOnStartStoring,
  kOnStopStoring,
  kOnGetData,
  kGetPluginGUID,
  kSaveSetup,
  kLoadSetup,
  kNewSetup,
  kClearChannelsInstance,
  kShowFrame,
  kHideFrame,
  kUpdateFrame,
  kGetEnabled,
  kSetEnabled,
  kOnOleMsg,
  kOnStartSetup,
  kOnStopSetup,
  kOnBeforeStartAcq,
  kOnBeforeStopAcq,
  kOnRepaintFrame,
  kOnTrigger,
  kOnAfterCalcMath,
  kOnGetSetupData,
  kOnResizeFrame,
  kGetProvidesClock,
  kGetClockValue,
  kOnShowHWFrame,
  kOnHideHWFrame,
  kOnEvent,
  kDestroy,
};
const char* OperationName(Operation op);

enum class ErrorPolicy {
  // A failure with a message is reported as "TPlugin.<Operation>: <message>" and the operation
  // answers success; a failure without one answers kUnexpected.
  kLogAndSucceed,
  // Every failure answers kUnexpected, nothing is reported.
  kReturnFailure,
};

enum class GuardOutcome { kCompleted, kReported, kFailed };

struct PluginTraits {
  ErrorPolicy errorPolicy = ErrorPolicy::kLogAndSucceed;
  bool pollTimer = false;  // a poll timer created at Initiate, see Poll()
};

// How the engine took its part of a stored setup.
enum class EngineRead { kAccepted, kNewerVersion };
// How a whole stored setup was taken.
enum class SetupRead { kAccepted, kNewerFramework, kNewerEngine };

inline constexpr const char* kNewerSetupMessage =
    "TPlugin.LoadSetup: Setup was created with a newer version.";
inline constexpr const char* kNewerEngineSetupMessage =
    "TPlugin.LoadSetup(FTB.ReadFromStream): Setup was created with a newer version.";

class TPluginBase : public host::IPlugin {
 public:
  TPluginBase(PluginInfo info, PluginTraits traits);
  ~TPluginBase() override;

  // --- Operations the skeleton serves ------------------------------------------------------
  host::Result Initiate(const std::shared_ptr<host::IApp>& app) final;
  host::Result OnStartAcq() final;
  host::Result OnStopAcq() final;
  host::Result GetPluginGUID(std::string& guid) final;
  // A failure leaves a null blob and answers kUnexpected, so the host keeps what it had.
  host::Result SaveSetup(host::SetupBlob& blob) final;
  host::Result LoadSetup(const host::SetupBlob& blob) final;
  host::Result NewSetup() final;
  host::Result ClearChannelsInstance() final;
  host::Result ShowFrame(host::WindowHandle parent, host::VariantBool& shown) final;
  host::Result HideFrame() final;
  host::Result GetEnabled(host::VariantBool& enabled) final;
  host::Result OnStartSetup() final;
  host::Result OnStopSetup() final;
  host::Result OnRepaintFrame() final;
  host::Result OnAfterCalcMath() final;
  host::Result GetInterfaceVersion(std::int32_t& version) final;
  host::Result OnGetSetupData() final;
  host::Result OnResizeFrame(std::int32_t width, std::int32_t height) final;
  host::Result OnShowHWFrame(host::WindowHandle parent, host::VariantBool& shown) final;
  host::Result OnHideHWFrame() final;

  // --- State -------------------------------------------------------------------------------
  const PluginInfo& Info() const { return info_; }
  const std::shared_ptr<host::IApp>& App() const { return app_; }
  const std::vector<std::shared_ptr<host::IChannel>>& OwnChannels() const { return own_; }
  double StatusValue() const { return status_; }
  const PollTimer* Timer() const { return poll_.get(); }
  QWidget* SetupPage() const { return setupPage_.Page(); }
  QWidget* HardwarePage() const { return hardwarePage_.Page(); }
  // Message of the last failure the guard caught (the error information of a failure result).
  const std::string& LastFailure() const { return lastFailure_; }
  // "Addons/<name>.ini" in the host folder.
  std::filesystem::path IniPath() const;

 protected:
  // --- Guard -------------------------------------------------------------------------------
  // Runs a notification body under the policy of `op`. Plugins wrap their own overrides of the
  // other IPlugin operations with it.
  host::Result Guard(Operation op, const std::function<void()>& body) noexcept;
  GuardOutcome Run(Operation op, const std::function<void()>& body) noexcept;
  virtual ErrorPolicy PolicyFor(Operation) const { return traits_.errorPolicy; }
  // How a caught failure is reported under kLogAndSucceed; default "TPlugin.<Op>: <message>".
  virtual void ReportFailure(Operation op, const std::string& message);
  void Report(const std::string& message) noexcept { reporter_.Report(message); }

  // The host, or std::logic_error before Initiate.
  host::IApp& Host() const;

  // --- Own channels ------------------------------------------------------------------------
  // Adds a channel through the plugin channel group and keeps it in the own list.
  std::shared_ptr<host::IChannel> AddOwnChannel(std::int32_t kind, bool async,
                                                std::int32_t position = -1);
  // Removes the own channels from the host, then calls CreateOwnChannels; the status value
  // returns to -1 so the new status channel gets the current value at the next report.
  void RecreateOwnChannels();
  void RemoveOwnChannels();
  // Adds (value, acquisition time) to the status channel when it differs from the last one.
  void ReportStatus(double value);
  // The next ReportStatus adds its value even when it equals the last one (a new run starts).
  void ForceStatusReport() { status_ = -1; }

  void StopPoll() noexcept;
  void StartPoll() noexcept;

  // --- Hooks -------------------------------------------------------------------------------
  virtual void DoInitiate() {}
  virtual void DoStartAcq() {}
  virtual void DoStopAcq() {}
  virtual void DoStartSetup() {}
  virtual void DoStopSetup() {}
  virtual void DoAfterCalcMath() {}
  virtual void DoGetSetupData() {}
  virtual void Poll() {}
  virtual bool Enabled() const { return true; }
  virtual void CreateOwnChannels() {}
  virtual std::shared_ptr<host::IChannel> StatusChannel() const;
  // Before the own list is dropped by ClearChannelsInstance: drop the engine's references.
  virtual void ReleaseChannels() {}

  // Setup. The standard layout is the framework version then the engine's data; a plugin
  // with a layout of its own overrides WriteSetup and ReadSetup.
  virtual void WriteSetup(common::Stream& stream);
  virtual SetupRead ReadSetup(common::Stream& stream);
  virtual void WriteEngine(common::Stream&) {}
  virtual EngineRead ReadEngine(common::Stream&) { return EngineRead::kAccepted; }
  // Clears the engine and gives it its default content.
  virtual void ResetSetup() {}
  // What a null blob loads; the default setup unless overridden.
  virtual void LoadNullSetup();

  // Pages: created at show, given the chance to apply their values before they are destroyed.
  virtual std::unique_ptr<QWidget> CreateSetupPage() { return nullptr; }
  virtual void SetupPageClosing(QWidget&) {}
  // OnRepaintFrame: the page shows live values again; default a plain repaint.
  virtual void RepaintSetupPage(QWidget& page);
  virtual std::unique_ptr<QWidget> CreateHardwarePage() { return nullptr; }
  virtual void HardwarePageClosing(QWidget&) {}

 private:
  void NewSetupBody();
  bool ReadBlob(const host::SetupBlob& blob);
  std::shared_ptr<host::IPluginChannelGroup> ChannelGroup() const;

  PluginInfo info_;
  PluginTraits traits_;
  ErrorReporter reporter_;
  std::shared_ptr<host::IApp> app_;
  std::vector<std::shared_ptr<host::IChannel>> own_;
  double status_ = -1;
  std::unique_ptr<PollTimer> poll_;
  PageSlot setupPage_{PageSlot::Placement::kTopLeft};
  PageSlot hardwarePage_{PageSlot::Placement::kFill};
  std::string lastFailure_;
};

// The skeleton with the second host interface, IPluginEvent.
class TPlugin : public TPluginBase, public host::IPluginEvent {
 public:
  using TPluginBase::TPluginBase;

  host::Result OnEvent(std::int32_t code, const host::Variant& value, host::Variant& result) final;

 protected:
  // Default: the value is let go and the result stays empty.
  virtual void DoEvent(std::int32_t code, const host::Variant& value, host::Variant& result);
};

}  // namespace pluginfw

// The plugin skeleton: notification bodies under the error guard, the setup exchange, own
// channels, pages and the poll timer.
#include "plugin.hpp"

#include <stdexcept>

#include "host/data.hpp"
#include "host_folder.hpp"
#include "setup_blob.hpp"

namespace pluginfw {
namespace {

// Indexed by the numeric value of Operation, so the order here must match the enum's order; the
// assert below checks only the count.
constexpr const char* kOperationNames[] = {
    "Initiate",
    "OnStartAcq",
    "OnStopAcq",
    "OnStartStoring",
    "OnStopStoring",
    "OnGetData",
    "GetPluginGUID",
    "SaveSetup",
    "LoadSetup",
    "NewSetup",
    "ClearChannelsInstance",
    "ShowFrame",
    "HideFrame",
    "UpdateFrame",
    "GetEnabled",
    "SetEnabled",
    "OnOleMsg",
    "OnStartSetup",
    "OnStopSetup",
    "OnBeforeStartAcq",
    "OnBeforeStopAcq",
    "OnRepaintFrame",
    "OnTrigger",
    "OnAfterCalcMath",
    "OnGetSetupData",
    "OnResizeFrame",
    "GetProvidesClock",
    "GetClockValue",
    "OnShowHWFrame",
    "OnHideHWFrame",
    "OnEvent",
    "Destroy",
};
static_assert(std::size(kOperationNames) == static_cast<std::size_t>(Operation::kDestroy) + 1);

}  // namespace

const char* OperationName(Operation op) { return kOperationNames[static_cast<int>(op)]; }

TPluginBase::TPluginBase(PluginInfo info, PluginTraits traits)
    : info_(std::move(info)), traits_(traits), reporter_(info_.name, info_.version) {}

// Stops and destroys the timer before the remaining members are torn down, so no tick runs during
// destruction.
TPluginBase::~TPluginBase() { poll_.reset(); }

std::filesystem::path TPluginBase::IniPath() const { return AddonIniPath(info_.name); }

// --- Guard ---------------------------------------------------------------------------------

GuardOutcome TPluginBase::Run(Operation op, const std::function<void()>& body) noexcept {
  // Outcomes: kCompleted when the body returns; kReported when a std::exception is caught under
  // kLogAndSucceed and reporting it succeeds; kFailed for everything else, including non-standard
  // exceptions, the kReturnFailure policy and a report that itself throws. lastFailure_ is set on
  // every caught failure.
  try {
    body();
    return GuardOutcome::kCompleted;
  } catch (const std::exception& e) {
    try {
      lastFailure_ = e.what();
      if (PolicyFor(op) == ErrorPolicy::kLogAndSucceed) {
        ReportFailure(op, e.what());
        return GuardOutcome::kReported;
      }
    } catch (...) {
      // The report itself failed; the host still gets its answer below.
    }
  } catch (...) {
    try {
      lastFailure_ = std::string("TPlugin.") + OperationName(op) + ": unknown failure";
    } catch (...) {
    }
  }
  return GuardOutcome::kFailed;
}

host::Result TPluginBase::Guard(Operation op, const std::function<void()>& body) noexcept {
  // A reported failure counts as success for the host, so only kFailed becomes kUnexpected.
  return Run(op, body) == GuardOutcome::kFailed ? host::kUnexpected : host::kOk;
}

void TPluginBase::ReportFailure(Operation op, const std::string& message) {
  Report(std::string("TPlugin.") + OperationName(op) + ": " + message);
}

host::IApp& TPluginBase::Host() const {
  if (!app_) throw std::logic_error("The plugin has no host yet (Initiate was not called)");
  return *app_;
}

// --- Notifications -------------------------------------------------------------------------

host::Result TPluginBase::Initiate(const std::shared_ptr<host::IApp>& app) {
  // Set before the guard so Host() works inside the body, and the reporter is attached so a
  // failure in Initiate itself can reach the host.
  app_ = app;
  reporter_.Attach(app);
  return Guard(Operation::kInitiate, [&] {
    if (traits_.pollTimer) {
      // The interval comes from the host's refresh interval, and each tick calls the virtual Poll
      // hook.
      poll_ = std::make_unique<PollTimer>(info_.name + ".PollTimer", Host().RefreshInterval(),
                                          [this] { Poll(); });
    }
    DoInitiate();
  });
}

host::Result TPluginBase::OnStartAcq() {
  // Once acquisition starts, the host's OnAfterCalcMath calls drive polling, so the timer stops
  // before the hook runs.
  StopPoll();
  return Guard(Operation::kOnStartAcq, [&] { DoStartAcq(); });
}

host::Result TPluginBase::OnStopAcq() {
  const host::Result r = Guard(Operation::kOnStopAcq, [&] { DoStopAcq(); });
  // Restarted whatever the hook's result, so a failed stop still brings back idle polling.
  StartPoll();
  return r;
}

host::Result TPluginBase::OnStartSetup() {
  StopPoll();
  return Guard(Operation::kOnStartSetup, [&] { DoStartSetup(); });
}

host::Result TPluginBase::OnStopSetup() {
  const host::Result r = Guard(Operation::kOnStopSetup, [&] { DoStopSetup(); });
  StartPoll();
  return r;
}

// While acquisition runs (and while the setup screen shows live data) the host's calls take
// over from the timer as the engine's heartbeat.
host::Result TPluginBase::OnAfterCalcMath() {
  // RunOnce skips the poll while one is already running, for example when a tick is still busy.
  if (poll_) poll_->RunOnce();
  return Guard(Operation::kOnAfterCalcMath, [&] { DoAfterCalcMath(); });
}

host::Result TPluginBase::OnGetSetupData() {
  if (poll_) poll_->RunOnce();
  return Guard(Operation::kOnGetSetupData, [&] { DoGetSetupData(); });
}

host::Result TPluginBase::GetPluginGUID(std::string& guid) {
  // Cleared first so a failure leaves an empty GUID rather than a stale one.
  guid.clear();
  return Guard(Operation::kGetPluginGUID, [&] { guid = info_.classId.ToString(); });
}

host::Result TPluginBase::GetEnabled(host::VariantBool& enabled) {
  return Guard(Operation::kGetEnabled, [&] { enabled = host::ToVariantBool(Enabled()); });
}

host::Result TPluginBase::GetInterfaceVersion(std::int32_t& version) {
  // Answered outside the guard since nothing here can fail.
  version = host::kPluginInterfaceVersion;
  return host::kOk;
}

host::Result TPluginBase::ClearChannelsInstance() {
  return Guard(Operation::kClearChannelsInstance, [&] {
    // The engine drops its references before the list is emptied; the channels are not removed
    // from the host here.
    ReleaseChannels();
    own_.clear();
  });
}

// --- Setup exchange ------------------------------------------------------------------------

void TPluginBase::WriteSetup(common::Stream& stream) {
  common::WriteInt32(stream, kFrameworkSetupVersion);
  WriteEngine(stream);
}

SetupRead TPluginBase::ReadSetup(common::Stream& stream) {
  // Only a version above the known one is refused, and the engine part is then not read. Equal or
  // lower versions go on to ReadEngine.
  if (common::ReadInt32(stream) > kFrameworkSetupVersion) return SetupRead::kNewerFramework;
  return ReadEngine(stream) == EngineRead::kAccepted ? SetupRead::kAccepted
                                                     : SetupRead::kNewerEngine;
}

host::Result TPluginBase::SaveSetup(host::SetupBlob& blob) {
  // Nulled up front so no failure path leaves an old blob in the out-parameter.
  blob = host::SetupBlob::Null();
  host::SetupBlob written;
  const GuardOutcome outcome = Run(Operation::kSaveSetup, [&] {
    common::MemoryStream stream;
    WriteSetup(stream);
    written = StreamToBlob(stream);
  });
  // A half-written or empty part would replace the part the host holds; a failure result
  // makes the host keep that one.
  if (outcome != GuardOutcome::kCompleted) return host::kUnexpected;
  blob = std::move(written);
  return host::kOk;
}

void TPluginBase::NewSetupBody() {
  ResetSetup();
  RecreateOwnChannels();
}

void TPluginBase::LoadNullSetup() { NewSetupBody(); }

host::Result TPluginBase::NewSetup() {
  StopPoll();
  const host::Result r = Guard(Operation::kNewSetup, [&] { NewSetupBody(); });
  StartPoll();
  return r;
}

// True when the blob was taken; false after a newer version was reported.
bool TPluginBase::ReadBlob(const host::SetupBlob& blob) {
  common::MemoryStream stream = BlobToStream(blob);
  switch (ReadSetup(stream)) {
    case SetupRead::kAccepted:
      return true;
    case SetupRead::kNewerFramework:
      Report(kNewerSetupMessage);
      return false;
    case SetupRead::kNewerEngine:
      Report(kNewerEngineSetupMessage);
      return false;
  }
  return false;
}

host::Result TPluginBase::LoadSetup(const host::SetupBlob& blob) {
  StopPoll();
  bool taken = false;
  const GuardOutcome read = Run(Operation::kLoadSetup, [&] {
    RecreateOwnChannels();
    if (!blob.IsNull()) taken = ReadBlob(blob);
  });
  GuardOutcome reset = GuardOutcome::kCompleted;
  // A null blob whose read step completed loads the null setup. Any other blob that was not taken
  // falls back to the default setup. That covers a newer version, a read that threw and a null
  // blob whose channel recreation failed. Example: a blob whose framework version is 1 makes
  // ReadBlob report kNewerSetupMessage and return false, so NewSetupBody runs and the answer is
  // still kOk.
  if (blob.IsNull() && read == GuardOutcome::kCompleted) {
    // Run under kNewSetup so a failure here is reported under that operation's name.
    reset = Run(Operation::kNewSetup, [&] { LoadNullSetup(); });
  } else if (!taken) {
    reset = Run(Operation::kNewSetup, [&] { NewSetupBody(); });
  }
  StartPoll();
  // kReported is not a failure here, so a logged read error followed by a working reset answers
  // kOk.
  const bool failed = read == GuardOutcome::kFailed || reset == GuardOutcome::kFailed;
  return failed ? host::kUnexpected : host::kOk;
}

// --- Own channels --------------------------------------------------------------------------

std::shared_ptr<host::IPluginChannelGroup> TPluginBase::ChannelGroup() const {
  auto data = Host().Data();
  // Each missing host object throws, so the guard reports which one was absent.
  if (!data) throw std::runtime_error("The host has no data object");
  auto group = data->ChannelGroups(host::kPluginChannelGroup);
  if (!group) throw std::runtime_error("The host has no plugin channel group");
  return group;
}

std::shared_ptr<host::IChannel> TPluginBase::AddOwnChannel(std::int32_t kind, bool async,
                                                           std::int32_t position) {
  auto channel = ChannelGroup()->AddChannel(kind, async, position);
  if (!channel) throw std::runtime_error("The host did not create the plugin channel");
  own_.push_back(channel);
  return channel;
}

void TPluginBase::RemoveOwnChannels() {
  // With nothing to remove, no host is needed; ChannelGroup calls Host(), which throws before
  // Initiate.
  if (own_.empty()) return;
  auto group = ChannelGroup();
  // One at a time, so that a refusal leaves exactly the channels still in the host listed.
  while (!own_.empty()) {
    // Popped only after RemoveChannel returns, so a channel the host refuses to remove stays in
    // the list.
    group->RemoveChannel(own_.back());
    own_.pop_back();
  }
}

void TPluginBase::RecreateOwnChannels() {
  RemoveOwnChannels();
  // -1 makes the next ReportStatus add its value even when it equals the last one, so the new
  // channel gets the current value.
  status_ = -1;
  CreateOwnChannels();
}

std::shared_ptr<host::IChannel> TPluginBase::StatusChannel() const {
  // By default the first own channel created is the status channel; there is none when the list is
  // empty.
  return own_.empty() ? nullptr : own_.front();
}

void TPluginBase::ReportStatus(double value) {
  auto channel = StatusChannel();
  // Without a channel the value is not remembered either, so it is added once a channel exists;
  // repeated equal values are added only once.
  if (!channel || value == status_) return;
  status_ = value;
  auto clock = Host().AcquisitionClock();
  // Without an acquisition clock the value is stamped with time 0.
  channel->AddAsyncValue(value, clock ? clock->CurrentTime() : 0.0);
}

// --- Poll timer ----------------------------------------------------------------------------

void TPluginBase::StopPoll() noexcept {
  // Both helpers are noexcept so they can bracket guarded bodies on every path.
  if (poll_) poll_->Stop();
}

void TPluginBase::StartPoll() noexcept {
  try {
    if (poll_) poll_->Start();
  } catch (...) {
    // Without memory for the timer the plugin only loses its idle polling.
  }
}

// --- Pages ---------------------------------------------------------------------------------

host::Result TPluginBase::ShowFrame(host::WindowHandle parent, host::VariantBool& shown) {
  // Stays false when the plugin offers no setup page or showing it fails; a missing page still
  // answers success.
  shown = host::kVariantFalse;
  return Guard(Operation::kShowFrame, [&] {
    auto page = CreateSetupPage();
    if (!page) return;
    setupPage_.Show(parent, std::move(page));
    shown = host::kVariantTrue;
  });
}

host::Result TPluginBase::HideFrame() {
  return Guard(Operation::kHideFrame, [&] {
    if (QWidget* page = setupPage_.Page()) {
      // The page goes even when applying its values fails.
      struct Destroy {
        PageSlot& slot;
        ~Destroy() { slot.Hide(); }
      } destroy{setupPage_};
      SetupPageClosing(*page);
    }
  });
}

host::Result TPluginBase::OnResizeFrame(std::int32_t width, std::int32_t height) {
  return Guard(Operation::kOnResizeFrame, [&] {
    // The setup page uses top-left placement and does not follow the window, so the host's new
    // size is applied here.
    if (QWidget* page = setupPage_.Page()) page->resize(width, height);
  });
}

host::Result TPluginBase::OnRepaintFrame() {
  return Guard(Operation::kOnRepaintFrame, [&] {
    if (QWidget* page = setupPage_.Page()) RepaintSetupPage(*page);
  });
}

void TPluginBase::RepaintSetupPage(QWidget& page) { page.update(); }

host::Result TPluginBase::OnShowHWFrame(host::WindowHandle parent, host::VariantBool& shown) {
  // The poll timer stops before the hardware page is created, whether or not a page is shown.
  StopPoll();
  shown = host::kVariantFalse;
  return Guard(Operation::kOnShowHWFrame, [&] {
    auto page = CreateHardwarePage();
    if (!page) return;
    hardwarePage_.Show(parent, std::move(page));
    shown = host::kVariantTrue;
  });
}

host::Result TPluginBase::OnHideHWFrame() {
  return Guard(Operation::kOnHideHWFrame, [&] {
    if (QWidget* page = hardwarePage_.Page()) {
      // As in HideFrame, the page is destroyed even when HardwarePageClosing throws.
      struct Destroy {
        PageSlot& slot;
        ~Destroy() { slot.Hide(); }
      } destroy{hardwarePage_};
      HardwarePageClosing(*page);
    }
  });
}

// --- IPluginEvent --------------------------------------------------------------------------

host::Result TPlugin::OnEvent(std::int32_t code, const host::Variant& value,
                              host::Variant& result) {
  return Guard(Operation::kOnEvent, [&] { DoEvent(code, value, result); });
}

void TPlugin::DoEvent(std::int32_t, const host::Variant&, host::Variant& result) {
  // The incoming value is ignored and the result is reset to an empty variant.
  result = host::Variant();
}

}  // namespace pluginfw

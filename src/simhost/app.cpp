/*
 * Implements the host application interface over one Engine, which also underlies the shared data,
 * acquisition, clock, trigger and replay objects it hands out. Once plugin hosting installs hooks,
 * ticks, sample-rate choice and setup loading, saving and resetting consult them. The setup-screen
 * placement is kept here and pushed to the presenter, if any, on each change. Run starts are
 * skipped while a data file is open, and replay commands throw when none is.
 */
#include "simhost/app.hpp"

#include <algorithm>
#include <cmath>

#include "host/host_error.hpp"
#include "simhost/channel.hpp"
#include "simhost/setup_file.hpp"

namespace simhost {

SimApp::SimApp(const Options& options)
    : engine_(options),
      data_(std::make_shared<DataObject>(engine_)),
      acquisition_(std::make_shared<AcquisitionInfo>(engine_)),
      clockSettings_(std::make_shared<simhost::ClockSettings>(engine_)),
      trigger_(std::make_shared<TriggerSettings>(engine_)),
      replay_(std::make_shared<Replayer>(engine_)) {
  engine_.SetStartStopTrigger(trigger_);
}

void SimApp::Advance(double seconds) {
  HostHooks* hooks = engine_.Hooks();
  if (!hooks) {
    engine_.Advance(seconds);
    return;
  }
  // Time that passed during a plugin call is produced at the next tick, up to the ring length.
  const double limit = engine_.GetOptions().historySeconds;
  if (hooks->Busy()) {
    // Negative steps are ignored. For example, with a 10 s history, four busy ticks of 3 s keep 10
    // s rather than 12.
    deferredSeconds_ = std::min(deferredSeconds_ + std::max(seconds, 0.0), limit);
    return;
  }
  // The deferred time is cleared here in both branches; when a clock target exists, only the
  // target decides how far the engine goes.
  seconds = std::min(seconds + std::exchange(deferredSeconds_, 0.0), limit);
  if (const auto target = hooks->ClockTarget()) {
    // One tick produces at most one second of samples, however far the clock ran ahead.
    engine_.AdvanceTo(*target, static_cast<std::int64_t>(std::ceil(engine_.SampleRate())));
  } else {
    engine_.Advance(seconds);
  }
  // This runs after every non-busy tick, whichever way the engine was advanced.
  hooks->AfterTick();
}

bool SimApp::MoveHammer(const std::string& label) {
  const auto point = ParsePointLabel(label);
  return point && engine_.MoveHammer(*point);
}

std::shared_ptr<SimApp> CreateApp(const Options& options) {
  return std::make_shared<SimApp>(options);
}

void SimApp::SetScreenPresenter(std::shared_ptr<ScreenPresenter> presenter) {
  presenter_ = std::move(presenter);
  // A new presenter gets the current placement at once; passing null simply detaches it.
  if (presenter_) presenter_->PlaceSetupScreen(placement_);
}

std::vector<std::array<std::int32_t, 3>> SimApp::TakePostedMessages() {
  // The queue is handed over and left empty, so each message is taken once.
  return std::exchange(posted_, {});
}

std::string SimApp::VersionString() const {
  const host::HostVersion v = GetVersion();
  // For example, version 3, 1, 7 reads "3.1.7".
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release);
}

void SimApp::Initialize() { initialized_ = true; }

void SimApp::SetClientPath(const std::string& folderWithTrailingSeparator) {
  clientPath_ = folderWithTrailingSeparator;
}

void SimApp::Place(ScreenPlacement placement) {
  if (placement.width < 0 || placement.height < 0) {
    throw host::HostError("Setup screen size must not be negative");
  }
  placement_ = placement;
  if (presenter_) presenter_->PlaceSetupScreen(placement_);
}

void SimApp::SetParentWindow(host::WindowHandle window) {
  // Each setter changes one field of a copy and goes through Place. A rejected size therefore
  // leaves the whole placement unchanged, and the presenter hears of every accepted change.
  ScreenPlacement p = placement_;
  p.parent = window;
  Place(p);
}
void SimApp::SetTop(std::int32_t value) {
  ScreenPlacement p = placement_;
  p.top = value;
  Place(p);
}
void SimApp::SetLeft(std::int32_t value) {
  ScreenPlacement p = placement_;
  p.left = value;
  Place(p);
}
void SimApp::SetWidth(std::int32_t value) {
  ScreenPlacement p = placement_;
  p.width = value;
  Place(p);
}
void SimApp::SetHeight(std::int32_t value) {
  ScreenPlacement p = placement_;
  p.height = value;
  Place(p);
}
void SimApp::SetSetupScreenVisible(bool visible) {
  ScreenPlacement p = placement_;
  p.visible = visible;
  Place(p);
}

void SimApp::ShowHardwareSetup(bool modal) {
  if (!presenter_) throw host::HostError("The host has no user interface for the hardware setup");
  presenter_->ShowHardwareSetup(modal);
}

void SimApp::SetRunMode(std::int32_t mode) {
  if (mode < 0) throw host::HostError("Run mode must not be negative");
  // The mode is kept even during replay, so it applies to the next run.
  runMode_ = mode;
  // With a data file open the host analyses stored data and acquires nothing.
  if (!engine_.Replay()) engine_.Start(kStateRunning);
}

void SimApp::StartSetup() {
  if (!engine_.Replay()) engine_.Start(kStateSetup);
}

void SimApp::Stop() { engine_.Stop(); }

void SimApp::StartStoring(const std::string& path) {
  // While stopped, storing starts a run of its own (in the current run mode).
  if (engine_.State() != kStateStopped || engine_.Replay()) {
    engine_.StartStoring(path);
    return;
  }
  // The run started here is stopped again if storing fails, so a failed call leaves the host
  // stopped as before.
  engine_.Start(kStateRunning);
  try {
    engine_.StartStoring(path);
  } catch (...) {
    engine_.Stop();
    throw;
  }
}

void SimApp::SetSampleRate(double rate) {
  // The negated form also rejects NaN.
  if (!(rate > 0 && rate <= 1e6))
    throw host::HostError("Sample rate must be in 0 .. 1e6 samples/s");
  // A plugin master clock grants one of its own rates.
  if (HostHooks* hooks = engine_.Hooks()) rate = hooks->ChooseRate(rate);
  // The granted rate, not the requested one, is what the engine gets.
  engine_.SetSampleRate(rate);
  NotifyRefresh();
}

void SimApp::SetTrigger(double preMs, double postMs, const std::shared_ptr<host::IChannel>& channel,
                        float level) {
  if (!channel) throw host::HostError("SetTrigger needs a trigger channel");
  engine_.SetTrigger(preMs, postMs, channel->Key(), level);
}

std::int32_t SimApp::AppMode() const { return engine_.Replay() ? host::kAppModeAnalysing : 0; }

std::string SimApp::DataPath() const {
  const std::string& configured = engine_.GetOptions().dataPath;
  // An empty configured path falls back to a "data/" folder under the client path, which relies on
  // its trailing separator.
  return configured.empty() ? clientPath_ + "data/" : configured;
}

void SimApp::Refresh() { NotifyRefresh(); }

void SimApp::NotifyRefresh() {
  if (presenter_) presenter_->Refresh();
}

void SimApp::LoadSetup(const std::string& path) {
  // The file is read before anything is applied.
  const Setup setup = LoadSetupFile(path);
  HostHooks* hooks = engine_.Hooks();
  // The hook pointer is captured by value, and the engine decides when during ApplySetup to call
  // it.
  engine_.ApplySetup(setup, [hooks] {
    if (hooks) hooks->SetupChanging();
  });
  // The loaded setup is passed to the hooks; NewSetup passes null instead.
  if (hooks) hooks->SetupChanged(&setup);
  NotifyRefresh();
}

void SimApp::SaveSetup(const std::string& path) {
  Setup setup = engine_.CurrentSetup();
  // The hooks may add their own part to the setup before it is written.
  if (HostHooks* hooks = engine_.Hooks()) hooks->CollectSetup(setup);
  SaveSetupFile(path, setup);
}

void SimApp::NewSetup() {
  HostHooks* hooks = engine_.Hooks();
  engine_.ApplySetup(engine_.GetOptions().defaultSetup, [hooks] {
    if (hooks) hooks->SetupChanging();
  });
  if (hooks) hooks->SetupChanged(nullptr);
  NotifyRefresh();
}

void SimApp::OpenDataFile(const std::string& path) {
  engine_.OpenDataFile(path);
  NotifyRefresh();
}

void SimApp::CloseDataFile() {
  const bool hadFile = engine_.Replay() != nullptr;
  engine_.CloseDataFile();
  // Only closing a file that was actually open triggers a refresh.
  if (hadFile) NotifyRefresh();
}

void SimApp::ReplayTriggered(std::int64_t b1, std::int64_t b2, std::int64_t a1, std::int64_t a2) {
  if (!engine_.Replay()) throw host::HostError("No data file is open");
  engine_.Replay()->PrepareTriggered(b1, b2, a1, a2);
}

bool SimApp::NextTriggeredBlock() {
  if (!engine_.Replay()) throw host::HostError("No data file is open");
  return engine_.Replay()->NextTriggeredBlock();
}

void SimApp::PostOleMsg(std::int32_t code, std::int32_t a, std::int32_t b) {
  posted_.push_back({code, a, b});
}

std::string SimApp::SendModuleCommand(const std::string& command, std::int32_t timeoutMs) {
  return engine_.Bus().Send(command, timeoutMs);
}

std::int32_t SimApp::Advise(const std::shared_ptr<host::IAppEvents>& sink) {
  return engine_.Events().Advise(sink);
}

void SimApp::Unadvise(std::int32_t cookie) { engine_.Events().Unadvise(cookie); }

}  // namespace simhost

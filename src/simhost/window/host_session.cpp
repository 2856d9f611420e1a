/*
 * Owns the registry store, the host app, the plugin host, the display host, the plugin list and
 * the log view for one program run. The constructor opens the registry, creates the app, exports
 * the host folder and registry root into the environment and builds the plugin list; nothing else
 * starts. Start runs once: it applies the start setup, builds the plugin host and displays, loads
 * and starts the chosen plugins, and applies their Enabled choices. Exit does its work once, and
 * only after Start; it saves the last setup and ends the plugins. Most commands forward to SimApp
 * and track setupPath_, and Status builds the status fields from the engine.
 */
#include "simhost/window/host_session.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "host/host_error.hpp"
#include "simhost/setup_file.hpp"
#include "simhost/vc/control_record.hpp"

namespace simhost::window {
namespace fs = std::filesystem;

namespace {

// Uses the registry folder given in the options, otherwise the store's default folder.
std::unique_ptr<common::RegistryStore> OpenRegistry(const ProgramOptions& options) {
  return std::make_unique<common::RegistryStore>(
      options.registryFolder ? *options.registryFolder : common::RegistryStore::DefaultFolder());
}

std::string RateText(double rate) {
  char text[32];
  // %g drops needless decimals: 2560 gives "2560 Hz", 2560.5 gives "2560.5 Hz".
  std::snprintf(text, sizeof text, "%g Hz", rate);
  return text;
}

}  // namespace

// registry_ reads options_, not the moved-from parameter. This works because options_ is declared,
// and so initialised, before registry_.
HostSession::HostSession(ProgramOptions options, Options hostOptions)
    : options_(std::move(options)),
      registry_(OpenRegistry(options_)),
      app_(CreateApp(hostOptions)),
      logView_(app_->Log()) {
  // Plugins find their "Addons/<name>.ini" in the host folder and register into the same
  // store as this program; both follow the environment of the process.
  ::setenv("SUITE_HOST_FOLDER", options_.hostFolder.c_str(), 1);
  ::setenv("SUITE_REGISTRY_ROOT", registry_->Folder().c_str(), 1);
  // The trailing slash marks the host folder as a directory path.
  app_->SetClientPath(options_.hostFolder.string() + "/");
  // Built after registry_ exists, since the list reads its registrations from that store.
  pluginList_ = std::make_unique<PluginList>(*registry_, options_.hostFolder);
}

HostSession::~HostSession() {
  try {
    Exit();
  } catch (...) {
    // The window is gone; an exit that fails has nothing left to tell.
  }
}

void HostSession::ApplyStartSetup() {
  // Without a start setup, the host keeps its default setup.
  const std::optional<fs::path> file = options_.StartupSetup();
  if (!file) return;
  try {
    app_->GetEngine().ApplySetup(LoadSetupFile(file->string()));
    setupPath_ = *file;
    if (*file == options_.LastSetupPath()) setupPath_.reset();  // last.qls is no user file
  } catch (const std::exception& e) {
    std::string text = "Start setup " + file->string() + " not loaded: " + e.what();
    // Only the program's own last setup is moved aside; "last.qls" becomes "last.unreadable.qls".
    // If the rename fails, the file stays where it is and the text gets no "kept as".
    if (*file == options_.LastSetupPath()) {
      fs::path aside = *file;
      aside.replace_extension(".unreadable.qls");
      std::error_code ec;
      fs::rename(*file, aside, ec);
      if (!ec) text += "; kept as " + aside.filename().string();
    }
    app_->Log()->Error(text);
  }
}

void HostSession::Start() {
  // Later calls are ignored.
  if (started_) return;
  started_ = true;
  ApplyStartSetup();
  plugins_ = std::make_unique<PluginHost>(app_);
  vc::ControlRecords controls = vc::ReadControlRecords(*registry_);
  // Each unreadable control record is logged; the controls that were read are still used.
  for (const std::string& line : controls.errors) app_->Log()->Error(line);
  displays_ = std::make_shared<vc::DisplayHost>(app_, std::move(controls.controls));
  plugins_->SetDisplays(displays_);
  // A failure to read the registrations is only logged; the plugin host still starts with whatever
  // was loaded.
  try {
    pluginList_->LoadChosen(*plugins_, *app_->Log());
  } catch (const std::exception& e) {
    app_->Log()->Error(std::string("Plugin registrations not read: ") + e.what());
  }
  plugins_->Start();
  pluginList_->ApplyEnabled(*plugins_, *app_->Log());
  if (options_.start) StartAcquisition();
}

void HostSession::Exit() {
  // Does nothing before Start and does nothing a second time.
  if (!started_ || exited_) return;
  exited_ = true;
  try {
    fs::create_directories(options_.LastSetupPath().parent_path());
    // A failed save is logged, and the plugins still exit afterwards.
    app_->SaveSetup(options_.LastSetupPath().string());
  } catch (const std::exception& e) {
    app_->Log()->Error(std::string("Setups/last.qls not written: ") + e.what());
  }
  plugins_->Exit();
}

fs::path HostSession::SetupsFolder() const {
  const fs::path folder = options_.hostFolder / "Setups";
  std::error_code ec;
  // A failure to create the folder is ignored; the path is returned anyway.
  fs::create_directories(folder, ec);
  return folder;
}

void HostSession::NewSetup() {
  app_->NewSetup();
  setupPath_.reset();
}

void HostSession::OpenSetup(const fs::path& file) {
  app_->LoadSetup(file.string());
  setupPath_ = file;
}

void HostSession::SaveSetup() {
  if (!setupPath_) throw host::HostError("The setup has no file yet; use Save as");
  app_->SaveSetup(setupPath_->string());
}

void HostSession::SaveSetupAs(const fs::path& file) {
  app_->SaveSetup(file.string());
  setupPath_ = file;
}

void HostSession::ShowSetupScreen() { app_->StartSetup(); }

// Passes the app's current run mode back to it, so the run uses whatever mode the setup holds.
void HostSession::StartAcquisition() { app_->SetRunMode(app_->RunMode()); }

void HostSession::Stop() { app_->Stop(); }

void HostSession::StoreTo(const fs::path& file) { app_->StartStoring(file.string()); }

void HostSession::StopStoring() { app_->GetEngine().StopStoring(); }

void HostSession::OpenDataFile(const fs::path& file) { app_->OpenDataFile(file.string()); }

void HostSession::CloseDataFile() { app_->CloseDataFile(); }

// True in every state other than kStateStopped, including the setup state.
bool HostSession::Running() const { return app_->GetEngine().State() != kStateStopped; }

bool HostSession::Storing() const { return app_->GetEngine().IsStoring(); }

bool HostSession::Replaying() const { return app_->GetEngine().Replay() != nullptr; }

std::string HostSession::FormatElapsed(double seconds) {
  // Negative values and NaN (for which seconds > 0 is false) become 0.
  if (!(seconds > 0)) seconds = 0;
  // The 1e-6 keeps products such as 2.9999999 from dropping a tenth. Example: 3725.46 s gives
  // 37254 tenths, 3725 s, "1:02:05.4".
  const auto tenths = static_cast<long long>(std::floor(seconds * 10 + 1e-6));
  const long long totalSeconds = tenths / 10;
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", totalSeconds / 3600,
                totalSeconds / 60 % 60, totalSeconds % 60, tenths % 10);
  return text;
}

StatusLine HostSession::Status() const {
  Engine& engine = app_->GetEngine();
  StatusLine line;
  // Replay outranks storing, and storing outranks the engine's run state.
  if (engine.Replay()) {
    line.state = "Replay";
  } else if (engine.IsStoring()) {
    line.state = "Storing";
  } else if (engine.State() == kStateRunning) {
    line.state = "Running";
  } else if (engine.State() == kStateSetup) {
    line.state = "Setup";
  } else {
    line.state = "Stopped";
  }
  const double rate = engine.ActiveSampleRate();
  const double samples = static_cast<double>(engine.ActiveRun().Position());
  // A rate of 0 gives an elapsed time of 0 rather than a division by zero.
  line.elapsed = FormatElapsed(rate > 0 ? samples / rate : 0);
  line.rate = RateText(rate);
  // The source is -1 before Start has built the plugin host, and also when the host reports no
  // plugin clock.
  const std::int32_t source = plugins_ ? plugins_->ClockSource() : -1;
  line.clock = source < 0
                   ? std::string("Host clock")
                   : "Clock: " + plugins_->At(static_cast<std::size_t>(source)).registration.Label();
  return line;
}

}  // namespace simhost::window

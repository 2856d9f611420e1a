/*
 * Turns each window command into a HostSession call wrapped in Run. Run catches any
 * std::exception, shows it as an error prefixed with the command's name, and then refreshes the
 * status, command states and title through the view. Commands that change the setup or the data
 * file call view_.SetupChanged only when Run reports success. Commands that need a file ask the
 * FileChooser first and do nothing when it is cancelled. replayName_ holds the replayed file's
 * name for the title.
 */
#include "simhost/window/host_commands.hpp"

#include "plugins/runtime/suite_runtime.hpp"

namespace simhost::window {
namespace fs = std::filesystem;

HostCommands::HostCommands(HostSession& session, FileChooser& files, HostWindowView& view)
    : session_(session), files_(files), view_(view) {}

// Update runs after success and failure alike, so the view always matches the host's state after
// the attempt.
template <class Body>
bool HostCommands::Run(const char* what, Body&& body) {
  bool ok = false;
  try {
    body();
    ok = true;
  } catch (const std::exception& e) {
    runtime::ShowMessage(common::MessageKind::kError, std::string(what) + ": " + e.what());
  }
  Update();
  return ok;
}

void HostCommands::NewSetup() {
  if (Run("New setup", [&] { session_.NewSetup(); })) view_.SetupChanged();
}

void HostCommands::OpenSetup() {
  const auto file = files_.OpenFile("Open setup", kSetupFilter, session_.SetupsFolder().string());
  if (!file) return;
  if (Run("Open setup", [&] { session_.OpenSetup(*file); })) view_.SetupChanged();
}

void HostCommands::SaveSetup() {
  // With no setup file yet there is nothing to save to, so the user is asked for a file instead.
  if (!session_.SetupPath()) {
    SaveSetupAs();
    return;
  }
  Run("Save setup", [&] { session_.SaveSetup(); });
}

void HostCommands::SaveSetupAs() {
  // The "qls" suffix is added when the user types a name without one.
  const auto file =
      files_.SaveFile("Save setup as", kSetupFilter, session_.SetupsFolder().string(), "qls");
  if (!file) return;
  Run("Save setup", [&] { session_.SaveSetupAs(*file); });
}

void HostCommands::ShowSetupScreen() {
  Run("Setup screen", [&] { session_.ShowSetupScreen(); });
}

void HostCommands::Start() {
  Run("Start", [&] { session_.StartAcquisition(); });
}

void HostCommands::Stop() {
  Run("Stop", [&] { session_.Stop(); });
}

void HostCommands::StoreToFile() {
  const auto file =
      files_.SaveFile("Store to file", kDataFilter, session_.App().DataPath(), "qld");
  if (!file) return;
  Run("Store to file", [&] {
    // Creates any missing folders on the chosen path first; a failure there throws inside Run like
    // any other failure.
    fs::create_directories(fs::path(*file).parent_path());
    session_.StoreTo(*file);
  });
}

void HostCommands::OpenDataFile() {
  const auto file = files_.OpenFile("Open data file", kDataFilter, session_.App().DataPath());
  if (!file) return;
  // The replayed file's name is set inside the command, so that Run's status update shows it.
  const bool opened = Run("Open data file", [&] {
    session_.OpenDataFile(*file);
    replayName_ = fs::path(*file).filename().string();
  });
  if (opened) view_.SetupChanged();
}

void HostCommands::CloseDataFile() {
  const bool closed = Run("Close data file", [&] {
    session_.CloseDataFile();
    replayName_.clear();
  });
  if (closed) view_.SetupChanged();
}

void HostCommands::Tick(double seconds) {
  try {
    session_.Advance(seconds);
  } catch (const std::exception& e) {
    // A tick that fails stops the run rather than repeating the failure every 100 ms.
    session_.App().Log()->Error(std::string("Acquisition stopped: ") + e.what());
    // A failing Stop is swallowed: the tick's error is already logged, and the status is still
    // shown below.
    try {
      session_.Stop();
    } catch (...) {
    }
  }
  // Only the status bar is updated here, not the command states or the title as Update does.
  view_.ShowStatus(session_.Status());
}

void HostCommands::Update() {
  view_.ShowStatus(session_.Status());
  view_.EnableCommands(States());
  view_.ShowTitle(Title());
}

CommandStates HostCommands::States() const {
  const bool replay = session_.Replaying();
  const bool running = session_.Running();
  CommandStates s;
  s.setupScreen = !replay;
  // Start is offered outside replay whenever the engine is not already in kStateRunning, so from
  // Setup or Stopped.
  s.start = !replay && session_.App().GetEngine().State() != kStateRunning;
  // Stop is offered while running or while storing.
  s.stop = running || session_.Storing();
  s.store = !replay && !session_.Storing();
  // Opening data and the setup commands are blocked for as long as storing lasts.
  s.openData = !session_.Storing();
  s.closeData = replay;
  s.setups = !session_.Storing();
  return s;
}

std::string HostCommands::Title() const {
  std::string title = "Replacement host \u2013 ";
  title += session_.SetupPath() ? session_.SetupPath()->filename().string() : "(new setup)";
  // The replay suffix is added only when a name was recorded by OpenDataFile.
  if (session_.Replaying() && !replayName_.empty()) title += " [replay of " + replayName_ + "]";
  return title;
}

}  // namespace simhost::window

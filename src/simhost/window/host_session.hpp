// One run of the window program: the host, its plugins and displays, the plugin list and the
// log, started from the program's options and ended at exit. The window's commands (setups,
// acquisition, storing, data files) are methods here; a command that fails raises
// host::HostError (or a std::exception) with the text the window shows, and changes nothing
// it did not get to.
//
// Start order: the start setup is applied to the host before the plugin host exists, so the
// plugins' first setup change already carries their parts and the displays' parts of it; then
// the chosen plugins load, start and get their Enabled choice; then acquisition starts when
// --start asked for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/registry_store.hpp"
#include "simhost/app.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/vc/display_host.hpp"
#include "simhost/window/log_view.hpp"
#include "simhost/window/plugin_list.hpp"
#include "simhost/window/program_options.hpp"

namespace simhost::window {

// The status bar's fields.
struct StatusLine {
  std::string state;    // "Stopped", "Setup", "Running", "Storing", "Replay"
  std::string elapsed;  // time of the present run, "H:MM:SS.s"
  std::string rate;     // "2560 Hz"
  std::string clock;    // "Host clock" or "Clock: <plugin>"
};

class HostSession {
 public:
  // `hostOptions` are the host's own (refresh interval, default setup). Nothing starts yet.
  HostSession(ProgramOptions options, Options hostOptions = Options());
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Applies the start setup, loads and starts the chosen plugins and the displays, and starts
  // acquisition with --start. A start setup that cannot be read leaves an error line, is moved
  // aside to "<name>.unreadable.qls" when it is the program's own last setup (so the exit's
  // save does not overwrite it) and the host's default setup is used.
  void Start();
  // Writes "Setups/last.qls" (an error line when it cannot) and ends the plugins and displays.
  // Runs once; the destructor calls it when the program did not.
  void Exit();

  const ProgramOptions& Program() const { return options_; }
  SimApp& App() { return *app_; }
  const std::shared_ptr<SimApp>& SharedApp() const { return app_; }
  PluginHost& Plugins() { return *plugins_; }
  vc::DisplayHost& Displays() { return *displays_; }
  const std::shared_ptr<vc::DisplayHost>& SharedDisplays() const { return displays_; }
  PluginList& PluginRows() { return *pluginList_; }
  LogView& Log() { return logView_; }
  common::RegistryStore& Registry() { return *registry_; }

  // Setups. The folder the setup dialogs open in: "Setups" in the host folder (made on demand).
  std::filesystem::path SetupsFolder() const;
  // The file the present setup came from or was last saved to; nullopt for a new setup.
  const std::optional<std::filesystem::path>& SetupPath() const { return setupPath_; }
  void NewSetup();
  void OpenSetup(const std::filesystem::path& file);
  // Save to SetupPath(); raises HostError when the setup has no file yet (the window asks
  // for one with Save as).
  void SaveSetup();
  void SaveSetupAs(const std::filesystem::path& file);

  // Acquisition: the setup screen (setup state), a measuring run, stop, and storing to a data
  // file (a run of its own when stopped); replay of a data file.
  void ShowSetupScreen();
  void StartAcquisition();
  void Stop();
  void StoreTo(const std::filesystem::path& file);
  void StopStoring();
  void OpenDataFile(const std::filesystem::path& file);
  void CloseDataFile();
  bool Running() const;
  bool Storing() const;
  bool Replaying() const;

  // The real-time clock's tick.
  void Advance(double seconds) { app_->Advance(seconds); }

  StatusLine Status() const;
  // "H:MM:SS.s" for a time in seconds.
  static std::string FormatElapsed(double seconds);

 private:
  // The start setup before any plugin exists; see Start().
  void ApplyStartSetup();

  ProgramOptions options_;
  std::unique_ptr<common::RegistryStore> registry_;
  std::shared_ptr<SimApp> app_;
  std::unique_ptr<PluginHost> plugins_;
  std::shared_ptr<vc::DisplayHost> displays_;
  std::unique_ptr<PluginList> pluginList_;
  LogView logView_;
  std::optional<std::filesystem::path> setupPath_;
  bool started_ = false;
  bool exited_ = false;
};

}  // namespace simhost::window

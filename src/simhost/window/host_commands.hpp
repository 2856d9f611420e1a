// The main window's commands: setups (New, Open, Save, Save as), acquisition (Setup screen,
// Start, Stop, Store to file…, Open data file… / Close) and the status bar, as plain code over
// a HostSession. The window hands in its view and the file chooser; failures are shown through
// the process-wide message service and leave the host as it was.
#pragma once

#include <optional>
#include <string>

#include "simhost/window/host_session.hpp"

namespace simhost::window {

// File dialogs. Filters are "Description|*.ext".
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The chosen existing file, or nullopt when cancelled.
  virtual std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                              const std::string& folder) = 0;
  // The chosen file name (the dialog adds `suffix` when none was typed and asks before an
  // existing file is replaced), or nullopt when cancelled.
  virtual std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                              const std::string& folder,
                                              const std::string& suffix) = 0;
};

// Which commands can be used now.
struct CommandStates {
  bool setupScreen = false;
  bool start = false;
  bool stop = false;
  bool store = false;
  bool openData = false;
  bool closeData = false;
  bool setups = false;  // New / Open / Save / Save as
};

class HostWindowView {
 public:
  virtual ~HostWindowView() = default;
  virtual void ShowStatus(const StatusLine& status) = 0;
  virtual void EnableCommands(const CommandStates& states) = 0;
  virtual void ShowTitle(const std::string& title) = 0;
  // The setup or the data file changed: plugin pages, displays and the rotor panel follow.
  virtual void SetupChanged() = 0;
};

inline constexpr char kSetupFilter[] = "Host setup|*.qls";
inline constexpr char kDataFilter[] = "Quillon data file|*.qld";

class HostCommands {
 public:
  HostCommands(HostSession& session, FileChooser& files, HostWindowView& view);

  void NewSetup();
  void OpenSetup();
  // Without a file yet, Save is Save as.
  void SaveSetup();
  void SaveSetupAs();
  void ShowSetupScreen();
  void Start();
  void Stop();
  void StoreToFile();
  void OpenDataFile();
  void CloseDataFile();

  // The real-time clock's tick: the host advances, then the status bar follows.
  void Tick(double seconds);
  // Shows status, title and command states now.
  void Update();

  CommandStates States() const;
  // "Replacement host – <setup file name>" ("(new setup)" without a file; "[replay of x.qld]").
  std::string Title() const;

 private:
  // Runs a command; its failure becomes an error message. True when it succeeded.
  template <class Body>
  bool Run(const char* what, Body&& body);

  HostSession& session_;
  FileChooser& files_;
  HostWindowView& view_;
  std::string replayName_;
};

}  // namespace simhost::window

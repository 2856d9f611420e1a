// The window program's main window: the setup area (the host's channel table and one tab per
// plugin setup page) and the Displays page in the middle; docks for the channel watch, the
// active display's options, the rotor and the log; the status bar with acquisition state,
// elapsed time, sample rate and clock source. Its commands are HostCommands; every panel keeps
// its behaviour in a plain class of simhost/window.
#pragma once

#include <QAction>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <vector>

#include "simhost/widgets/hardware_dialog.hpp"
#include "simhost/widgets/setup_screen.hpp"
#include "simhost/window/forms/channel_watch_panel.hpp"
#include "simhost/window/forms/display_area.hpp"
#include "simhost/window/forms/log_panel.hpp"
#include "simhost/window/forms/plugins_dialog.hpp"
#include "simhost/window/forms/module_bus_panel.hpp"
#include "simhost/window/forms/rotor_panel.hpp"
#include "simhost/window/host_commands.hpp"
#include "simhost/window/page_tabs.hpp"

namespace simhost::window {

// File dialogs through QFileDialog.
class QtFileChooser : public FileChooser {
 public:
  explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                      const std::string& folder) override;
  std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                      const std::string& folder,
                                      const std::string& suffix) override;

 private:
  QWidget* parent_;
};

class HostMainWindow : public QMainWindow, public HostWindowView {
 public:
  // The session must be started; it outlives the window.
  HostMainWindow(HostSession& session, FileChooser& files, QWidget* parent = nullptr);
  ~HostMainWindow() override;

  HostCommands& Commands() { return commands_; }
  // Runs the host in real time (the program) or not at all (tests step it with Step).
  void RunClock(bool run);
  // One tick of `seconds`: the host advances, then every panel refreshes.
  void Step(double seconds);
  // The panels' refresh after a chunk: status, channel watch, scope, displays, rotor, log.
  void RefreshPanels();

  // Opens the hardware dialog or the plugins dialog (window-modal; they return at once).
  void HardwareSetup();
  void ShowPlugins();
  HardwareDialog* Hardware() const { return hardware_; }
  PluginsDialog* Plugins() const { return plugins_; }

  QTabWidget* MainTabs() const { return mainTabs_; }
  QTabWidget* SetupTabs() const { return setupTabs_; }
  QWidget* PageHolder(std::size_t plugin) const { return pageHolders_.at(plugin); }
  SetupScreen* ChannelTable() const { return channelTable_; }
  DisplayArea* Displays() const { return displays_; }
  DisplayOptionsPanel* DisplayOptions() const { return displayOptions_; }
  ChannelWatchPanel* Watch() const { return watch_; }
  RotorPanel* Rotor() const { return rotor_; }
  ModuleBusPanel* ModuleBusDock() const { return moduleBus_; }
  LogPanel* Log() const { return log_; }
  QMenu* AddDisplayMenu() const { return addDisplayMenu_; }
  QString StatusText() const;
  QAction* Action(const QString& name) const;

  // HostWindowView.
  void ShowStatus(const StatusLine& status) override;
  void EnableCommands(const CommandStates& states) override;
  void ShowTitle(const std::string& title) override;
  void SetupChanged() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildCentral();
  void BuildDocks();
  void BuildStatusBar();
  QAction* MakeAction(const QString& name, const QString& text, const QKeySequence& key,
                      void (HostCommands::*command)());
  // Shows the plugin page of the visible setup tab, or hides the shown one.
  void FollowPages();
  void EndSession();

  HostSession& session_;
  FileChooser& files_;
  HostCommands commands_;
  PageTabs pageTabs_;
  QTimer clock_;
  QElapsedTimer wall_;
  QTabWidget* mainTabs_ = nullptr;
  QTabWidget* setupTabs_ = nullptr;
  SetupScreen* channelTable_ = nullptr;
  std::vector<QWidget*> pageHolders_;
  DisplayOptionsPanel* displayOptions_ = nullptr;
  DisplayArea* displays_ = nullptr;
  ChannelWatchPanel* watch_ = nullptr;
  RotorPanel* rotor_ = nullptr;
  ModuleBusPanel* moduleBus_ = nullptr;
  LogPanel* log_ = nullptr;
  QMenu* addDisplayMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  std::vector<QAction*> actions_;
  QLabel* stateLabel_ = nullptr;
  QLabel* elapsedLabel_ = nullptr;
  QLabel* rateLabel_ = nullptr;
  QLabel* clockLabel_ = nullptr;
  QPointer<HardwareDialog> hardware_;
  QPointer<PluginsDialog> plugins_;
  bool ended_ = false;
};

}  // namespace simhost::window

// The host with its Qt user interface: the setup screen docked into the client's window, the
// hardware dialog, and a timer that runs the sample clock in real time.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "simhost/app.hpp"
#include "simhost/widgets/hardware_dialog.hpp"
#include "simhost/widgets/lab_panel.hpp"
#include "simhost/widgets/setup_screen.hpp"

namespace simhost {

class QtScreenPresenter : public ScreenPresenter {
 public:
  explicit QtScreenPresenter(Engine& engine);
  ~QtScreenPresenter() override;
  void PlaceSetupScreen(const ScreenPlacement& placement) override;
  void ShowHardwareSetup(bool modal) override;
  void Refresh() override;
  SetupScreen* Screen() const { return screen_; }
  HardwareDialog* Dialog() const { return dialog_; }
  // The lab's own window (made on first use); a program that runs the simulated lab by hand
  // shows it beside its main window.
  LabPanel* Lab();
  // The hosted plugins whose hardware pages the hardware dialog shows (null: none).
  void SetPluginHost(PluginHost* plugins);

 private:
  Engine& engine_;
  PluginHost* plugins_ = nullptr;
  QPointer<SetupScreen> screen_;
  QPointer<HardwareDialog> dialog_;
  QPointer<LabPanel> lab_;
};

// Advances the clock by the wall time that passed, every refresh interval.
class RealTimeClock : public QObject {
 public:
  RealTimeClock(SimApp& app, int intervalMs);
  void Start();
  void Stop();
  bool Running() const { return timer_.isActive(); }

 private:
  void Tick();

  SimApp& app_;
  QTimer timer_;
  QElapsedTimer elapsed_;
};

// Creates the host with its widgets (a QApplication must exist).
struct QtHost {
  std::shared_ptr<SimApp> app;
  std::shared_ptr<QtScreenPresenter> presenter;
  std::unique_ptr<RealTimeClock> clock;
};
QtHost CreateQtHost(const Options& options = Options());
// What a program hands its main window to create the host when the window binds to it: the
// host goes into `host`, which the program keeps so that the host outlives the window.
std::function<std::shared_ptr<host::IApp>()> QtHostFactory(QtHost& host, Options options);

}  // namespace simhost

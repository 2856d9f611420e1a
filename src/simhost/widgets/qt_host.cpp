/*
 * Connects the app to Qt widgets. A presenter creates the setup screen, the hardware dialog and
 * the lab panel on first use and holds them in QPointers, which become null when a widget is
 * destroyed. A timer feeds elapsed wall time into the app. CreateQtHost wires the app, presenter
 * and clock together, and QtHostFactory puts that off until its function is called.
 */
#include "simhost/widgets/qt_host.hpp"

namespace simhost {

QtScreenPresenter::QtScreenPresenter(Engine& engine) : engine_(engine) {}

QtScreenPresenter::~QtScreenPresenter() {
  // Deleting through a QPointer that is already null does nothing, so a widget destroyed earlier,
  // e.g. with its parent window, is not freed twice.
  delete screen_.data();
  delete dialog_.data();
  delete lab_.data();
}

LabPanel* QtScreenPresenter::Lab() {
  if (!lab_) lab_ = new LabPanel(engine_);
  return lab_;
}

void QtScreenPresenter::PlaceSetupScreen(const ScreenPlacement& placement) {
  // QWidget::find maps the native handle to a widget of this process; a zero or unknown handle
  // gives null, which hides the screen.
  QWidget* parent = placement.parent ? QWidget::find(static_cast<WId>(placement.parent)) : nullptr;
  if (!placement.visible || !parent) {
    if (screen_) {
      screen_->hide();
      // Detaching keeps the screen from being destroyed together with a window it no longer
      // belongs to.
      if (!parent) screen_->setParent(nullptr);
    }
    return;
  }
  if (!screen_) screen_ = new SetupScreen(engine_);
  if (screen_->parentWidget() != parent) screen_->setParent(parent);
  screen_->setGeometry(placement.left, placement.top, placement.width, placement.height);
  screen_->show();
}

void QtScreenPresenter::SetPluginHost(PluginHost* plugins) {
  if (plugins == plugins_) return;
  plugins_ = plugins;
  // Deleting through the QPointer nulls it, so ShowHardwareSetup builds a new dialog.
  delete dialog_.data();  // the next opening shows the pages of these plugins
}

void QtScreenPresenter::ShowHardwareSetup(bool modal) {
  if (!dialog_) dialog_ = new HardwareDialog(engine_, plugins_);
  if (modal) {
    // exec blocks until the dialog closes; show returns at once, so Refresh then runs while the
    // dialog is still open.
    dialog_->exec();
  } else {
    dialog_->show();
  }
  Refresh();
}

void QtScreenPresenter::Refresh() {
  if (screen_) screen_->Reload();
  if (lab_) lab_->Reload();
}

RealTimeClock::RealTimeClock(SimApp& app, int intervalMs) : app_(app) {
  timer_.setInterval(intervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

void RealTimeClock::Start() {
  elapsed_.start();
  timer_.start();
}

void RealTimeClock::Stop() { timer_.stop(); }

void RealTimeClock::Tick() {
  // The time since the last tick, or since Start, is measured rather than taken from the interval,
  // because ticks can arrive late.
  const double seconds = static_cast<double>(elapsed_.nsecsElapsed()) * 1e-9;
  elapsed_.restart();
  app_.Advance(seconds);
}

QtHost CreateQtHost(const Options& options) {
  QtHost host;
  host.app = CreateApp(options);
  host.presenter = std::make_shared<QtScreenPresenter>(host.app->GetEngine());
  host.app->SetScreenPresenter(host.presenter);
  host.clock = std::make_unique<RealTimeClock>(*host.app, options.refreshIntervalMs);
  return host;
}

std::function<std::shared_ptr<host::IApp>()> QtHostFactory(QtHost& host, Options options) {
  // host is captured by reference, so the QtHost passed in must outlive the returned function.
  return [&host, options = std::move(options)]() -> std::shared_ptr<host::IApp> {
    host = CreateQtHost(options);
    return host.app;
  };
}

}  // namespace simhost

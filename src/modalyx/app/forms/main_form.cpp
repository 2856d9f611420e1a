/*
 * Builds and runs the main window around the host session. The constructor calls FormCreate, which
 * sets up the error log and the exception handler, reads the settings and binds the host through
 * the controller. Only if binding succeeds does CreateParts build the logic objects and then the
 * widgets, strictly in dependency order, and FormDestroy takes them down again in roughly reverse
 * order. The custom refresh and stop-request events are routed to the workflow. Page changes and
 * closing asked for during a replay are parked in pendingPage_ and closeAfterReplay_ and carried
 * out later by RunDeferredRequests. The window layout is restored at start-up, clamped to the
 * screen, and saved when the window closes.
 */
#include "modalyx/app/forms/main_form.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMetaObject>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <chrono>

#include "crashlog/error_log_link.hpp"
#include "modalyx/app/forms/about_form.hpp"
#include "modalyx/app/forms/general_settings_form.hpp"
#include "modalyx/app/forms/guarded.hpp"
#include "modalyx/app/forms/window_messages.hpp"
#include "modalyx/app/geoview/geometry_view.hpp"
#include "modalyx/app/shell/program_start.hpp"
#include "modalyx/app/shell/window_layout.hpp"
#include "modalyx/modal/analysis_page.hpp"

namespace appforms {

namespace fs = std::filesystem;

namespace {

// The default for services_.clock. It gives seconds since the steady clock's epoch as a double, so
// only differences between two readings mean anything.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// started_ keeps FormCreate's result; the caller checks Started() before showing the window,
// because a failed start leaves most parts unbuilt.
TMainForm::TMainForm(MainFormServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
  setObjectName("MainForm");
  setWindowTitle(appshell::kMainCaption);
  // The clock has to be filled before FormCreate, because CreateParts hands services_.clock to the
  // workflow.
  if (!services_.clock) services_.clock = SteadySeconds;
  started_ = FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

// Converts a size given for 96 dpi to the window's logical dpi, multiplying before the integer
// division. For example, at 144 dpi, 1280 becomes 1280 * 144 / 96 = 1920.
int TMainForm::Scaled(int px) const { return px * logicalDpiY() / 96; }

// The error log comes first, so that failures in every later step can be reported. Its caption
// callback retitles the window.
bool TMainForm::FormCreate() {
  const fs::path& folder = services_.programFolder;
  errorLog_ = std::make_unique<common::ErrorLog>(folder, [this](const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
  });
  crashlog::ConnectErrorLog(*errorLog_);
  // Routes exceptions from the whole application into errorLog_. FormDestroy clears this handler
  // at its very end.
  common::SetApplicationExceptionHandler(
      [this](const std::exception& e) { errorLog_->HandleExc(e); });
  try {
    // settings_ must be read before CreateParts, which copies beepOnTrigger from it and passes it
    // on to the data source and the general settings.
    settings_ = project::ProgramSettings::Read(folder);
    project::EnableFrfInHostSettings(folder);
    recentFiles_ =
        std::make_unique<project::TRecentFiles>(folder / project::ProgramSettings::kFileName);
    BindHost();
    // env.terminate may set terminated_ while the controller is being created. In that case, or
    // when the host is not bound, no parts are built and the window reports that it did not start.
    // An exception is reported and also gives false.
    if (terminated_ || !controller_->Bound()) return false;
    CreateParts();
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.FormCreate");
    return false;
  }
}

// Gathers what the controller needs. The callbacks capture this. workflow_ does not exist yet
// while binding, so onDataLost checks it before use.
void TMainForm::BindHost() {
  session::TController::Environment env;
  env.programFolder = services_.programFolder;
  env.createApp = services_.createHost;
  env.messages = services_.messages;
  env.registry = services_.registry;
  env.terminate = [this] { terminated_ = true; };
  env.onHostError = [this](const std::string& message) { errorLog_->VortaGetError(message); };
  env.onDataLost = [this] {
    Guarded("MainForm.DataLost", [this] {
      if (workflow_) workflow_->DataLost();
    });
  };
  controller_ = std::make_unique<session::TController>(env);
}

// The order of creation matters: each object takes references to those made before it. The project
// comes before the workflow, the setup grid before the setup frame and the measure setup, and the
// workflow and data source before the page machine and the project actions. Moving a line up could
// hand over a null pointer.
void TMainForm::CreateParts() {
  const fs::path& folder = services_.programFolder;
  const auto app = controller_->App();
  appshell::CreateProgramFolders(folder);
  project_ = std::make_unique<project::TFRFProject>(app, calc_, folder);
  project_->SetupFolder = (folder / "setups").string();
  workflow_ = std::make_unique<session::TMeasurementWorkflow>(*controller_, calc_, *project_, *this,
                                                              *services_.messages, services_.clock);
  // Copied once here. Generalsettings1Click copies it again after the settings dialog has been
  // accepted.
  workflow_->settings.beepOnTrigger = settings_.beepOnTrigger;
  setupGrid_ = std::make_unique<appsetup::TFRFGrid>(calc_, app);
  setupFrame_ = std::make_unique<appsetup::TFRFSetupFrame>(calc_, *project_, *setupGrid_, *this,
                                                           *services_.messages);
  measureSetup_ = std::make_unique<appsetup::MeasureSetup>(app, calc_, *project_, *setupGrid_,
                                                           *this, *services_.messages);
  // A second grid in live mode for the measurement page. A change to its displays re-reads the
  // live FRF channels.
  liveGrid_ = std::make_unique<appsetup::TFRFGrid>(calc_, app, appsetup::GridMode::kLive);
  displays_ = std::make_unique<appdisplays::MeasureDisplays>(calc_, *project_, *this);
  liveGrid_->OnDisplayChanged = [this] { displays_->LiveFRFChangeChannels(); };
  // The display settings travel inside the project file through the project's read and write
  // hooks.
  project_->OnWriteExtra = [this](common::Stream& s) { displays_->WriteDisplaySettings(s); };
  project_->OnReadExtra = [this](common::Stream& s) { displays_->ReadDisplaySettings(s); };
  pages_ = std::make_unique<appshell::PageMachine>(*controller_, calc_, *project_, *workflow_,
                                                   *this, *this);
  dataSource_ = std::make_unique<appshell::DataSource>(
      *controller_, calc_, *project_, workflow_->settings, settings_, folder, *this,
      *services_.fileDialogs, *services_.messages);
  resultsGuard_ = std::make_unique<appshell::ResultsGuard>(*project_);
  projectActions_ = std::make_unique<appshell::ProjectActions>(
      *controller_, *project_, *pages_, *dataSource_, *this, *recentFiles_, *resultsGuard_,
      *services_.fileDialogs, *services_.messages, *this, *this);
  generalSettings_ =
      std::make_unique<appshell::GeneralSettings>(settings_, folder, *services_.fileDialogs);
  helpActions_ =
      std::make_unique<appshell::HelpActions>(folder, *services_.help, *services_.messages);

  // The geometry view must exist before the geometry menus, which also need the import and export
  // menus that BuildMenus makes.
  CreateGeometryView();
  BuildMenus();
  BuildGeometryMenus();
  BuildPageToolBar();
  BuildMeasureToolBar();
  stack_ = new QStackedWidget(this);
  stack_->setObjectName("Pages");
  stack_->addWidget(BuildEmptyPage());
  stack_->addWidget(BuildChannelSetupPage());
  stack_->addWidget(BuildPointsSetupPage());
  stack_->addWidget(BuildMeasurePage());
  stack_->addWidget(BuildAnalysePage());
  // This runs after BuildAnalysePage because it dereferences analysisPage_.
  ConnectAnalysisPage();
  // A typed point label moves the channel's arrow on the geometry.
  setupGrid_->OnTextChanged = [this] { geometryView_->ShowChannelArrows(calc_); };
  setCentralWidget(stack_);
  ConnectDataSource();
  ConnectMeasureToolBar();

  // versionLabel_ is one of the widgets set by the builders above, so this has to come after them.
  versionLabel_->setText(QString::fromStdString("Quillon version: " + controller_->VersionText()));
  dataSource_->Initiate();
  projectActions_->ShowRecentFiles();
  // The first two input channels are used from the start.
  const auto inputs = app->Data()->InputChannels();
  // std::min caps the loop at the channel count: with one input channel only that one is marked
  // used, and with none the loop does not run.
  for (std::int32_t i = 0; i < std::min<std::int32_t>(2, inputs->Count()); ++i) {
    inputs->Item(i)->SetUsed(true);
  }
  // Start-up ends on the empty page. The layout is restored last, once the splitters it sizes
  // exist.
  pages_->ChangeMainMenu(appshell::kEmptyPage);
  RestoreLayout();
}

// Called from the destructor, so it must not throw. Exceptions are reported, and a failing report
// is swallowed by the inner try. Each unique_ptr reset is harmless on a part that was never built.
void TMainForm::FormDestroy() {
  try {
    if (pages_) pages_->ChangeMainMenu(appshell::kEmptyPage);
    // The pages' widgets show the logic below; they go first.
    delete stack_;
    stack_ = nullptr;
    // The geometry view lets go of the project's callbacks, so it goes before the project.
    geometryView_.reset();
    projectActions_.reset();
    dataSource_.reset();
    pages_.reset();
    measureSetup_.reset();
    setupFrame_.reset();
    liveGrid_.reset();
    setupGrid_.reset();
    displays_.reset();
    workflow_.reset();
    project_.reset();
    controller_.reset();
    // calc_ is a plain member that many parts hold by reference, so it is cleared only after all
    // of them are gone.
    calc_.Clear();
  } catch (const std::exception& e) {
    try {
      common::HandleException(e, "MainForm.FormDestroy");
    } catch (...) {
    }
  }
  // Runs even after a caught failure, so the handler never outlives errorLog_.
  common::ClearApplicationExceptionHandler();
}

// The two custom event types are handled and consumed by returning true. Every other event goes to
// QMainWindow.
bool TMainForm::event(QEvent* event) {
  if (event->type() == kRefreshEvent) {
    Guarded("MainForm.RefreshDisplay", [this] {
      if (workflow_) workflow_->RefreshDisplay();
    });
    return true;
  }
  if (event->type() == kStopRequestEvent) {
    // The cast is valid because the type was checked first. The request's wparam and generation go
    // to the workflow unchanged.
    const auto* request = static_cast<StopRequestEvent*>(event);
    Guarded("MainForm.WMStopQuillon", [&] {
      if (workflow_) workflow_->HandleStopRequest(request->wparam, request->generation);
    });
    return true;
  }
  return QMainWindow::event(event);
}

// During a replay, only the latest request is kept: a second page change overwrites pendingPage_.
void TMainForm::ChangePage(int page) {
  // The replay of stored data lets the message loop run; a page change asked for meanwhile
  // ends the replay and happens once the replay has returned.
  if (workflow_->Replaying()) {
    workflow_->Stop();
    pendingPage_ = page;
    return;
  }
  pages_->ChangeMainMenu(page);
  RunDeferredRequests();
}

// Does nothing while a replay runs. The loop, rather than a single if, also handles a page change
// that sets pendingPage_ again. The close is queued, so it happens after the current call stack
// unwinds and passes through closeEvent once more.
void TMainForm::RunDeferredRequests() {
  if (workflow_->Replaying()) return;
  // The menu bar stays disabled while the data source is storing.
  menuBar()->setEnabled(!dataSource_->Storing());
  while (pendingPage_) {
    const int page = *pendingPage_;
    pendingPage_.reset();
    pages_->ChangeMainMenu(page);
  }
  if (closeAfterReplay_) {
    closeAfterReplay_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

// During a replay, the close is refused for now and repeated by RunDeferredRequests. Otherwise the
// results guard may veto it, and the layout is saved only when the close goes ahead.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (workflow_ && workflow_->Replaying()) {
    workflow_->Stop();
    closeAfterReplay_ = true;
    event->ignore();
    return;
  }
  bool close = true;
  Guarded("MainForm.FormCloseQuery", [&] {
    if (resultsGuard_ && !resultsGuard_->ConfirmDrop(*services_.messages)) close = false;
  });
  if (!close) {
    event->ignore();
    return;
  }
  Guarded("MainForm.FormClose", [this] { SaveLayout(); });
  event->accept();
}

// Once the window is shown, the host window docked in the setup panel is fitted to it.
void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  Guarded("MainForm.FormShow", [this] { SetupPanelResize(); });
}

// None of the handlers consumes its event; every event still reaches QMainWindow. The first paint
// of the empty page is reported once, and queued so that the callback runs after the paint has
// finished.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dataPanel_ && event->type() == QEvent::Resize) {
    Guarded("MainForm.DataPanelResize", [this] { DataPanelResize(); });
  } else if (watched == setupPanel_ && event->type() == QEvent::Resize) {
    Guarded("MainForm.SetupPanelResize", [this] { SetupPanelResize(); });
  } else if (watched == emptyPage_ && event->type() == QEvent::Paint && OnFirstPaint &&
             !firstPaintReported_) {
    firstPaintReported_ = true;
    QMetaObject::invokeMethod(
        this, [this] { OnFirstPaint(); }, Qt::QueuedConnection);
  } else if (watched == triggerInfoPanel_ &&
             (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)) {
    Guarded("MainForm.TriggerInfoPanelMouseMove", [this] { UpdateDataLostHint(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

// Acts only when the host's window is parented in the setup panel. It then pins that window to the
// panel's origin and gives it the panel's full size.
void TMainForm::SetupPanelResize() {
  const auto app = session::HostApp();
  if (!app || !setupPanel_) return;
  if (app->ParentWindow() != SetupPanelWindow()) return;
  app->SetTop(0);
  app->SetLeft(0);
  app->SetHeight(setupPanel_->height());
  app->SetWidth(setupPanel_->width());
}

void TMainForm::Generalsettings1Click() {
  Guarded("MainForm.Generalsettings1Click", [this] {
    pages_->ChangeMainMenu(appshell::kEmptyPage);
    TGeneralSetupForm dialog(*generalSettings_, this);
    if (generalSettings_->Run(dialog)) {
      workflow_->settings.beepOnTrigger = settings_.beepOnTrigger;
    }
  });
}

void TMainForm::Hardwaresetup1Click() {
  Guarded("MainForm.Hardwaresetup1Click", [this] {
    pages_->ChangeMainMenu(appshell::kEmptyPage);
    if (const auto& app = controller_->App()) app->ShowHardwareSetup(true);
  });
}

void TMainForm::AboutFormExecute() {
  Guarded("MainForm.AboutFormExecute", [this] {
    TAboutForm about(this);
    about.exec();
  });
}

// The names are the keys in the layout file. A pointer is null for a splitter whose page was not
// built, and both callers skip those.
std::array<std::pair<const char*, QSplitter*>, 3> TMainForm::Splitters() const {
  return {{{"Points", pointsSplitter_}, {"Measure", measureSplitter_}, {"Graphs", graphSplitter_}}};
}

// The default frame is 1280x860 scaled, capped to the work area and centred. On a 1920x1040 area
// at 96 dpi, that is 1280x860 at (320, 90). A stored rectangle at left 3000 on that screen does
// not overlap the area, which is smaller than 120x60, so it is moved to the centre.
void TMainForm::RestoreLayout() {
  const auto layout =
      appshell::WindowLayout::Read(services_.programFolder / project::ProgramSettings::kFileName);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // 1280x900 stands in for the work area when there is no primary screen.
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 900);
  QRect frame(0, 0, std::min(available.width(), Scaled(1280)),
              std::min(available.height(), Scaled(860)));
  frame.moveCenter(available.center());
  if (layout.normal) {
    // The stored size, as far as the screen holds it; a window left mostly off the screen
    // comes back into view.
    QRect stored(layout.normal->left, layout.normal->top,
                 std::min(layout.normal->width, available.width()),
                 std::min(layout.normal->height, available.height()));
    const QRect visible = stored.intersected(available);
    if (visible.width() < Scaled(120) || visible.height() < Scaled(60)) {
      stored.moveCenter(available.center());
    }
    frame = stored;
  }
  setGeometry(frame);
  // The normal geometry is set before the window is maximized, so leaving the maximized state
  // returns to that frame.
  if (layout.maximized) setWindowState(windowState() | Qt::WindowMaximized);
  for (const auto& [name, splitter] : Splitters()) {
    const auto found = layout.splitters.find(name);
    if (found == layout.splitters.end() || !splitter) continue;
    // Stored sizes are applied only when their count matches the splitter's panes; otherwise the
    // splitter keeps its own sizes.
    if (static_cast<int>(found->second.size()) != splitter->count()) continue;
    splitter->setSizes(QList<int>(found->second.begin(), found->second.end()));
  }
}

// normalGeometry keeps the un-maximized size even for a maximized window. A splitter whose sizes
// are all zero is left out of the saved layout.
void TMainForm::SaveLayout() {
  appshell::WindowLayout layout;
  const QRect normal = normalGeometry();
  layout.normal =
      appshell::WindowRect{normal.left(), normal.top(), normal.width(), normal.height()};
  layout.maximized = isMaximized();
  for (const auto& [name, splitter] : Splitters()) {
    if (!splitter) continue;
    const QList<int> sizes = splitter->sizes();
    if (std::all_of(sizes.begin(), sizes.end(), [](int s) { return s == 0; })) continue;
    layout.splitters[name] = std::vector<int>(sizes.begin(), sizes.end());
  }
  layout.Write(services_.programFolder / project::ProgramSettings::kFileName);
}

}  // namespace appforms

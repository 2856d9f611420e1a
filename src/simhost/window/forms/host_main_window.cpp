/*
 * Builds the host's main window and keeps it in step with the session. The constructor makes the
 * named actions first, then the central tabs, the docks, the menus and the status bar. BuildMenus
 * looks actions up by name and reads displays_ and the dock widgets, so it must run after the
 * other three. A QTimer measures the wall time between its ticks and hands it to
 * HostCommands::Tick, after which every panel refreshes. HostCommands answers through the
 * HostWindowView methods (status, enabled commands, title, setup change). Plugin setup pages are
 * embedded, through PageTabs, into native holder widgets that follow the visible setup tab.
 */
#include "simhost/window/forms/host_main_window.hpp"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "plugins/runtime/suite_runtime.hpp"

namespace simhost::window {

namespace {

// "Description|*.ext" → "Description (*.ext)".
QString QtFilter(const std::string& filter) {
  // Pairs of parts become one Qt filter each, e.g. "Text|*.txt|All|*" gives "Text (*.txt);;All
  // (*)"; an unpaired last part is dropped, and an empty string yields an empty filter.
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1] + ")";
  return filters.join(";;");
}

}  // namespace

std::optional<std::string> QtFileChooser::OpenFile(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& folder) {
  const QString file = QFileDialog::getOpenFileName(parent_, QString::fromStdString(title),
                                                    QString::fromStdString(folder),
                                                    QtFilter(filter));
  // A cancelled dialog returns an empty name, which is reported as no choice.
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

std::optional<std::string> QtFileChooser::SaveFile(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& folder,
                                                   const std::string& suffix) {
  QFileDialog dialog(parent_, QString::fromStdString(title), QString::fromStdString(folder),
                     QtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // QFileDialog adds this suffix when the typed name has none.
  dialog.setDefaultSuffix(QString::fromStdString(suffix));
  // exec() blocks until the dialog closes; a cancel or an empty selection both give no choice.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

HostMainWindow::HostMainWindow(HostSession& session, FileChooser& files, QWidget* parent)
    : QMainWindow(parent),
      session_(session),
      files_(files),
      commands_(session, files, *this),
      pageTabs_(session.Plugins()) {
  setObjectName("HostMainWindow");
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  BuildActions();
  BuildCentral();
  BuildDocks();
  BuildMenus();
  BuildStatusBar();
  // The timer drives real-time running; the interval comes from the application's refresh setting.
  clock_.setInterval(session_.App().RefreshInterval());
  connect(&clock_, &QTimer::timeout, this, [this] {
    // Nanoseconds since the previous tick (or since RunClock started wall_), in seconds: a 50 ms
    // gap gives 0.05.
    const double seconds = static_cast<double>(wall_.nsecsElapsed()) * 1e-9;
    // Restarting here makes each tick measure only its own interval, so gaps are never counted
    // twice.
    wall_.restart();
    Step(seconds);
  });
  resize(1280, 800);
  // Pushes the first status line and command states into the widgets that now exist.
  commands_.Update();
  RefreshPanels();
}

HostMainWindow::~HostMainWindow() {
  // Stopped first so no tick reaches panels that are being torn down.
  clock_.stop();
  // Plugin pages live in this window's tabs: they go before the tabs do.
  pageTabs_.Visible(-1, 0, 0, 0);
  // The QPointers are null once a dialog closed itself (WA_DeleteOnClose), and deleting null does
  // nothing.
  delete hardware_.data();
  delete plugins_.data();
  // The displays hide their options panels in the dock before the docks go.
  delete displays_;
}

QAction* HostMainWindow::MakeAction(const QString& name, const QString& text,
                                    const QKeySequence& key, void (HostCommands::*command)()) {
  // The window owns the action; actions_ keeps it for lookup by object name.
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  if (!key.isEmpty()) action->setShortcut(key);
  // Calls the given HostCommands member on commands_; with a null command the caller connects the
  // action itself.
  if (command) connect(action, &QAction::triggered, this, [this, command] { (commands_.*command)(); });
  actions_.push_back(action);
  return action;
}

// Linear search by object name; an unknown name gives nullptr, and callers here dereference the
// result, so names must match those made in BuildActions or BuildMenus.
QAction* HostMainWindow::Action(const QString& name) const {
  for (QAction* action : actions_) {
    if (action->objectName() == name) return action;
  }
  return nullptr;
}

void HostMainWindow::BuildActions() {
  QStyle* s = style();
  MakeAction("NewSetup", tr("&New setup"), QKeySequence::New, &HostCommands::NewSetup);
  MakeAction("OpenSetup", tr("&Open setup\u2026"), QKeySequence::Open, &HostCommands::OpenSetup)
      ->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  MakeAction("SaveSetup", tr("&Save setup"), QKeySequence::Save, &HostCommands::SaveSetup)
      ->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  MakeAction("SaveSetupAs", tr("Save setup &as\u2026"), QKeySequence("Ctrl+Shift+S"),
             &HostCommands::SaveSetupAs);
  MakeAction("OpenDataFile", tr("Open &data file\u2026"), QKeySequence("Ctrl+D"),
             &HostCommands::OpenDataFile);
  MakeAction("CloseDataFile", tr("&Close data file"), QKeySequence(), &HostCommands::CloseDataFile);
  MakeAction("SetupScreen", tr("Setup &screen"), QKeySequence("F4"), &HostCommands::ShowSetupScreen)
      ->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
  MakeAction("Start", tr("S&tart"), QKeySequence("F5"), &HostCommands::Start)
      ->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
  MakeAction("Stop", tr("St&op"), QKeySequence("Shift+F5"), &HostCommands::Stop)
      ->setIcon(s->standardIcon(QStyle::SP_MediaStop));
  MakeAction("Store", tr("Store to &file\u2026"), QKeySequence("Ctrl+R"), &HostCommands::StoreToFile)
      ->setIcon(s->standardIcon(QStyle::SP_DriveHDIcon));
  // Actions with no HostCommands member are wired to window methods instead.
  connect(MakeAction("HardwareSetup", tr("&Hardware setup\u2026"), QKeySequence("Ctrl+H"), nullptr),
          &QAction::triggered, this, [this] { HardwareSetup(); });
  Action("HardwareSetup")->setIcon(s->standardIcon(QStyle::SP_ComputerIcon));
  connect(MakeAction("Plugins", tr("&Plugins\u2026"), QKeySequence("Ctrl+P"), nullptr),
          &QAction::triggered, this, [this] { ShowPlugins(); });
  // Exit goes through close(), so closeEvent and EndSession run as for any other close.
  connect(MakeAction("Exit", tr("E&xit"), QKeySequence::Quit, nullptr), &QAction::triggered, this,
          &QWidget::close);
  // The setup screen and a measuring run show the page that belongs to them.
  connect(Action("SetupScreen"), &QAction::triggered, this,
          [this] { mainTabs_->setCurrentIndex(0); });
  // Qt calls slots in connection order, so this runs after HostCommands::Start and sees whether
  // the run really started; it switches to the Displays page only when at least one display
  // exists.
  connect(Action("Start"), &QAction::triggered, this, [this] {
    if (session_.Running() && session_.Displays().Count() > 0) mainTabs_->setCurrentIndex(1);
  });
}

void HostMainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  for (const char* name : {"NewSetup", "OpenSetup", "SaveSetup", "SaveSetupAs"}) {
    file->addAction(Action(name));
  }
  file->addSeparator();
  file->addAction(Action("OpenDataFile"));
  file->addAction(Action("CloseDataFile"));
  file->addSeparator();
  file->addAction(Action("Exit"));

  QMenu* acquisition = menuBar()->addMenu(tr("&Acquisition"));
  for (const char* name : {"SetupScreen", "Start", "Stop", "Store"}) {
    acquisition->addAction(Action(name));
  }

  QMenu* settings = menuBar()->addMenu(tr("&Settings"));
  settings->addAction(Action("HardwareSetup"));
  settings->addAction(Action("Plugins"));

  QMenu* displays = menuBar()->addMenu(tr("&Displays"));
  addDisplayMenu_ = displays->addMenu(tr("&Add display"));
  // One entry per registered control caption; the entry's index i is what AddDisplay receives.
  const std::vector<std::string> captions = displays_->Logic().ControlCaptions();
  for (std::size_t i = 0; i < captions.size(); ++i) {
    QAction* add = addDisplayMenu_->addAction(QString::fromStdString(captions[i]));
    connect(add, &QAction::triggered, this, [this, i] {
      // A refused display changes nothing: no page switch, no dock shown.
      if (!displays_->AddDisplay(i)) return;
      // The new display's channels and options are what the user sets next.
      mainTabs_->setCurrentIndex(1);
      // Found by the object name given in BuildDocks.
      if (auto* dock = findChild<QDockWidget*>("DisplayDock")) {
        dock->show();
        dock->raise();
      }
    });
  }
  // With no captions the submenu would be empty, so a disabled placeholder is shown.
  if (captions.empty()) {
    addDisplayMenu_->addAction(tr("(no visual control registered)"))->setEnabled(false);
  }
  QAction* remove = displays->addAction(tr("&Remove display"));
  remove->setObjectName("RemoveDisplay");
  // Kept in actions_ so Action("RemoveDisplay") finds it.
  actions_.push_back(remove);
  connect(remove, &QAction::triggered, this, [this] { displays_->RemoveActive(); });
  displays->addSeparator();
  // DisplayArea is used as a QMdiArea here, so tiling and cascading act on its subwindows.
  displays->addAction(tr("&Tile"), displays_, &QMdiArea::tileSubWindows);
  displays->addAction(tr("&Cascade"), displays_, &QMdiArea::cascadeSubWindows);

  viewMenu_ = menuBar()->addMenu(tr("&View"));
  // One show/hide toggle per dock, so the docks must already exist.
  for (QDockWidget* dock : findChildren<QDockWidget*>()) viewMenu_->addAction(dock->toggleViewAction());

  QToolBar* tools = addToolBar(tr("Acquisition"));
  tools->setObjectName("AcquisitionToolBar");
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->setMovable(false);
  for (const char* name : {"SetupScreen", "Start", "Stop", "Store"}) tools->addAction(Action(name));
  tools->addSeparator();
  tools->addAction(Action("OpenSetup"));
  tools->addAction(Action("SaveSetup"));
  tools->addSeparator();
  tools->addAction(Action("HardwareSetup"));
}

// Main tab 0 is Setup and tab 1 is Displays; FollowPages and the Start and add-display handlers
// rely on these indices.
void HostMainWindow::BuildCentral() {
  mainTabs_ = new QTabWidget;
  mainTabs_->setObjectName("MainTabs");
  mainTabs_->setDocumentMode(true);
  setupTabs_ = new QTabWidget;
  setupTabs_->setObjectName("SetupTabs");
  channelTable_ = new SetupScreen(session_.App().GetEngine());
  const std::vector<std::string> captions = pageTabs_.Captions();
  // Caption 0 is the channel table's, so Captions() must be non-empty; caption i ≥ 1 gets holder
  // pageHolders_[i-1].
  setupTabs_->addTab(channelTable_, QString::fromStdString(captions[0]));
  for (std::size_t i = 1; i < captions.size(); ++i) {
    auto* holder = new QWidget;
    holder->setObjectName(QString("PluginPage%1").arg(i));
    // The window watches each holder's resize, show and hide in eventFilter.
    holder->installEventFilter(this);
    setupTabs_->addTab(holder, QString::fromStdString(captions[i]));
    pageHolders_.push_back(holder);
  }
  // Created here because DisplayArea needs it; BuildDocks later puts it in the "DisplayDock".
  displayOptions_ = new DisplayOptionsPanel;
  displays_ = new DisplayArea(session_, *displayOptions_);
  mainTabs_->addTab(setupTabs_, tr("Setup"));
  mainTabs_->addTab(displays_, tr("Displays"));
  setCentralWidget(mainTabs_);
  // A change on either tab widget re-decides which plugin page is shown.
  connect(setupTabs_, &QTabWidget::currentChanged, this, [this](int) { FollowPages(); });
  connect(mainTabs_, &QTabWidget::currentChanged, this, [this](int) { FollowPages(); });
}

void HostMainWindow::BuildDocks() {
  auto dock = [this](const QString& name, const QString& title, QWidget* content,
                     Qt::DockWidgetArea area) {
    auto* d = new QDockWidget(title, this);
    d->setObjectName(name);
    d->setWidget(content);
    addDockWidget(area, d);
    return d;
  };
  watch_ = new ChannelWatchPanel(session_.App().GetEngine());
  QDockWidget* watch = dock("ChannelWatchDock", tr("Channel watch"), watch_, Qt::RightDockWidgetArea);
  QDockWidget* options =
      dock("DisplayDock", tr("Display"), displayOptions_, Qt::RightDockWidgetArea);
  rotor_ = new RotorPanel(session_.App().GetEngine());
  QDockWidget* rotor = dock("RotorDock", tr("Rotor"), rotor_, Qt::RightDockWidgetArea);
  moduleBus_ = new ModuleBusPanel(session_.App().Bus());
  QDockWidget* bus = dock("ModuleBusDock", tr("Module bus"), moduleBus_, Qt::RightDockWidgetArea);
  // The four right-side docks share one tabbed area, with the channel watch in front.
  tabifyDockWidget(watch, options);
  tabifyDockWidget(options, rotor);
  tabifyDockWidget(rotor, bus);
  watch->raise();
  log_ = new LogPanel(session_.Log());
  QDockWidget* log = dock("LogDock", tr("Log"), log_, Qt::BottomDockWidgetArea);
  // About 80 characters wide and 9 text lines high in the current font.
  resizeDocks({watch}, {fontMetrics().horizontalAdvance('x') * 80}, Qt::Horizontal);
  resizeDocks({log}, {fontMetrics().height() * 9}, Qt::Vertical);
}

void HostMainWindow::BuildStatusBar() {
  auto field = [this](const QString& name, const QString& tip) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setToolTip(tip);
    label->setContentsMargins(6, 0, 6, 0);
    // Permanent widgets appear left to right in the order added.
    statusBar()->addPermanentWidget(label);
    return label;
  };
  stateLabel_ = field("StatusState", tr("Acquisition state"));
  elapsedLabel_ = field("StatusElapsed", tr("Time of the present run"));
  rateLabel_ = field("StatusRate", tr("Sample rate"));
  clockLabel_ = field("StatusClock", tr("What drives the acquisition clock"));
}

void HostMainWindow::RunClock(bool run) {
  if (run) {
    // wall_ starts before the timer so the first tick measures from here.
    wall_.start();
    clock_.start();
  } else {
    clock_.stop();
  }
}

// Tests call this directly with a chosen step instead of running the timer.
void HostMainWindow::Step(double seconds) {
  commands_.Tick(seconds);
  RefreshPanels();
}

void HostMainWindow::RefreshPanels() {
  watch_->Refresh();
  displays_->Refresh();
  rotor_->Refresh();
  moduleBus_->Refresh();
  log_->Refresh();
  commands_.Update();
}

QString HostMainWindow::StatusText() const {
  // The four status fields joined with " | ".
  return stateLabel_->text() + " | " + elapsedLabel_->text() + " | " + rateLabel_->text() +
         " | " + clockLabel_->text();
}

void HostMainWindow::ShowStatus(const StatusLine& status) {
  const auto set = [](QLabel* label, const std::string& text) {
    const QString q = QString::fromStdString(text);
    // Text is set only when it changed, so a tick with the same status does not relayout the bar.
    if (label->text() != q) label->setText(q);
  };
  set(stateLabel_, status.state);
  set(elapsedLabel_, status.elapsed);
  set(rateLabel_, status.rate);
  set(clockLabel_, status.clock);
}

void HostMainWindow::EnableCommands(const CommandStates& s) {
  Action("SetupScreen")->setEnabled(s.setupScreen);
  Action("Start")->setEnabled(s.start);
  Action("Stop")->setEnabled(s.stop);
  Action("Store")->setEnabled(s.store);
  Action("OpenDataFile")->setEnabled(s.openData);
  Action("CloseDataFile")->setEnabled(s.closeData);
  // The four setup actions share one enable flag.
  for (const char* name : {"NewSetup", "OpenSetup", "SaveSetup", "SaveSetupAs"}) {
    Action(name)->setEnabled(s.setups);
  }
}

void HostMainWindow::ShowTitle(const std::string& title) {
  const QString q = QString::fromStdString(title);
  // Only a changed title is set.
  if (windowTitle() != q) setWindowTitle(q);
}

void HostMainWindow::SetupChanged() {
  // Both panels read the setup afresh; FollowPages then re-checks the plugin page, as the setup
  // may have changed what it shows.
  channelTable_->Reload();
  rotor_->Reload();
  FollowPages();
  RefreshPanels();
}

void HostMainWindow::FollowPages() {
  // A plugin page is shown only while the Setup page is current and the window is on screen.
  const bool setupShown = mainTabs_->currentIndex() == 0 && isVisible();
  const int tab = setupShown ? setupTabs_->currentIndex() : -1;
  // Setup tab 0 is the channel table, so only tabs ≥ 1 are plugin pages: tab 2 uses
  // pageHolders_[1] and passes 2 to Visible.
  if (tab >= 1) {
    QWidget* holder = pageHolders_.at(static_cast<std::size_t>(tab - 1));
    // The plugin finds its parent by the window handle, so the holder needs a native one.
    pageTabs_.Visible(tab, static_cast<host::WindowHandle>(holder->winId()), holder->width(),
                      holder->height());
  } else {
    // Any other case (channel table, Displays page, hidden window) hides the shown page.
    pageTabs_.Visible(-1, 0, 0, 0);
  }
}

bool HostMainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only a resize of the shown plugin's holder forwards its new size.
  if (event->type() == QEvent::Resize && pageTabs_.ShownPlugin() >= 0 &&
      watched == pageHolders_.at(static_cast<std::size_t>(pageTabs_.ShownPlugin()))) {
    auto* holder = static_cast<QWidget*>(watched);
    pageTabs_.Resized(holder->width(), holder->height());
  }
  if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
    if (watched->isWidgetType() && std::find(pageHolders_.begin(), pageHolders_.end(),
                                             static_cast<QWidget*>(watched)) != pageHolders_.end()) {
      // Queued so FollowPages runs after this show or hide has finished and isVisible() reports
      // the new state.
      QMetaObject::invokeMethod(this, [this] { FollowPages(); }, Qt::QueuedConnection);
    }
  }
  // Events are passed on and never swallowed.
  return QMainWindow::eventFilter(watched, event);
}

void HostMainWindow::HardwareSetup() {
  // One hardware dialog at a time: a second request brings the open one to the front.
  if (hardware_) {
    hardware_->raise();
    return;
  }
  hardware_ = new HardwareDialog(session_.App().GetEngine(), &session_.Plugins(), this);
  hardware_->setAttribute(Qt::WA_DeleteOnClose);
  // An accepted dialog means the setup changed; either result may change which commands are
  // enabled.
  connect(hardware_, &QDialog::finished, this, [this](int result) {
    if (result == QDialog::Accepted) SetupChanged();
    commands_.Update();
  });
  // open() shows it window-modal and returns at once.
  hardware_->open();
}

void HostMainWindow::ShowPlugins() {
  if (plugins_) {
    plugins_->raise();
    return;
  }
  plugins_ = new PluginsDialog(session_, files_, this);
  plugins_->setAttribute(Qt::WA_DeleteOnClose);
  // The log panel refreshes when the dialog finishes, whatever its result.
  connect(plugins_, &QDialog::finished, this, [this](int) { log_->Refresh(); });
  plugins_->open();
}

void HostMainWindow::EndSession() {
  // The guard makes a second close run the shutdown only once.
  if (ended_) return;
  ended_ = true;
  clock_.stop();
  // The hardware dialog is rejected, not accepted, so its finished handler triggers no
  // SetupChanged.
  if (hardware_) hardware_->reject();
  pageTabs_.Visible(-1, 0, 0, 0);
  // The session exits last, after the clock is stopped and no plugin page is shown.
  session_.Exit();
}

void HostMainWindow::closeEvent(QCloseEvent* event) {
  EndSession();
  QMainWindow::closeEvent(event);
  // The close is always accepted; ending the session cannot be cancelled.
  event->accept();
}

}  // namespace simhost::window

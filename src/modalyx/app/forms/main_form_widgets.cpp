// The widgets of the main window: menus, tool bars and the five pages.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/curve_colors.hpp"
#include "modalyx/app/analysis/analysis_page.hpp"
#include "modalyx/app/forms/guarded.hpp"
#include "modalyx/app/forms/logo.hpp"
#include "modalyx/app/forms/main_form.hpp"
#include "modalyx/app/setup/frf_grid_widget.hpp"
#include "modalyx/app/setup/options_panel.hpp"
#include "modalyx/app/setup/points_setup_tool_bar.hpp"
#include "modalyx/app/setup/setup_lists.hpp"
#include "modalyx/graphs/graph_widget.hpp"

namespace appforms {

namespace {

// The logo and the host's version, kept in the middle of the black empty page.
class LogoPanel : public QWidget {
 public:
  explicit LogoPanel(QWidget* parent) : QWidget(parent) {}

 protected:
  // The picture takes the top 3/5 of the height and the title the remaining 2/5. For the
  // 230-pixel-high logo, that is 138 pixels of picture and 92 of text.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int pictureHeight = height() * 3 / 5;
    PaintModeShapePicture(painter, QRectF(0, 0, width(), pictureHeight), QColor(0x6f, 0xb7, 0xff));
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 2.6);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, pictureHeight, width(), height() - pictureHeight),
                     Qt::AlignHCenter | Qt::AlignTop, "Modalyx");
  }
};

// The button is checkable so the exclusive page group can show the current page as pressed.
// autoRaise draws it flat until hovered.
QToolButton* PageToolButton(const QString& caption, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(caption);
  button->setCheckable(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setAutoRaise(true);
  return button;
}

// autoFillBackground is what makes the Window colour set by SetPanelColour visible. Word wrap lets
// long notices such as the data-lost hint fit the narrow live panel.
QLabel* InfoPanel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAutoFillBackground(true);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

void TMainForm::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("FileMenu");
  // A shortcut is set only when one is given. Each connection uses this as its context, so it ends
  // when the window is destroyed. The action is returned so callers can keep it.
  const auto add = [this](QMenu* menu, const char* caption, const char* name,
                          const QKeySequence& shortcut, auto handler) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  add(file, "New project", "Newproject1", QKeySequence::New,
      [this] { projectActions_->NewProject(); });
  add(file, "Open project...", "Openproject1", QKeySequence::Open,
      [this] { projectActions_->OpenProject(); });
  add(file, "Save project...", "Saveproject1", QKeySequence::Save,
      [this] { projectActions_->SaveProject(); });
  // Save as gets an explicit Shift+Ctrl+S.
  add(file, "Save project as...", "Saveprojectas1", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S),
      [this] { projectActions_->SaveProjectAs(); });
  file->addSeparator();
  importMenu_ = file->addMenu("&Import");
  importMenu_->setObjectName("ImportMenu");
  importSetupAction_ = add(importMenu_, "Measurement setup", "ImportSetup", QKeySequence(),
                           [this] { projectActions_->ImportMeasurementSetup(); });
  exportMenu_ = file->addMenu("&Export");
  exportMenu_->setObjectName("ExportMenu");
  exportSetupAction_ = add(exportMenu_, "Measurement setup", "ExportSetup", QKeySequence(),
                           [this] { projectActions_->ExportMeasurementSetup(); });
  // The setup import and export actions start disabled until SetMeasurementSetupActionsEnabled
  // turns them on.
  SetMeasurementSetupActionsEnabled(false);
  file->addSeparator();
  // kMaxCount placeholder actions are created, captioned "&1 ", "&2 " and so on until
  // SetRecentCaptions fills them. name is captured by value, so the third action always passes
  // "Recent3Menu".
  for (int k = 1; k <= project::TRecentFiles::kMaxCount; ++k) {
    const std::string name = "Recent" + std::to_string(k) + "Menu";
    QAction* action = file->addAction(QString("&%1 ").arg(k));
    action->setObjectName(QString::fromStdString(name));
    connect(action, &QAction::triggered, this,
            [this, name] { projectActions_->LoadRecentFile(name); });
    recentActions_.push_back(action);
  }
  file->addSeparator();
  // close() goes through the window's normal close handling rather than ending the application
  // directly.
  add(file, "Exit", "Exit1", QKeySequence::Quit, [this] { close(); });

  QMenu* system = menuBar()->addMenu("&System");
  system->setObjectName("SystemMenu");
  add(system, "Hardware setup", "Hardwaresetup1", QKeySequence(),
      [this] { Hardwaresetup1Click(); });
  add(system, "General settings", "Generalsettings1", QKeySequence(),
      [this] { Generalsettings1Click(); });

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("HelpMenu");
  add(help, "User guide", "UserGuide", QKeySequence::HelpContents,
      [this] { Guarded("MainForm.UserGuideExecute", [this] { helpActions_->UserGuide(); }); });
  add(help, "Tutorials", "Tutorials", QKeySequence(),
      [this] { Guarded("MainForm.TutorialsExecute", [this] { helpActions_->Tutorials(); }); });
  help->addSeparator();
  add(help, "About", "AboutForm", QKeySequence(), [this] { AboutFormExecute(); });
}

void TMainForm::BuildPageToolBar() {
  pageToolBar_ = addToolBar("Pages");
  pageToolBar_->setObjectName("MAToolBar");
  pageToolBar_->setMovable(false);
  pageToolBar_->setFloatable(false);
  pageButtons_ = new QButtonGroup(this);
  pageButtons_->setExclusive(true);
  // Each button's id in the group is its page constant. idClicked therefore delivers the page
  // directly, and PageButton and PressPageButton can look buttons up by page. The empty page has
  // no row here, so it has no button.
  const struct {
    const char* caption;
    const char* name;
    int page;
  } buttons[] = {{"Ch. setup", "SetupButton", appshell::kChannelSetupPage},
                 {"FRF setup", "FRFSetupToolButton", appshell::kPointsSetupPage},
                 {" &Measure ", "MeasureButton", appshell::kMeasurePage},
                 {"   &Analyse  ", "AnalyseButton", appshell::kAnalysePage}};
  for (const auto& b : buttons) {
    QToolButton* button = PageToolButton(b.caption, b.name, pageToolBar_);
    pageButtons_->addButton(button, b.page);
    pageToolBar_->addWidget(button);
  }
  // idClicked follows user clicks only. PressPageButton's setChecked calls do not come back here
  // as page changes.
  connect(pageButtons_, &QButtonGroup::idClicked, this, [this](int page) {
    Guarded("MainForm.SetupButtonClick", [this, page] { ChangePage(page); });
  });
}

void TMainForm::BuildMeasureToolBar() {
  measureToolBar_ = addToolBar("Measure");
  measureToolBar_->setObjectName("MeasureToolBar");
  measureToolBar_->setMovable(false);
  measureToolBar_->setFloatable(false);
  const auto add = [this](const char* caption, const char* name, Qt::Key key) {
    QAction* action = measureToolBar_->addAction(caption);
    action->setObjectName(name);
    // Key_unknown means no shortcut, which is how Stop is created without one.
    if (key != Qt::Key_unknown) {
      action->setShortcut(QKeySequence(key));
      // The keys work wherever the focus is, also in the lab's window beside this one; they
      // act only while their button is shown and enabled.
      action->setShortcutContext(Qt::ApplicationShortcut);
      // Adding the action to the window keeps its shortcut live while the tool bar is hidden. This
      // is why SetMeasureToolbarVisible also disables the actions.
      addAction(action);
    }
    return action;
  };
  resetAction_ = add("Reset (F5)", "MeasResetToolButton", Qt::Key_F5);
  rejectAction_ = add("Reject last (F6)", "MeasRejectToolButton", Qt::Key_F6);
  stopAction_ = add("Stop", "MeasStopToolButton", Qt::Key_unknown);
  confirmAction_ = add("Confirm (F9)", "MeasConfirmToolButton", Qt::Key_F9);
  nextExcAction_ = add("Next exc. (F10)", "MeasNextExcToolButton", Qt::Key_F10);
  nextRespAction_ = add("Next resp. (F11)", "MeasNextRespToolButton", Qt::Key_F11);
  // The tool bar starts hidden with all its actions disabled.
  SetMeasureToolbarVisible(false);
}

// The window filters this page's events. The black palette gives the version label white text, and
// the two stretches keep logo and label centred vertically.
QWidget* TMainForm::BuildEmptyPage() {
  auto* page = new QWidget(this);
  page->setObjectName("EmptyPage");
  emptyPage_ = page;
  page->installEventFilter(this);
  page->setAutoFillBackground(true);
  QPalette black = page->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::white);
  page->setPalette(black);
  auto* logo = new LogoPanel(page);
  logo->setObjectName("LogoPanel");
  logo->setFixedSize(Scaled(360), Scaled(230));
  versionLabel_ = new QLabel(page);
  versionLabel_->setObjectName("QuillonVersionLabel");
  versionLabel_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(page);
  layout->addStretch();
  layout->addWidget(logo, 0, Qt::AlignHCenter);
  layout->addWidget(versionLabel_, 0, Qt::AlignHCenter);
  layout->addStretch();
  return page;
}

QWidget* TMainForm::BuildChannelSetupPage() {
  auto* page = new QWidget(this);
  page->setObjectName("SetupPage");
  setupPanel_ = new QWidget(page);
  setupPanel_->setObjectName("SetupPanel");
  setupPanel_->setMinimumHeight(Scaled(200));
  setupPanel_->installEventFilter(this);
  // The native window exists from construction on, so SetupPanelWindow has a handle before the
  // page is first shown.
  setupPanel_->winId();  // the host docks its screen into this window

  auto* source = new QGroupBox("Data source", page);
  source->setObjectName("DataSourceGroup");
  measureRadio_ = new QRadioButton("From measure", source);
  measureRadio_->setObjectName("MeasureRadioButton");
  loadRadio_ = new QRadioButton("From stored data", source);
  loadRadio_->setObjectName("LoadRadioButton");
  auto* nameLabel = new QLabel("Time data &file:", source);
  fileNameEdit_ = new QLineEdit(source);
  fileNameEdit_->setObjectName("FileNameEdit");
  fileNameEdit_->setMinimumWidth(Scaled(160));
  nameLabel->setBuddy(fileNameEdit_);
  loadMeasurementButton_ = new QToolButton(source);
  loadMeasurementButton_->setObjectName("LoadMeasurementButton");
  loadMeasurementButton_->setText("...");
  loadMeasurementButton_->setToolTip("Choose the time-data file");
  filePathLabel_ = new QLabel(source);
  filePathLabel_->setObjectName("FilePathLabel");
  filePathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  streamButton_ = new QPushButton(appshell::kStoreCaption, source);
  streamButton_->setObjectName("StreamButton");
  spanLabel_ = new QLabel("Freq. span", source);
  spanLabel_->setObjectName("FSpanLabel");
  streamSpanCombo_ = new QComboBox(source);
  streamSpanCombo_->setObjectName("StreamSpanComboBox");
  // The combo is editable so a span can be typed. Items are built from each entry's data and
  // explicit size, so they need no terminating zero.
  streamSpanCombo_->setEditable(true);
  for (const auto item : appsetup::kSpanItems) {
    streamSpanCombo_->addItem(QString::fromLatin1(item.data(), static_cast<int>(item.size())));
  }
  spanLabel_->setBuddy(streamSpanCombo_);

  auto* folderLabel = new QLabel("Folder:", source);
  fileNameEdit_->setMaximumWidth(Scaled(360));
  // The columns are laid out as follows: 0 holds the radios, 1 the right-aligned labels, 2 the
  // file name with its browse button and the folder, 3 an empty stretching gap, and 4 the stream
  // button above the span row.
  auto* grid = new QGridLayout(source);
  grid->addWidget(measureRadio_, 0, 0);
  grid->addWidget(loadRadio_, 1, 0);
  grid->addWidget(nameLabel, 0, 1, Qt::AlignRight);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(fileNameEdit_, 1);
  nameRow->addWidget(loadMeasurementButton_);
  grid->addLayout(nameRow, 0, 2);
  grid->addWidget(folderLabel, 1, 1, Qt::AlignRight);
  grid->addWidget(filePathLabel_, 1, 2);
  grid->addWidget(streamButton_, 0, 4);
  auto* spanRow = new QHBoxLayout;
  spanRow->addStretch();
  spanRow->addWidget(spanLabel_);
  spanRow->addWidget(streamSpanCombo_);
  grid->addLayout(spanRow, 1, 4);
  grid->setColumnStretch(3, 1);
  grid->setColumnMinimumWidth(0, Scaled(150));
  grid->setHorizontalSpacing(Scaled(8));

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(Scaled(4));
  // The setup panel takes all spare height, leaving the source group its natural height at the
  // bottom.
  layout->addWidget(setupPanel_, 1);
  auto* sourceRow = new QHBoxLayout;
  sourceRow->setContentsMargins(Scaled(6), 0, Scaled(6), Scaled(6));
  sourceRow->addWidget(source);
  layout->addLayout(sourceRow);
  return page;
}

QWidget* TMainForm::BuildPointsSetupPage() {
  auto* page = new QWidget(this);
  page->setObjectName("FRFSetupPage");
  // measureSetup_ and setupFrame_ are dereferenced here, so they must exist before this builder
  // runs.
  optionsPanel_ = new appsetup::OptionsPanel(*measureSetup_, *setupFrame_, page);
  optionsPanel_->setObjectName("OptionsPanel");
  // The parameters scroll on a small screen rather than make the window taller than it.
  optionsScroll_ = new QScrollArea(page);
  optionsScroll_->setObjectName("OptionsScroll");
  optionsScroll_->setWidget(optionsPanel_);
  optionsScroll_->setWidgetResizable(true);
  optionsScroll_->setFrameShape(QFrame::NoFrame);
  optionsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The minimum width is the panel's width hint plus a vertical scroll bar, so no content is
  // clipped when that bar appears. For example, 300 + 17 gives 317.
  optionsScroll_->setMinimumWidth(optionsPanel_->sizeHint().width() +
                                  optionsScroll_->verticalScrollBar()->sizeHint().width());

  auto* left = new QWidget(page);
  pointsOptionsSlot_ = new QVBoxLayout(left);
  pointsOptionsSlot_->setContentsMargins(0, 0, 0, 0);
  // The scroll area starts on this page, and PlaceOptionsPanel moves it between here and the
  // measure page.
  pointsOptionsSlot_->addWidget(optionsScroll_);

  auto* right = new QWidget(page);
  setupToolBar_ = new appsetup::PointsSetupToolBar(*measureSetup_, right);
  setupToolBar_->setObjectName("SetupToolBar");
  setupGridWidget_ = new appsetup::FrfGridWidget(*setupGrid_, right);
  setupGridWidget_->setObjectName("FRFGrid");
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(setupToolBar_);
  rightLayout->addWidget(setupGridWidget_, 1);

  // The geometry panel moves in here while the page is shown (see ScaleGeometryPanel).
  pointsGeometrySlot_ = new QWidget(page);
  pointsGeometrySlot_->setObjectName("PointsGeometrySlot");
  auto* slotLayout = new QVBoxLayout(pointsGeometrySlot_);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  pointsGeometrySlot_->hide();

  pointsSplitter_ = new QSplitter(Qt::Horizontal, page);
  pointsSplitter_->setObjectName("PointsSplitter");
  pointsSplitter_->addWidget(left);
  pointsSplitter_->addWidget(pointsGeometrySlot_);
  pointsSplitter_->addWidget(right);
  // Only the geometry slot (index 1) and the grid side (index 2) grow with the window; the options
  // column keeps its size.
  pointsSplitter_->setStretchFactor(1, 1);
  pointsSplitter_->setStretchFactor(2, 1);
  pointsSplitter_->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pointsSplitter_);
  return page;
}

QWidget* TMainForm::BuildMeasurePage() {
  auto* page = new QWidget(this);
  page->setObjectName("MeasurePage");
  auto* left = new QWidget(page);
  // This layout starts empty. It receives the shared options scroll area when PlaceOptionsPanel is
  // called for the measure page.
  measureOptionsSlot_ = new QVBoxLayout(left);
  measureOptionsSlot_->setContentsMargins(0, 0, 0, 0);

  // The scopes side by side above the excitation spectra (DataPanel), the FRF display below.
  dataPanel_ = new QWidget(page);
  dataPanel_->setObjectName("DataPanel");
  // The four graphs get no layout; DataPanelResize sets their geometry by hand.
  dataPanel_->installEventFilter(this);
  using appdisplays::DisplayId;
  for (const auto& [id, name] : {std::pair{DisplayId::kExcitationScope, "ExcitationScope"},
                                 std::pair{DisplayId::kResponseScope, "ResponseScope"},
                                 std::pair{DisplayId::kInstantSpectrum, "InstantSpectrum"},
                                 std::pair{DisplayId::kAveragedSpectrum, "AveragedSpectrum"}}) {
    // Each widget is stored at the index of its DisplayId, which Repaint and DataPanelResize rely
    // on.
    auto* widget = new graphs::GraphWidget(displays_->SimpleGraph(id), dataPanel_);
    widget->setObjectName(name);
    graphWidgets_[static_cast<int>(id)] = widget;
  }
  auto* frfPanel = new QWidget(page);
  frfPanel->setObjectName("FRFPanel");
  auto* frfWidget = new graphs::GraphWidget(displays_->FrfGraph(), frfPanel);
  frfWidget->setObjectName("FRFDisplay");
  graphWidgets_[static_cast<int>(DisplayId::kFrf)] = frfWidget;
  auto* frfLayout = new QVBoxLayout(frfPanel);
  frfLayout->setContentsMargins(0, 0, 0, 0);
  frfLayout->addWidget(frfWidget);
  graphSplitter_ = new QSplitter(Qt::Vertical, page);
  graphSplitter_->setObjectName("GraphSplitter");
  graphSplitter_->addWidget(dataPanel_);
  graphSplitter_->addWidget(frfPanel);
  graphSplitter_->setStretchFactor(0, 1);
  graphSplitter_->setStretchFactor(1, 1);
  // Both panes start at equal height; the stretch factors keep them equal as the window resizes.
  graphSplitter_->setSizes({Scaled(400), Scaled(400)});
  graphSplitter_->setChildrenCollapsible(false);
  dataPanel_->setMinimumHeight(Scaled(220));
  frfPanel->setMinimumHeight(Scaled(160));

  // At the right: the notices, the average counter, the live grid and the display options.
  auto* live = new QWidget(page);
  live->setObjectName("LiveFRFsPanel");
  triggerInfoPanel_ = InfoPanel("TriggerInfoPanel", live);
  // Mouse tracking and the event filter let the panel react to hovering, where
  // UpdateDataLostHint's tooltip and cursor apply.
  triggerInfoPanel_->setMouseTracking(true);
  triggerInfoPanel_->installEventFilter(this);
  triggerInfoPanel_->setMinimumHeight(Scaled(48));
  aveCountPanel_ = InfoPanel("AveCountPanel", live);
  QFont count = aveCountPanel_->font();
  count.setPointSizeF(count.pointSizeF() * 2.4);
  count.setBold(true);
  aveCountPanel_->setFont(count);
  aveCountPanel_->setMinimumHeight(Scaled(56));
  averagesLabel_ = new QLabel("Averages: 0", live);
  averagesLabel_->setObjectName("FRFAveragesLabel");
  liveGridWidget_ = new appsetup::FrfGridWidget(*liveGrid_, live);
  liveGridWidget_->setObjectName("LiveFRFGrid");
  auto* liveLayout = new QVBoxLayout(live);
  liveLayout->setContentsMargins(Scaled(4), 0, 0, 0);
  liveLayout->addWidget(triggerInfoPanel_);
  liveLayout->addWidget(aveCountPanel_);
  // The live grid takes the spare height of the column. The panel's width is fixed later by
  // ShowMeasurePage.
  liveLayout->addWidget(liveGridWidget_, 1);
  liveLayout->addWidget(BuildDisplayOptions(live));
  liveLayout->addWidget(averagesLabel_);
  liveFrfsPanel_ = live;

  auto* graphsAndLive = new QWidget(page);
  auto* row = new QHBoxLayout(graphsAndLive);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(Scaled(4));
  row->addWidget(graphSplitter_, 1);
  row->addWidget(live);

  // The left pane holds the options slot, and the right pane holds the graphs with the live
  // column. Only the right pane grows.
  measureSplitter_ = new QSplitter(Qt::Horizontal, page);
  measureSplitter_->setObjectName("MeasureSplitter");
  measureSplitter_->addWidget(left);
  measureSplitter_->addWidget(graphsAndLive);
  measureSplitter_->setStretchFactor(1, 1);
  measureSplitter_->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(measureSplitter_);
  return page;
}

QWidget* TMainForm::BuildDisplayOptions(QWidget* parent) {
  auto* options = new QWidget(parent);
  auto* layout = new QVBoxLayout(options);
  layout->setContentsMargins(0, 0, 0, 0);

  frfOptionsPanel_ = new QGroupBox("FRF display", options);
  frfOptionsPanel_->setObjectName("FRFOptionsPanel");
  // The item order is the index handed to displays_ and set back by ShowFrfOptions. Reordering
  // items would change which mode or scale an index selects.
  const auto combo = [this](const char* name, std::initializer_list<const char*> items) {
    auto* c = new QComboBox(frfOptionsPanel_);
    c->setObjectName(name);
    for (const char* item : items) c->addItem(item);
    return c;
  };
  frfDisplayCombo_ = combo("FRFDisplayComboBox", {"Coherence", "Phase", "Real", "Imaginary"});
  frfScaleCombo_ = combo("FRFScaleComboBox", {"Lin", "Log", "dB scale"});
  frfFreqCombo_ = combo("FRFfreqComboBox", {"Lin", "Log"});
  auto* frfGrid = new QGridLayout(frfOptionsPanel_);
  const auto row = [&](int r, const char* caption, QComboBox* box) {
    auto* label = new QLabel(caption, frfOptionsPanel_);
    label->setBuddy(box);
    frfGrid->addWidget(label, r, 0);
    frfGrid->addWidget(box, r, 1);
  };
  row(0, "&Upper display", frfDisplayCombo_);
  row(1, "Amplitude &scale", frfScaleCombo_);
  row(2, "&Frequency scale", frfFreqCombo_);
  // activated is emitted only when the user picks an item, never by setCurrentIndex.
  connect(frfDisplayCombo_, &QComboBox::activated, this, [this](int index) {
    Guarded("MainForm.FRFDisplayComboBoxChange", [&] { displays_->SetFrfDisplayMode(index); });
  });
  connect(frfScaleCombo_, &QComboBox::activated, this, [this](int index) {
    Guarded("MainForm.FRFScaleComboBoxChange", [&] { displays_->SetFrfAmplitudeScale(index); });
  });
  connect(frfFreqCombo_, &QComboBox::activated, this, [this](int index) {
    Guarded("MainForm.FRFfreqComboBoxChange", [&] { displays_->SetFrfFrequencyScale(index); });
  });

  scopeOptionsPanel_ = new QGroupBox("Scope and spectrum", options);
  scopeOptionsPanel_->setObjectName("ScopeOptionsPanel");
  autoScaleYCheck_ = new QCheckBox("Auto scale y axis", scopeOptionsPanel_);
  autoScaleYCheck_->setObjectName("AutoScaleYCheckBox");
  logXCheck_ = new QCheckBox("Logarithmic x axis", scopeOptionsPanel_);
  logXCheck_->setObjectName("LogXAxisChkBox");
  auto* scopeLayout = new QVBoxLayout(scopeOptionsPanel_);
  scopeLayout->addWidget(autoScaleYCheck_);
  scopeLayout->addWidget(logXCheck_);
  // clicked is emitted only by the user, not by setChecked in ShowScopeOptions or ShowAutoScaleY.
  connect(autoScaleYCheck_, &QCheckBox::clicked, this, [this](bool on) {
    Guarded("MainForm.AutoScaleYCheckBoxClick", [&] { displays_->SetAutoScaleY(on); });
  });
  connect(logXCheck_, &QCheckBox::clicked, this, [this](bool on) {
    Guarded("MainForm.LogXAxisChkBoxClick", [&] { displays_->SetLogXAxis(on); });
  });

  layout->addWidget(frfOptionsPanel_);
  layout->addWidget(scopeOptionsPanel_);
  // The scope box starts hidden, so the FRF box is the one shown first.
  scopeOptionsPanel_->hide();
  return options;
}

void TMainForm::DataPanelResize() {
  const int w = dataPanel_->width();
  const int h = dataPanel_->height();
  // The odd pixel goes to the right column and to the upper row. With w=801 and h=401, half is
  // 400, the right graphs are 401 wide, the upper row is 201 high and the lower row 200.
  const int half = w / 2;
  const int upper = h - h / 2;  // FFTPanel gets half of the height
  using appdisplays::DisplayId;
  const auto place = [this](DisplayId id, int x, int y, int width, int height) {
    graphWidgets_[static_cast<int>(id)]->setGeometry(x, y, width, height);
  };
  place(DisplayId::kExcitationScope, 0, 0, half, upper);
  place(DisplayId::kResponseScope, half, 0, w - half, upper);
  place(DisplayId::kInstantSpectrum, 0, upper, half, h - upper);
  place(DisplayId::kAveragedSpectrum, half, upper, w - half, h - upper);
}

QWidget* TMainForm::BuildAnalysePage() {
  analysisPage_ = new appanalysis::AnalysisPage(
      *project_, *services_.fileDialogs, *services_.messages, *services_.printer, nullptr, this);
  analysisPage_->setObjectName("AnalysePage");
  // A zoom on the results graph saves the range the analysis and the exports use.
  analysisPage_->Graph().XAxis.OnAxisChange = [this](graphs::TXAxis& axis) {
    Guarded("MainForm.NotifyXAxisChange", [&] { displays_->NotifyXAxisChange(axis, true); });
  };
  QToolBar* toolBar = analysisPage_->ToolBar();
  toolBar->setObjectName("AnalyseToolBar");
  toolBar->setMovable(false);
  toolBar->setFloatable(false);
  // The analysis tool bar lives on the main window but stays hidden until SetAnalyseToolbarVisible
  // shows it.
  addToolBar(toolBar);
  toolBar->hide();
  return analysisPage_;
}

void TMainForm::ConnectDataSource() {
  connect(measureRadio_, &QRadioButton::clicked, this, [this] {
    Guarded("MainForm.MeasureRadioButtonClick", [this] {
      // Clicking a radio that is already checked still emits clicked. The check makes sure the
      // source is switched only when it actually changes.
      if (!dataSource_->FromMeasure()) dataSource_->MeasureRadioButtonClick();
    });
  });
  connect(loadRadio_, &QRadioButton::clicked, this, [this] {
    Guarded("MainForm.LoadRadioButtonClick", [this] {
      if (dataSource_->FromMeasure()) dataSource_->LoadRadioButtonClick();
    });
  });
  connect(loadMeasurementButton_, &QToolButton::clicked, this, [this] {
    Guarded("MainForm.LoadMeasurementButtonClick",
            [this] { dataSource_->LoadMeasurementButtonClick(); });
  });
  // textEdited follows typing only, so SetFileNameText does not run this handler.
  connect(fileNameEdit_, &QLineEdit::textEdited, this, [this] {
    Guarded("MainForm.FileNameEditChange", [this] { dataSource_->FileNameEditChange(); });
  });
  connect(streamButton_, &QPushButton::clicked, this, [this] {
    Guarded("MainForm.StreamButtonClick", [this] { dataSource_->StreamButtonClick(); });
  });
  connect(streamSpanCombo_, &QComboBox::textActivated, this, [this] {
    Guarded("MainForm.SpanComboBoxChange", [this] {
      // The copy on the channel-setup page re-applies the span of the span box; its own value
      // is the rate of storing.
      const auto* span = optionsPanel_->findChild<QComboBox*>("SpanComboBox");
      // The options panel's span combo is found by its object name. If it is absent, an empty text
      // is passed.
      measureSetup_->SpanComboBoxChange(span ? span->currentText().toStdString() : "", false);
    });
  });
}

void TMainForm::ConnectMeasureToolBar() {
  connect(resetAction_, &QAction::triggered, this, [this] {
    Guarded("MainForm.MeasResetToolButtonClick", [this] {
      // The live grid's overload marks are cleared before the averages are reset.
      liveGrid_->ResetOverload();
      workflow_->ResetAverages();
    });
  });
  connect(rejectAction_, &QAction::triggered, this, [this] {
    Guarded("MainForm.MeasRejectToolButtonClick", [this] { workflow_->RejectLast(); });
  });
  connect(stopAction_, &QAction::triggered, this,
          [this] { Guarded("MainForm.MeasStopToolButtonClick", [this] { workflow_->Stop(); }); });
  connect(confirmAction_, &QAction::triggered, this, [this] {
    Guarded("MainForm.MeasConfirmToolButtonClick", [this] {
      // When Confirm refuses, nothing changes. When it succeeds, the results are marked changed
      // and the analysis page is opened.
      if (!workflow_->Confirm()) return;
      resultsGuard_->Changed();
      ChangePage(appshell::kAnalysePage);
    });
  });
  // A single handler serves both step buttons; the flag picks excitation or response and the label
  // passed to Guarded.
  for (auto [action, excitation] :
       {std::pair{nextExcAction_, true}, std::pair{nextRespAction_, false}}) {
    connect(action, &QAction::triggered, this, [this, excitation] {
      Guarded(excitation ? "MainForm.MeasNextExcToolButtonClick"
                         : "MainForm.MeasNextRespToolButtonClick",
              [this, excitation] {
                if (!workflow_->StepPoint(excitation)) return;
                resultsGuard_->Changed();
                // Passing through the empty page makes the second call a real change of page
                // rather than a request for the page already showing.
                ChangePage(appshell::kEmptyPage);
                ChangePage(appshell::kMeasurePage);
              });
    });
  }
}

}  // namespace appforms

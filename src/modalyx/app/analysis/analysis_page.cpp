/*
 * Builds the analysis page's widgets and wires them to an AnalysisPageLogic that holds the state.
 * The constructor creates the logic over the graph it is given, or over one it makes itself. It
 * then lays out the tool bar, the list panel with the circle-fit slot, a vertical splitter of
 * graph and geometry slot, and the settings preview, and registers the page as the view of the
 * list and the circle fit. Each user command is passed to the logic through GuardedSlot;
 * afterwards SyncChoices reads the logic back into the combos and the command states. The logic
 * calls the view methods at the end of the file to refresh widgets.
 */
#include "modalyx/app/analysis/analysis_page.hpp"

#include <QAction>
#include <QChildEvent>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>

#include "modalyx/app/analysis/circle_fit_panel.hpp"
#include "modalyx/app/analysis/qt_support.hpp"
#include "modalyx/app/analysis/results_list_widget.hpp"
#include "modalyx/app/analysis/settings_preview_widget.hpp"
#include "modalyx/graphs/graph_widget.hpp"

namespace appanalysis {

namespace {

// Returns a hidden container with a margin-free vertical layout; it is shown later by
// CircleFitModeChanged or SetGeometryView once it has content.
QWidget* NewSlot(const char* name, QWidget* parent) {
  auto* slot = new QWidget(parent);
  slot->setObjectName(name);
  auto* layout = new QVBoxLayout(slot);
  layout->setContentsMargins(0, 0, 0, 0);
  slot->hide();
  return slot;
}

// Only direct child widgets count; the slot's layout is not a QWidget, so an emptied slot reports
// false.
bool HoldsWidget(const QWidget* slot) {
  return !slot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

// The item count comes from the array type, so each combo gets every entry of its choices table in
// order.
template <std::size_t N>
QComboBox* ChoiceCombo(const char* name, const char* const (&items)[N], QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  for (const char* item : items) combo->addItem(item);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return combo;
}

// The blocker keeps the combo from emitting change signals for this change made from code; the
// early return skips the work when the index is already right.
void SetIndexQuietly(QComboBox* combo, int index) {
  if (combo->currentIndex() == index) return;
  const QSignalBlocker quiet(combo);
  combo->setCurrentIndex(index);
}

}  // namespace

AnalysisPage::AnalysisPage(project::TFRFProject& project, appshell::FileDialogs& dialogs,
                           common::MessageService& messages, appshell::Printer& printer,
                           graphs::TFRFGraph* graph, QWidget* parent)
    : QWidget(parent) {
  setObjectName("AnalysisPage");
  // ownGraph_ is declared before logic_, so it is destroyed after the logic, whose destructor
  // still touches the graph.
  if (graph == nullptr) {
    ownGraph_ = std::make_unique<graphs::TFRFGraph>();
    graph = ownGraph_.get();
  }
  // The logic needs the graph first, and every widget below reads from the logic.
  logic_ = std::make_unique<AnalysisPageLogic>(project, *graph, dialogs, messages, printer);
  const int gap = Scaled(this, 4);

  BuildToolBar();

  listPanel_ = new QWidget(this);
  listPanel_->setObjectName("ResultsListPanel");
  listWidget_ = new ResultsListWidget(logic_->List(), listPanel_);
  circleFitSlot_ = NewSlot("CircleFitSlot", listPanel_);
  circleFitPanel_ = new CircleFitPanel(*logic_, circleFitSlot_);
  circleFitSlot_->layout()->addWidget(circleFitPanel_);
  auto* listLayout = new QVBoxLayout(listPanel_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(gap);
  listLayout->addWidget(listWidget_, 1);
  listLayout->addWidget(circleFitSlot_, 1);

  // No parent yet: displayBox takes the view, and the splitter at 412 then becomes the parent of
  // displayBox.
  graphView_ = new graphs::GraphWidget(*graph);
  graphView_->setObjectName("FRFAnalysisDisplay");
  graphView_->setMinimumSize(Scaled(this, 320), Scaled(this, 240));
  auto* displayBox = new QWidget;
  displayBox->setObjectName("AnalysisDisplayBox");
  auto* displayLayout = new QVBoxLayout(displayBox);
  displayLayout->setContentsMargins(0, 0, 0, 0);
  displayLayout->setSpacing(gap);
  displayLayout->addWidget(BuildDisplayPanel());
  displayLayout->addWidget(graphView_, 1);
  // The geometry slot gets its parent when the splitter adds it at 413.
  geometrySlot_ = NewSlot("GeometrySlot", nullptr);
  graphSplitter_ = new QSplitter(Qt::Vertical, this);
  graphSplitter_->setObjectName("AnalysisSplitter");
  graphSplitter_->setChildrenCollapsible(false);
  graphSplitter_->addWidget(displayBox);
  graphSplitter_->addWidget(geometrySlot_);
  // Spare height goes 3:2 to the graph and the geometry view.
  graphSplitter_->setStretchFactor(0, 3);
  graphSplitter_->setStretchFactor(1, 2);

  previewWidget_ = new SettingsPreviewWidget(logic_->Preview(), this);

  auto* content = new QHBoxLayout;
  content->setContentsMargins(gap, gap, gap, gap);
  content->setSpacing(gap);
  content->addWidget(listPanel_);
  content->addWidget(graphSplitter_, 1);
  content->addWidget(previewWidget_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar_);
  layout->addLayout(content, 1);

  // The filter hides the geometry slot when its widget is moved elsewhere, see eventFilter.
  geometrySlot_->installEventFilter(this);
  // The logic calls back through these pointers, which the destructor clears again.
  logic_->List().View = this;
  logic_->CircleFit().View = this;
  // The connections, tab chain and initial states need every widget above to exist already.
  ConnectCommands();
  SetTabOrder();
  SyncChoices();
  UpdateListWidth();
}

AnalysisPage::~AnalysisPage() {
  // The widgets go with QWidget's destructor, after the logic: nothing may call them then.
  logic_->List().View = nullptr;
  logic_->CircleFit().View = nullptr;
  logic_->Preview().View = nullptr;
  // Otherwise, while QWidget's destructor deletes the children, the slot's ChildRemoved events
  // would still reach this filter on an object partly gone.
  geometrySlot_->removeEventFilter(this);
  // The graph windows detach from their graphs, which are ours and go before the children.
  delete circleFitPanel_;
  delete graphView_;
}

// Each command is added to the page itself, so with WidgetWithChildrenShortcut its key works
// anywhere inside the page; the tip shows the key, for example "Delete the results of the selected
// rows (Ctrl+Del)".
QAction* AnalysisPage::NewCommand(const char* text, const char* name, const QKeySequence& key,
                                  const char* tip) {
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  action->setShortcut(key);
  // The keys work while the focus is on this page (or on its tool bar, wherever it is).
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  action->setToolTip(QString("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText)));
  addAction(action);
  return action;
}

void AnalysisPage::BuildToolBar() {
  toolBar_ = new QToolBar("Analyse", this);
  toolBar_->setObjectName("AnalyseToolBar");
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolBar_->setMovable(false);
  // Info has no shortcut, so it is made directly on the tool bar and not through NewCommand.
  info_ = toolBar_->addAction("Info");
  info_->setObjectName("InfoButton");
  info_->setCheckable(true);
  info_->setToolTip("Show or hide the settings of the project");
  toolBar_->addSeparator();

  circleFit_ = NewCommand("Circle fit", "CircleFitButton", QKeySequence(Qt::CTRL | Qt::Key_F),
                          "Fit circles around the line picked in the graph");
  circleFit_->setCheckable(true);
  toolBar_->addAction(circleFit_);
  toolBar_->addSeparator();
  delete_ = NewCommand("Delete", "AnDeleteToolButton", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                       "Delete the results of the selected rows");
  toolBar_->addAction(delete_);
  deleteAll_ = NewCommand("Delete all", "AnDeleteAllToolButton",
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete),
                          "Delete all results of the project");
  toolBar_->addAction(deleteAll_);
  remeasure_ = NewCommand("Re-measure", "AnRemeasureToolButton", QKeySequence(Qt::CTRL | Qt::Key_R),
                          "Measure the first selected result again");
  // Re-measure goes through AddToolAction so it stays hidden until SetSinglePair(true), because
  // singlePair_ starts false.
  AddToolAction(remeasure_, ToolActionScope::kSinglePairOnly);
  toolBar_->addSeparator();

  clipboardMenu_ = new QMenu(this);
  clipboardMenu_->setObjectName("ClipboardMenu");
  const struct {
    const char* text;
    const char* name;
    ClipboardItem tag;
    QKeySequence key;
    const char* tip;
  } items[] = {
      {"Data", "ClipboardDataItem", kClipboardData, QKeySequence(Qt::CTRL | Qt::Key_C),
       "Copy the values of the first selected result as text"},
      {"Graph", "ClipboardGraphItem", kClipboardGraph,
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), "Copy the picture of the graph on white"}};
  for (const auto& item : items) {
    QAction* action = NewCommand(item.text, item.name, item.key, item.tip);
    action->setData(item.tag);
    clipboardMenu_->addAction(action);
  }
  clipboardMenu_->setToolTipsVisible(true);
  clipboardButton_ = new QToolButton(toolBar_);
  clipboardButton_->setObjectName("AnClipboardToolButton");
  clipboardButton_->setText("To clipboard");
  clipboardButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // InstantPopup opens the menu on any click, so the button itself has no default action.
  clipboardButton_->setPopupMode(QToolButton::InstantPopup);
  clipboardButton_->setMenu(clipboardMenu_);
  clipboardButton_->setToolTip("Copy the selected result's data or the graph");
  toolBar_->addWidget(clipboardButton_);
}

QWidget* AnalysisPage::BuildDisplayPanel() {
  auto* panel = new QWidget;
  panel->setObjectName("AnalysisDisplayPanel");
  // The combo index is the value handed to the logic: the display mode and the amplitude scale
  // directly, and 1 for a logarithmic frequency axis.
  displayMode_ = ChoiceCombo("FRFAnalyseComboBox", kDisplayModeChoices, panel);
  displayMode_->setToolTip("What the upper plot of the graph shows");
  frequencyAxis_ = ChoiceCombo("FreqAnalysisCBox", kFrequencyAxisChoices, panel);
  frequencyAxis_->setToolTip("Linear or logarithmic frequency axis");
  ampScale_ = ChoiceCombo("FRFAnalysisScaleCBox", kAmpScaleChoices, panel);
  ampScale_->setToolTip("Scale of the amplitude plot");
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(Scaled(this, 6));
  // Each label is the buddy of its combo, so the mnemonics Alt+U, Alt+Q and Alt+L move the focus
  // to the matching combo.
  const auto add = [&](const char* caption, const char* name, QComboBox* combo) {
    auto* label = new QLabel(caption, panel);
    label->setObjectName(name);
    label->setBuddy(combo);
    row->addWidget(label);
    row->addWidget(combo);
    row->addSpacing(Scaled(this, 10));
  };
  add("&Upper plot:", "FRFAnalyseLabel", displayMode_);
  add("Fre&quency axis:", "FreqAnalysisLabel", frequencyAxis_);
  add("Amp&litude:", "FRFAnalysisScaleLabel", ampScale_);
  row->addStretch(1);
  return panel;
}

void AnalysisPage::ConnectCommands() {
  connect(info_, &QAction::triggered, this, [this] {
    GuardedSlot("MainForm.InfoButtonClick", [this] { logic_->Preview().ToggleInfo(); });
    // The check mark comes from the preview's real visibility and not from the click, so it
    // matches even when the toggle changed nothing.
    info_->setChecked(logic_->Preview().Visible());
  });
  connect(circleFit_, &QAction::triggered, this, [this](bool on) {
    GuardedSlot("MainForm.CircleFitButtonClick", [&] { logic_->SetCircleFitMode(on); });
    // SyncChoices puts the check mark back to the logic's CircleFitOn, so a refused switch does
    // not stay checked.
    SyncChoices();
  });
  connect(delete_, &QAction::triggered, this, [this] {
    GuardedSlot("MainForm.AnDeleteToolButtonClick", [this] { logic_->DeleteSelected(); });
  });
  connect(deleteAll_, &QAction::triggered, this, [this] {
    GuardedSlot("MainForm.AnDeleteAllToolButtonClick", [this] { logic_->ClearAnalysis(); });
  });
  connect(remeasure_, &QAction::triggered, this, [this] {
    GuardedSlot("MainForm.AnRemeasureToolButtonClick", [this] { logic_->Remeasure(); });
  });
  connect(clipboardMenu_, &QMenu::triggered, this, [this](QAction* item) {
    // The clicked item's data, kClipboardData or kClipboardGraph, chooses what is copied.
    GuardedSlot("MainForm.ClickClipboardItem", [&] { CopyToClipboard(item->data().toInt()); });
  });

  // activated fires on user choices only; the SyncChoices that follows shows what the logic kept,
  // and turning on MIF also unchecks circle fit.
  connect(displayMode_, &QComboBox::activated, this, [this](int index) {
    GuardedSlot("MainForm.FRFAnalyseComboBoxChange",
                [&] { logic_->SetDisplayMode(static_cast<std::uint8_t>(index)); });
    SyncChoices();
  });
  connect(frequencyAxis_, &QComboBox::activated, this, [this](int index) {
    // Index 1 is the logarithmic axis, the same mapping SyncChoices uses.
    GuardedSlot("MainForm.FreqAnalysisCBoxChange", [&] { logic_->SetFrequencyLog(index == 1); });
    SyncChoices();
  });
  connect(ampScale_, &QComboBox::activated, this, [this](int index) {
    GuardedSlot("MainForm.FRFAnalysisScaleCBoxChange",
                [&] { logic_->SetAmpScale(static_cast<std::uint8_t>(index)); });
    SyncChoices();
  });
  connect(graphView_, &graphs::GraphWidget::mousePressed, this, [this](QPoint, bool onXAxis) {
    // Presses on the x axis are passed on as well; the logic is the one that ignores them.
    GuardedSlot("MainForm.FRFDisplayMouseDown", [&] { logic_->DisplayPressed(onXAxis); });
  });
}

void AnalysisPage::SetTabOrder() {
  QWidget* chain[] = {listWidget_,
                      circleFitPanel_->FitPointsCombo(),
                      displayMode_,
                      frequencyAxis_,
                      ampScale_,
                      graphView_,
                      previewWidget_->CommentEdit(),
                      previewWidget_->SaveButton(),
                      previewWidget_->PrintButton()};
  // Each neighbouring pair is linked, so Tab goes from the list through the fit-points combo, the
  // three display combos and the graph to the preview's controls.
  for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
}

void AnalysisPage::CopyToClipboard(int item) {
  if (item == kClipboardGraph) {
    graphView_->GetWhiteGraph(true);
    return;
  }
  // With no result selected the logic gives nullopt and the clipboard is left as it was.
  if (const std::optional<std::string> text = logic_->ClipboardData())
    QGuiApplication::clipboard()->setText(ToQt(*text));
}

void AnalysisPage::SyncChoices() {
  const graphs::TFRFGraph& graph = logic_->Graph();
  SetIndexQuietly(displayMode_, graph.DisplayMode);
  SetIndexQuietly(frequencyAxis_, graph.XAxis.LogScale ? 1 : 0);
  SetIndexQuietly(ampScale_, logic_->List().AmpScaleChoice());
  circleFit_->setChecked(logic_->CircleFitOn());
  // The MIF view hides the list and with it the fits.
  circleFit_->setEnabled(graph.DisplayMode != graphs::kShowMIF);
  // Every command that works on results depends on a selection, Delete all included.
  const bool results = logic_->List().SelectedResults().size() > 0;
  delete_->setEnabled(results);
  deleteAll_->setEnabled(results);
  remeasure_->setEnabled(results);
  clipboardButton_->setEnabled(results);
  // Disabling the menu items also stops their Ctrl+C and Ctrl+Shift+C shortcuts while nothing is
  // selected.
  for (QAction* item : clipboardMenu_->actions()) item->setEnabled(results);
}

void AnalysisPage::Update() {
  logic_->Update();
  SyncChoices();
}

void AnalysisPage::RefreshSettings() { logic_->Preview().Refresh(); }

void AnalysisPage::SetSinglePair(bool singlePair) {
  // Stored so that commands added later through AddToolAction get the same visibility.
  singlePair_ = singlePair;
  for (QAction* action : singlePairActions_) action->setVisible(singlePair);
}

void AnalysisPage::AddToolAction(QAction* action, ToolActionScope scope) {
  toolBar_->addAction(action);
  if (scope == ToolActionScope::kSinglePairOnly) {
    singlePairActions_.push_back(action);
    action->setVisible(singlePair_);
  }
}

void AnalysisPage::SetGeometryView(QWidget* view) {
  // Every earlier widget other than view is hidden and unparented, which hands it back to the
  // caller; passing the same view again keeps it in place.
  for (QWidget* old : geometrySlot_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (old != view) {
      old->hide();
      old->setParent(nullptr);
    }
  }
  if (view != nullptr) {
    // addWidget reparents the view into the slot, so it is deleted with the page if it is still
    // there.
    geometrySlot_->layout()->addWidget(view);
    view->show();
  }
  // The final visibility is set here, because the ChildRemoved filter can only hide the slot.
  geometrySlot_->setVisible(view != nullptr);
}

// The panel is fixed to the list's width, so this runs again whenever rows or the circle-fit panel
// change.
void AnalysisPage::UpdateListWidth() { listPanel_->setFixedWidth(listWidget_->PanelWidth()); }

bool AnalysisPage::eventFilter(QObject* watched, QEvent* event) {
  // The geometry view taken elsewhere leaves its place empty: hide it, so no blank area
  // remains.
  if (watched == geometrySlot_ && event->type() == QEvent::ChildRemoved &&
      !HoldsWidget(geometrySlot_))
    geometrySlot_->hide();
  return QWidget::eventFilter(watched, event);
}

void AnalysisPage::RowsChanged() {
  // The logic has changed the rows, so the list, its width and the enabled commands are all
  // brought up to date.
  listWidget_->Refresh();
  UpdateListWidth();
  SyncChoices();
}

void AnalysisPage::SetListVisible(bool visible) { listPanel_->setVisible(visible); }

void AnalysisPage::GraphChanged() { graphView_->Invalidate(); }

void AnalysisPage::CircleFitModeChanged(bool on) {
  // Showing or hiding the fit panel can change the list panel's width and the commands' states.
  circleFitSlot_->setVisible(on);
  UpdateListWidth();
  SyncChoices();
}

void AnalysisPage::CircleFitChanged() { circleFitPanel_->Refresh(); }

}  // namespace appanalysis

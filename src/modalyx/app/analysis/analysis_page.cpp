#include "modalyx/app/analysis/analysis_page.hpp"

#include <QAction>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "modalyx/app/analysis/qt_support.hpp"
#include "modalyx/app/analysis/results_list_widget.hpp"
#include "modalyx/app/analysis/settings_preview_widget.hpp"
#include "modalyx/graphs/graph_widget.hpp"

namespace appanalysis {

namespace {

QWidget* NewSlot(const char* name, QWidget* parent) {
  auto* slot = new QWidget(parent);
  slot->setObjectName(name);
  auto* layout = new QVBoxLayout(slot);
  layout->setContentsMargins(0, 0, 0, 0);
  slot->hide();
  return slot;
}

bool HoldsWidget(const QWidget* slot) {
  return !slot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

}  // namespace

AnalysisPage::AnalysisPage(project::TFRFProject& project, appshell::FileDialogs& dialogs,
                           common::MessageService& messages, appshell::Printer& printer,
                           graphs::TFRFGraph* graph, QWidget* parent)
    : QWidget(parent) {
  setObjectName("AnalysisPage");
  if (graph == nullptr) {
    ownGraph_ = std::make_unique<graphs::TFRFGraph>();
    graph = ownGraph_.get();
  }
  logic_ = std::make_unique<AnalysisPageLogic>(project, *graph, dialogs, messages, printer);
  const int gap = Scaled(this, 4);

  toolBar_ = new QToolBar("Analyse", this);
  toolBar_->setObjectName("AnalyseToolBar");
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolBar_->setMovable(false);
  info_ = toolBar_->addAction("Info");
  info_->setObjectName("InfoButton");
  info_->setCheckable(true);
  info_->setToolTip("Show or hide the settings of the project");

  listPanel_ = new QWidget(this);
  listPanel_->setObjectName("ResultsListPanel");
  listWidget_ = new ResultsListWidget(logic_->List(), listPanel_);
  circleFitSlot_ = NewSlot("CircleFitSlot", listPanel_);
  auto* listLayout = new QVBoxLayout(listPanel_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(gap);
  listLayout->addWidget(listWidget_, 1);
  listLayout->addWidget(circleFitSlot_);

  graphView_ = new graphs::GraphWidget(*graph);
  graphView_->setObjectName("FRFAnalysisDisplay");
  graphView_->setMinimumSize(Scaled(this, 320), Scaled(this, 240));
  geometrySlot_ = NewSlot("GeometrySlot", nullptr);
  graphSplitter_ = new QSplitter(Qt::Vertical, this);
  graphSplitter_->setObjectName("AnalysisSplitter");
  graphSplitter_->setChildrenCollapsible(false);
  graphSplitter_->addWidget(graphView_);
  graphSplitter_->addWidget(geometrySlot_);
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

  circleFitSlot_->installEventFilter(this);
  geometrySlot_->installEventFilter(this);
  logic_->List().View = this;
  UpdateListWidth();

  connect(info_, &QAction::triggered, this, [this] {
    GuardedSlot("MainForm.InfoButtonClick", [this] { logic_->Preview().ToggleInfo(); });
    info_->setChecked(logic_->Preview().Visible());
  });
}

AnalysisPage::~AnalysisPage() {
  // The widgets go with QWidget's destructor, after the logic: nothing may call them then.
  logic_->List().View = nullptr;
  logic_->Preview().View = nullptr;
  circleFitSlot_->removeEventFilter(this);
  geometrySlot_->removeEventFilter(this);
  // The graph window detaches from the graph, which may be ours and go before the children.
  delete graphView_;
}

void AnalysisPage::Update() { logic_->Update(); }

void AnalysisPage::RefreshSettings() { logic_->Preview().Refresh(); }

void AnalysisPage::SetSinglePair(bool singlePair) {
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

void AnalysisPage::PutInSlot(QWidget* slot, QWidget* widget) {
  for (QWidget* old : slot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (old != widget) {
      old->hide();
      old->setParent(nullptr);
    }
  }
  if (widget != nullptr) {
    slot->layout()->addWidget(widget);
    widget->show();
  }
  slot->setVisible(widget != nullptr);
}

void AnalysisPage::SetCircleFitPanel(QWidget* panel) { PutInSlot(circleFitSlot_, panel); }

void AnalysisPage::SetGeometryView(QWidget* view) { PutInSlot(geometrySlot_, view); }

void AnalysisPage::SetCircleFitColumns(bool on) {
  logic_->List().SetCircleFitColumns(on);
  UpdateListWidth();
}

void AnalysisPage::UpdateListWidth() { listPanel_->setFixedWidth(listWidget_->PanelWidth()); }

bool AnalysisPage::eventFilter(QObject* watched, QEvent* event) {
  // A slot's widget taken elsewhere leaves the slot empty: hide it, so no blank area remains.
  if ((watched == circleFitSlot_ || watched == geometrySlot_) &&
      event->type() == QEvent::ChildRemoved) {
    auto* slot = static_cast<QWidget*>(watched);
    if (!HoldsWidget(slot)) slot->hide();
  }
  return QWidget::eventFilter(watched, event);
}

void AnalysisPage::RowsChanged() {
  listWidget_->Refresh();
  UpdateListWidth();
}

void AnalysisPage::SetListVisible(bool visible) { listPanel_->setVisible(visible); }

void AnalysisPage::GraphChanged() { graphView_->Invalidate(); }

}  // namespace appanalysis

// The analysis page of the window program: the tool bar, the results list with the
// circle-fit panel under it, the display choices over the results graph, a place for the
// geometry view under the graph, and the settings preview that "Info" shows.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "common/message_service.hpp"
#include "modalyx/app/analysis/analysis_page_logic.hpp"
#include "modalyx/app/shell/services.hpp"
#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/project/frf_project.hpp"

class QAction;
class QComboBox;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;

namespace graphs {
class GraphWidget;
}

namespace appanalysis {

class CircleFitPanel;
class ResultsListWidget;
class SettingsPreviewWidget;

// Which tool-bar commands are offered: always, or only while the measurement has exactly one
// excitation and one response (re-measuring a result).
enum class ToolActionScope { kAlways, kSinglePairOnly };

// Tags of the clipboard menu's items (QAction::data()).
enum ClipboardItem : int { kClipboardData = 0, kClipboardGraph = 1 };

class AnalysisPage : public QWidget, public ResultsListView, public CircleFitView {
  Q_OBJECT
 public:
  // `graph`: the results graph to show, owned by the caller and outliving the page; without
  // one the page makes its own.
  AnalysisPage(project::TFRFProject& project, appshell::FileDialogs& dialogs,
               common::MessageService& messages, appshell::Printer& printer,
               graphs::TFRFGraph* graph = nullptr, QWidget* parent = nullptr);
  ~AnalysisPage() override;

  // Entering the page and whenever the results changed (confirm, delete, clear): the list
  // shows the results with the last row selected, the graph shows it, the summary is rebuilt,
  // then Logic().OnAnalysisUpdated runs.
  void Update();
  // The project was saved or its settings changed: rebuild the summary.
  void RefreshSettings();
  // Shows the commands added with kSinglePairOnly only while `singlePair`.
  void SetSinglePair(bool singlePair);

  // "Delete all" without the button (the import of functions clears the results first):
  // asks when the graph shows curves; true when the results were cleared.
  bool ClearAnalysis() { return logic_->ClearAnalysis(); }
  // The frequency of the line picked in the graph (the animation's frequency).
  float SelectedFrequency() const { return logic_->SelectedFrequency(); }
  bool CircleFitMode() const { return logic_->CircleFitOn(); }

  // The analysis tool bar: "Info", "Circle fit", "Delete", "Delete all", "Re-measure" and the
  // clipboard button. The owner may move it into its own tool-bar area; it stays the page's.
  QToolBar* ToolBar() const { return toolBar_; }
  void AddToolAction(QAction* action, ToolActionScope scope = ToolActionScope::kAlways);
  QAction* InfoAction() const { return info_; }
  QAction* CircleFitAction() const { return circleFit_; }
  QAction* DeleteAction() const { return delete_; }
  QAction* DeleteAllAction() const { return deleteAll_; }
  QAction* RemeasureAction() const { return remeasure_; }
  QToolButton* ClipboardButton() const { return clipboardButton_; }
  // The clipboard button's drop-down: "Data" (data() kClipboardData) and "Graph"
  // (kClipboardGraph).
  QMenu* ClipboardMenu() const { return clipboardMenu_; }

  // Places a view under the results graph (the geometry). The page takes the widget into its
  // layout; the place hides itself while it holds no widget, so the owner may move the widget
  // elsewhere at any time. nullptr empties it; a widget replaced is handed back without a
  // parent. A widget still there when the page goes is deleted with it.
  void SetGeometryView(QWidget* view);

  AnalysisPageLogic& Logic() { return *logic_; }
  graphs::TFRFGraph& Graph() { return logic_->Graph(); }
  graphs::GraphWidget* GraphView() const { return graphView_; }
  ResultsListWidget* ListWidget() const { return listWidget_; }
  CircleFitPanel* CircleFitPanelWidget() const { return circleFitPanel_; }
  SettingsPreviewWidget* PreviewWidget() const { return previewWidget_; }
  QWidget* ListPanel() const { return listPanel_; }
  QComboBox* DisplayModeCombo() const { return displayMode_; }
  QComboBox* FrequencyAxisCombo() const { return frequencyAxis_; }
  QComboBox* AmpScaleCombo() const { return ampScale_; }

  // ResultsListView
  void RowsChanged() override;
  void SetListVisible(bool visible) override;
  void GraphChanged() override;
  // CircleFitView
  void CircleFitModeChanged(bool on) override;
  void CircleFitChanged() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar();
  QWidget* BuildDisplayPanel();
  void ConnectCommands();
  void SetTabOrder();
  QAction* NewCommand(const char* text, const char* name, const QKeySequence& key, const char* tip);
  // The combo boxes and the command states as the logic has them.
  void SyncChoices();
  void UpdateListWidth();
  void CopyToClipboard(int item);

  std::unique_ptr<graphs::TFRFGraph> ownGraph_;
  std::unique_ptr<AnalysisPageLogic> logic_;
  QToolBar* toolBar_ = nullptr;
  QAction* info_ = nullptr;
  QAction* circleFit_ = nullptr;
  QAction* delete_ = nullptr;
  QAction* deleteAll_ = nullptr;
  QAction* remeasure_ = nullptr;
  QToolButton* clipboardButton_ = nullptr;
  QMenu* clipboardMenu_ = nullptr;
  QWidget* listPanel_ = nullptr;
  ResultsListWidget* listWidget_ = nullptr;
  QWidget* circleFitSlot_ = nullptr;
  CircleFitPanel* circleFitPanel_ = nullptr;
  QComboBox* displayMode_ = nullptr;
  QComboBox* frequencyAxis_ = nullptr;
  QComboBox* ampScale_ = nullptr;
  QSplitter* graphSplitter_ = nullptr;
  graphs::GraphWidget* graphView_ = nullptr;
  QWidget* geometrySlot_ = nullptr;
  SettingsPreviewWidget* previewWidget_ = nullptr;
  std::vector<QAction*> singlePairActions_;
  bool singlePair_ = false;
};

}  // namespace appanalysis

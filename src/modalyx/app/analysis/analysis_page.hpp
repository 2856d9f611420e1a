// The analysis page of the window program: the tool bar, the results list, the results graph
// and the settings preview that "Info" shows, with places for the circle-fit panel (under the
// list) and the geometry view (under the graph).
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
class QSplitter;
class QToolBar;
class QVBoxLayout;

namespace graphs {
class GraphWidget;
}

namespace appanalysis {

class ResultsListWidget;
class SettingsPreviewWidget;

// Which tool-bar commands are offered: always, or only while the measurement has exactly one
// excitation and one response (re-measuring a result).
enum class ToolActionScope { kAlways, kSinglePairOnly };

class AnalysisPage : public QWidget, public ResultsListView {
  Q_OBJECT
 public:
  // `graph`: the results graph to show, owned by the caller and outliving the page; without
  // one the page makes its own.
  AnalysisPage(project::TFRFProject& project, appshell::FileDialogs& dialogs,
               common::MessageService& messages, appshell::Printer& printer,
               graphs::TFRFGraph* graph = nullptr, QWidget* parent = nullptr);
  ~AnalysisPage() override;

  // Entering the page and whenever the results changed (confirm, delete, clear): the list
  // shows the results with the last row selected, the graph shows it, the summary is rebuilt.
  void Update();
  // The project was saved or its settings changed: rebuild the summary.
  void RefreshSettings();
  // Shows the commands added with kSinglePairOnly only while `singlePair`.
  void SetSinglePair(bool singlePair);

  // The analysis tool bar: "Info" first, later commands after it. The owner may move it into
  // its own tool-bar area; it stays the page's tool bar.
  QToolBar* ToolBar() const { return toolBar_; }
  void AddToolAction(QAction* action, ToolActionScope scope = ToolActionScope::kAlways);
  QAction* InfoAction() const { return info_; }

  // Places a panel under the results list (the circle-fit panel) / a view under the results
  // graph (the geometry). The page takes the widget into its layout; a slot hides itself while
  // it holds no widget, so the owner may move the widget elsewhere at any time. nullptr
  // empties the slot; a widget replaced is handed back without a parent. A widget still in a
  // slot when the page goes is deleted with it.
  void SetCircleFitPanel(QWidget* panel);
  void SetGeometryView(QWidget* view);
  // The list panel widens to 230 pixels with the two circle-fit columns.
  void SetCircleFitColumns(bool on);

  AnalysisPageLogic& Logic() { return *logic_; }
  graphs::TFRFGraph& Graph() { return logic_->Graph(); }
  graphs::GraphWidget* GraphView() const { return graphView_; }
  ResultsListWidget* ListWidget() const { return listWidget_; }
  SettingsPreviewWidget* PreviewWidget() const { return previewWidget_; }
  QWidget* ListPanel() const { return listPanel_; }

  // ResultsListView
  void RowsChanged() override;
  void SetListVisible(bool visible) override;
  void GraphChanged() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PutInSlot(QWidget* slot, QWidget* widget);
  void UpdateListWidth();

  std::unique_ptr<graphs::TFRFGraph> ownGraph_;
  std::unique_ptr<AnalysisPageLogic> logic_;
  QToolBar* toolBar_ = nullptr;
  QAction* info_ = nullptr;
  QWidget* listPanel_ = nullptr;
  ResultsListWidget* listWidget_ = nullptr;
  QWidget* circleFitSlot_ = nullptr;
  QSplitter* graphSplitter_ = nullptr;
  graphs::GraphWidget* graphView_ = nullptr;
  QWidget* geometrySlot_ = nullptr;
  SettingsPreviewWidget* previewWidget_ = nullptr;
  std::vector<QAction*> singlePairActions_;
  bool singlePair_ = false;
};

}  // namespace appanalysis

// The analysis page over the rig's project, shown offscreen, with the owner's callbacks
// counted and mouse helpers for the results list and the results graph.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <memory>
#include <vector>

#include "analysis_rig.hpp"
#include "modalyx/app/analysis/analysis_page.hpp"
#include "modalyx/app/analysis/results_list_widget.hpp"
#include "modalyx/graphs/graph_widget.hpp"

namespace appanalysis::testing {

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "app_analysis_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
}

struct PageRig {
  explicit PageRig(int width = 1000, int height = 640) {
    EnsureApp();
    page = std::make_unique<AnalysisPage>(*rig.project, rig.dialogs, rig.messages, rig.printer);
    page->resize(width, height);
    // An X axis edit would open the value window: the user cancels it.
    page->GraphView()->ValueInput = [](int, int, const std::string&) {
      return std::optional<std::string>();
    };
    AnalysisPageLogic& logic = page->Logic();
    logic.OnAnalysisUpdated = [this] { ++analysisUpdated; };
    logic.OnDisplayClicked = [this] { ++displayClicked; };
    logic.OnCircleFitChanged = [this] { ++circleFitChanged; };
    logic.OnRemeasure = [this](const modal::RemeasureRequest& r) { remeasured.push_back(r); };
    page->show();
  }

  // Entering the page.
  void Enter() {
    page->Update();
    QApplication::processEvents();
  }

  graphs::TFRFGraph& Graph() { return page->Graph(); }
  ResultsList& List() { return page->Logic().List(); }
  project::TFRFData& Results() { return rig.project->Results; }

  QPoint RowCentre(int row) const { return page->ListWidget()->RowRect(row).center(); }

  // Drags in the list from row `from` to row `to` (to becomes the current row).
  void DragRows(int from, int to) {
    QWidget* viewport = page->ListWidget()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, RowCentre(from));
    QTest::mouseMove(viewport, RowCentre(to));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, RowCentre(to));
  }

  // Presses the tool button of a tool-bar action.
  void ClickTool(QAction* action) {
    QWidget* button = page->ToolBar()->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // The mouse moved to a point of the results graph and clicked there. The events go to the
  // graph window directly: QTest's window-level mouse places them off by the scale factor
  // under QT_SCALE_FACTOR.
  void ClickDisplay(QPoint at) {
    graphs::GraphWidget* view = page->GraphView();
    const QPointF local(at), global(view->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(view, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        {});
    QCoreApplication::sendEvent(view, &release);
  }

  // Picks a line of the first shown curve with the mouse: onto its point, click (the first
  // click on the graph only activates it).
  void PickLine(int line) {
    graphs::GraphWidget* view = page->GraphView();
    for (int attempt = 0; attempt < 2 && Graph().SelectedLine != line; ++attempt) {
      view->Picture();  // drawn: the curve's points are known
      const graphs::Point p = Graph().LowerPos.At(1, line);
      ClickDisplay(QPoint(p.x, p.y));
    }
  }

  ErrorRecorder errors;
  AnalysisRig rig;
  std::unique_ptr<AnalysisPage> page;
  int analysisUpdated = 0;
  int displayClicked = 0;
  int circleFitChanged = 0;
  std::vector<modal::RemeasureRequest> remeasured;
};

}  // namespace appanalysis::testing

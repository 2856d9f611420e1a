/*
 * Drives the analysis page's Qt widgets through real mouse, key and action events. It covers list
 * selection feeding the graph, the MIF view hiding the list, the settings preview and its comment,
 * slot errors, single-pair tool actions, and a graph borrowed from outside. Each fixture makes
 * sure one QApplication exists, adds 20 results to the rig, then shows and updates a 1000 × 600
 * page before any event is sent. The last test prints onto a QImage to check the Qt printing glue
 * by its pixels.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include "analysis_rig.hpp"
#include "modalyx/app/analysis/analysis_page.hpp"
#include "modalyx/app/analysis/qt_print.hpp"
#include "modalyx/app/analysis/results_list_widget.hpp"
#include "modalyx/app/analysis/settings_preview_widget.hpp"
#include "modalyx/graphs/graph_widget.hpp"

namespace appanalysis {
namespace {

using testing::AnalysisRig;

// Creates at most one QApplication per process, and none if one already exists. argc and argv are
// static because QApplication refers to them for as long as it lives.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "app_analysis_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
}

class AnalysisPageTest : public ::testing::Test {
 protected:
  AnalysisPageTest() {
    EnsureApp();
    rig.AddResults(20);
    page = std::make_unique<AnalysisPage>(*rig.project, rig.dialogs, rig.messages, rig.printer);
    page->resize(1000, 600);
    page->show();
    page->Update();
    // Pending events are processed before the test begins, so row rectangles are laid out when the
    // clicks aim at them.
    QApplication::processEvents();
  }
  // The centre of a list row in viewport coordinates, which is the point every mouse event here
  // targets.
  QPoint RowCentre(int row) const { return page->ListWidget()->RowRect(row).center(); }

  // Collects errors reported from slots; the tests expect it empty or check the handler name in
  // it.
  testing::ErrorRecorder errors;
  AnalysisRig rig;
  std::unique_ptr<AnalysisPage> page;
};

TEST_F(AnalysisPageTest, ClickAndDragInTheListShowTheSelectionInTheGraph) {
  graphs::TFRFGraph& graph = page->Graph();
  EXPECT_EQ(graph.FirstIndex, 19);  // entering shows the last result

  QWidget* viewport = page->ListWidget()->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, RowCentre(2));
  EXPECT_EQ(page->Logic().List().SelTop(), 2);
  EXPECT_EQ(graph.FirstIndex, 1);
  EXPECT_EQ(graph.SelCount, 1);

  // Dragging from row 1 to row 4 selects four results starting at index 0. Shift+Down then extends
  // the selection to five, and Shift+End stops it at ResultsList::kMaxShown.
  QTest::mousePress(viewport, Qt::LeftButton, {}, RowCentre(1));
  QTest::mouseMove(viewport, RowCentre(4));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, RowCentre(4));
  EXPECT_EQ(graph.FirstIndex, 0);
  EXPECT_EQ(graph.SelCount, 4);

  QTest::keyClick(page->ListWidget(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(graph.SelCount, 5);
  QTest::keyClick(page->ListWidget(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(graph.SelCount, ResultsList::kMaxShown);
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(AnalysisPageTest, MifViewHidesTheListPanel) {
  EXPECT_TRUE(page->ListPanel()->isVisible());
  page->Graph().DisplayMode = graphs::kShowMIF;
  // In the MIF display mode, a combo-box click hides the list panel and leaves a single selected
  // result.
  page->Logic().List().Click(ClickSource::kComboBox);
  EXPECT_FALSE(page->ListPanel()->isVisible());
  EXPECT_EQ(page->Graph().SelCount, 1);
}

TEST_F(AnalysisPageTest, InfoShowsThePreviewWithTheComment) {
  SettingsPreviewWidget* preview = page->PreviewWidget();
  EXPECT_FALSE(preview->isVisible());
  page->InfoAction()->trigger();
  EXPECT_TRUE(preview->isVisible());
  EXPECT_TRUE(page->InfoAction()->isChecked());

  QTest::keyClicks(preview->CommentEdit(), "modal survey");
  EXPECT_EQ(rig.project->SettingsText[5], "Comment: modal survey");
  const PreviewLayout& layout = preview->Page()->Layout();
  EXPECT_EQ(layout.pageWidth, qRound(300 * preview->logicalDpiY() / 96.0));
  EXPECT_EQ(preview->Page()->width(), layout.pageWidth);
  EXPECT_NE(std::find(layout.rows.begin(), layout.rows.end(), "Comment: modal survey"),
            layout.rows.end());

  page->InfoAction()->trigger();
  EXPECT_FALSE(preview->isVisible());
}

TEST_F(AnalysisPageTest, SlotErrorsAreReportedWithTheHandlerName) {
  page->InfoAction()->trigger();
  rig.dialogs.answers = {(rig.folder / "no such folder" / "s.txt").string()};
  // Saving into a missing folder fails inside the button's slot. The failure is reported once with
  // the handler's name instead of escaping, and the print button still works afterwards.
  QTest::mouseClick(page->PreviewWidget()->SaveButton(), Qt::LeftButton);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_NE(errors.reports[0].find("MainForm.SaveToFileClick"), std::string::npos);

  QTest::mouseClick(page->PreviewWidget()->PrintButton(), Qt::LeftButton);
  ASSERT_EQ(rig.printer.jobs.size(), 1u);
  EXPECT_EQ(rig.printer.jobs[0].name, "Modalyx settings");
}

TEST_F(AnalysisPageTest, GeometryPlaceHidesWhileEmptyAndSinglePairCommandsFollowTheMeasurement) {
  // The geometry slot shows while it holds the view and hides once the view moves to another
  // parent. Actions added as kSinglePairOnly, like Remeasure, are visible only in single-pair
  // mode, while Delete stays visible and Info is the first toolbar action.
  auto* geometry = new QWidget;
  page->SetGeometryView(geometry);
  QWidget* slot = page->findChild<QWidget*>("GeometrySlot");
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->isVisible());
  // The owner takes the view back onto another page.
  QWidget elsewhere;
  geometry->setParent(&elsewhere);
  EXPECT_FALSE(slot->isVisible());

  auto* extra = new QAction("Export", page.get());
  page->AddToolAction(extra, ToolActionScope::kSinglePairOnly);
  EXPECT_FALSE(extra->isVisible());
  EXPECT_FALSE(page->RemeasureAction()->isVisible());
  page->SetSinglePair(true);
  EXPECT_TRUE(extra->isVisible());
  EXPECT_TRUE(page->RemeasureAction()->isVisible());
  page->SetSinglePair(false);
  EXPECT_FALSE(extra->isVisible());
  EXPECT_FALSE(page->RemeasureAction()->isVisible());
  EXPECT_TRUE(page->DeleteAction()->isVisible());
  EXPECT_EQ(page->ToolBar()->actions().front(), page->InfoAction());
}

TEST_F(AnalysisPageTest, BorrowedGraphIsLeftDetachedWhenThePageGoes) {
  graphs::TFRFGraph shared;
  {
    // A page given an outside graph uses it in stored mode with a project attached. When the page
    // goes, it clears the graph's project and leaves the graph itself to its owner.
    AnalysisPage borrowing(*rig.project, rig.dialogs, rig.messages, rig.printer, &shared);
    borrowing.Update();
    EXPECT_TRUE(shared.StoredMode);
    EXPECT_NE(shared.Project, nullptr);
    EXPECT_EQ(&borrowing.Graph(), &shared);
  }
  EXPECT_EQ(shared.Project, nullptr);
}

// The printer glue on an image standing for a page at 100 dpi: frame and first line 200 units in.
TEST(QtPrintTest, PrintsFrameAndTextOnAPaintDevice) {
  EnsureApp();
  // 850 × 1100 pixels stand for a page at 100 dpi. The frame sits 200 pixels in, so its left side
  // crosses x = 200 and its bottom lies at y = 899, while the margin point (100, 100) stays white.
  QImage image(850, 1100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  int newPages = 0;
  const int pages = PrintSummaryOn(painter, image.size(), 100, {"Modalyx 6.4 settings file"},
                                   [&] { ++newPages; });
  painter.end();
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(newPages, 0);
  EXPECT_EQ(image.pixelColor(200, 500), QColor(Qt::black));      // left side of the frame
  EXPECT_EQ(image.pixelColor(400, 900 - 1), QColor(Qt::black));  // bottom side
  EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::white));
  // Counts dark pixels in the band of the first text line just inside the frame; more than 50
  // means the heading was drawn.
  int ink = 0;
  for (int y = 201; y < 214; ++y)
    for (int x = 201; x < 350; ++x) ink += image.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(ink, 50);
}

}  // namespace
}  // namespace appanalysis

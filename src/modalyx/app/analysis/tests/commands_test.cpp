// The analysis tool-bar commands through the page (delete, delete all, re-measure, the
// clipboard) and how the page is worked with the keyboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "modalyx/app/analysis/circle_fit_panel.hpp"
#include "page_rig.hpp"

namespace appanalysis {
namespace {

using testing::PageRig;

// Lists each result's response point in order, so a test checks which results remain after a
// delete or re-measure by comparing one vector.
std::vector<int> ResponsePoints(const project::TFRFData& results) {
  std::vector<int> points;
  for (int i = 0; i < results.Count(); ++i)
    points.push_back(results.GetFRFResult(i).Response.point);
  return points;
}

// Finds the clipboard menu item whose data holds the tag. It gives nullptr when none matches,
// which the callers check before they trigger anything.
QAction* ClipboardItem(AnalysisPage& page, int tag) {
  for (QAction* item : page.ClipboardMenu()->actions())
    if (item->data().toInt() == tag) return item;
  return nullptr;
}

TEST(AnalysisCommandsTest, DeleteRemovesTheSelectedResultsAndUpdatesThePage) {
  PageRig rig;
  rig.rig.AddResults(5);
  rig.Enter();
  // MIF is cleared first, so its 200 entries afterwards prove the delete recomputed it.
  rig.rig.project->MIF.clear();  // recomputed by the delete
  const int updates = rig.analysisUpdated;

  // AddResults(5) gives response points 2…6. Rows 2–3 are results 1 and 2 (points 3 and 4), which
  // leaves 2, 5 and 6.
  rig.DragRows(2, 3);
  rig.ClickTool(rig.page->DeleteAction());
  EXPECT_EQ(ResponsePoints(rig.Results()), (std::vector<int>{2, 5, 6}));
  EXPECT_EQ(rig.rig.project->MIF.size(), 200u);
  EXPECT_EQ(rig.analysisUpdated, updates + 1);
  EXPECT_EQ(rig.List().RowCount(), 4);
  // Three results remain, so the last row is 3 and the graph starts at result 2.
  EXPECT_EQ(rig.List().SelTop(), 3);  // the last row, as after any update
  EXPECT_EQ(rig.Graph().FirstIndex, 2);
  EXPECT_TRUE(rig.errors.reports.empty());
}

TEST(AnalysisCommandsTest, DeleteAllAsksAndClearsOnlyOnOk) {
  struct Case {
    common::MessageAnswer answer;
    bool cleared;
  };
  // Each case builds its own rig, so the Cancel case starts from four results again.
  for (const Case& c :
       {Case{common::MessageAnswer::kOk, true}, Case{common::MessageAnswer::kCancel, false}}) {
    SCOPED_TRACE(c.cleared ? "OK" : "Cancel");
    PageRig rig;
    rig.rig.AddResults(4);
    rig.Enter();
    const int updates = rig.analysisUpdated;
    rig.rig.messages.answers = {c.answer};
    rig.ClickTool(rig.page->DeleteAllAction());
    ASSERT_EQ(rig.rig.messages.messages.size(), 1u);
    const auto& question = rig.rig.messages.messages[0];
    EXPECT_EQ(question.text, "Do you really want to delete all analysis data?");
    EXPECT_EQ(question.kind, common::MessageKind::kWarning);
    EXPECT_EQ(question.buttons, common::MessageButtons::kOkCancel);
    EXPECT_EQ(rig.Results().Count(), c.cleared ? 0 : 4);
    EXPECT_EQ(rig.Graph().SelCount, c.cleared ? 0 : 1);
    EXPECT_EQ(rig.analysisUpdated, updates + (c.cleared ? 1 : 0));
    EXPECT_EQ(rig.page->DeleteAllAction()->isEnabled(), !c.cleared);
    EXPECT_EQ(rig.page->ClipboardButton()->isEnabled(), !c.cleared);

    // Nothing shown: the owner's call clears nothing and asks nothing.
    if (c.cleared) {
      EXPECT_FALSE(rig.page->ClearAnalysis());
      EXPECT_EQ(rig.rig.messages.messages.size(), 1u);
    }
  }
}

TEST(AnalysisCommandsTest, RemeasureTakesTheFirstSelectedResultOutAndHandsItOver) {
  PageRig rig;
  rig.rig.AddResults(5);
  rig.Enter();
  EXPECT_FALSE(rig.page->RemeasureAction()->isVisible());
  // The re-measure command is visible only while the page is set to a single pair.
  rig.page->SetSinglePair(true);
  ASSERT_TRUE(rig.page->RemeasureAction()->isVisible());

  // Rows 3–4 hold points 4 and 5. Only the first, point 4 at index 2, is taken out, and that index
  // comes back as the insert index. The list keeps five rows: four results plus the header.
  rig.DragRows(3, 4);
  rig.ClickTool(rig.page->RemeasureAction());
  ASSERT_EQ(rig.remeasured.size(), 1u);
  const modal::RemeasureRequest& request = rig.remeasured[0];
  EXPECT_EQ(request.excitation.point, 1);
  EXPECT_EQ(request.excitation.direction, 'Z');
  EXPECT_EQ(request.excitation.sign, '+');
  EXPECT_EQ(request.response.point, 4);
  EXPECT_EQ(request.response.direction, 'Y');
  EXPECT_EQ(request.response.sign, '-');
  EXPECT_EQ(request.insertIndex, 2);
  EXPECT_EQ(rig.Results().InsertIndex, 2);
  EXPECT_EQ(ResponsePoints(rig.Results()), (std::vector<int>{2, 3, 5, 6}));
  EXPECT_EQ(rig.List().RowCount(), 5);

  rig.page->SetSinglePair(false);
  EXPECT_FALSE(rig.page->RemeasureAction()->isVisible());
}

TEST(AnalysisCommandsTest, ClipboardTakesTheFirstSelectedResultAsTextOrTheGraphAsPicture) {
  PageRig rig;
  rig.rig.AddResults(1);
  // The added three-line result has a 0.5 Hz step. Its first line gives amplitude √(3²+4²) = 5 and
  // phase atan2(4,3) = 53.1301°. Rows 2–3 select it first, so the data copy takes it alone.
  project::TFRFResult& small = rig.Results().AddItem();
  small.SetSize(3, true);
  small.FreqStep = 0.5f;
  small.Re = {3, 1, 0};
  small.Im = {4, 0, -2};
  small.Coherence = {0.5f, 1, 0.25f};
  rig.rig.AddResults(1);
  rig.Enter();
  rig.DragRows(2, 3);

  QAction* data = ClipboardItem(*rig.page, kClipboardData);
  QAction* graph = ClipboardItem(*rig.page, kClipboardGraph);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(data->text(), "Data");
  EXPECT_EQ(graph->text(), "Graph");
  EXPECT_EQ(rig.page->ClipboardButton()->menu(), rig.page->ClipboardMenu());

  data->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "Freq\tRe\tIm\tAmpl\tPhase\tCoherence\r\n"
            "0\t3\t4\t5\t53.1301\t0.5\r\n"
            "0.5\t1\t0\t1\t0\t1\r\n"
            "1\t0\t-2\t2\t-90\t0.25\r\n");

  graph->trigger();
  const QImage picture = QGuiApplication::clipboard()->image();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), rig.page->GraphView()->size());
  // Every second pixel is sampled in both directions, and each is counted as white background or
  // ink.
  int white = 0, ink = 0;
  for (int y = 0; y < picture.height(); y += 2)
    for (int x = 0; x < picture.width(); x += 2)
      (picture.pixelColor(x, y) == QColor(Qt::white) ? white : ink) += 1;
  EXPECT_GT(white, ink);  // white background with the curves and axes on it
  EXPECT_GT(ink, 100);
  EXPECT_TRUE(rig.errors.reports.empty());
}

// With no results, every command is off, and the logic calls return false or nothing without
// asking or handing anything over.
TEST(AnalysisCommandsTest, WithoutResultsTheCommandsAreOffAndDoNothing) {
  PageRig rig;
  rig.Enter();
  for (QAction* action :
       {rig.page->DeleteAction(), rig.page->DeleteAllAction(), rig.page->RemeasureAction()})
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  EXPECT_FALSE(rig.page->ClipboardButton()->isEnabled());
  AnalysisPageLogic& logic = rig.page->Logic();
  EXPECT_FALSE(logic.DeleteSelected());
  EXPECT_FALSE(logic.Remeasure());
  EXPECT_FALSE(logic.ClipboardData().has_value());
  EXPECT_FALSE(logic.ClearAnalysis());
  EXPECT_TRUE(rig.rig.messages.messages.empty());
  EXPECT_TRUE(rig.remeasured.empty());
  EXPECT_FLOAT_EQ(rig.page->SelectedFrequency(), 0);
}

TEST(AnalysisKeyboardTest, ChoicesHaveLabelsTabOrderFollowsThePageAndKeysReachTheCommands) {
  PageRig rig;
  rig.rig.AddResults(3);
  rig.Enter();
  rig.page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(rig.page.get()));

  QComboBox* combos[] = {rig.page->DisplayModeCombo(), rig.page->FrequencyAxisCombo(),
                         rig.page->AmpScaleCombo(),
                         rig.page->CircleFitPanelWidget()->FitPointsCombo()};
  // Each choice needs a buddy label with an '&' mnemonic so it can be reached from the keyboard.
  for (QComboBox* combo : combos) {
    SCOPED_TRACE(combo->objectName().toStdString());
    QLabel* label = nullptr;
    for (QLabel* candidate : rig.page->findChildren<QLabel*>())
      if (candidate->buddy() == combo) label = candidate;
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains('&'));
  }
  EXPECT_EQ(rig.page->DisplayModeCombo()->currentText(), "Phase");
  EXPECT_EQ(rig.page->FrequencyAxisCombo()->currentText(), "Lin");
  EXPECT_EQ(rig.page->AmpScaleCombo()->currentText(), "Log");

  // From the list over the display choices to the graph (the fit points are hidden).
  rig.page->ListWidget()->setFocus();
  QWidget* expected[] = {rig.page->DisplayModeCombo(), rig.page->FrequencyAxisCombo(),
                         rig.page->AmpScaleCombo(), rig.page->GraphView()};
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }

  rig.page->ListWidget()->setFocus();
  // Ctrl+F in the list turns circle-fit mode on, which shows the fit-point choice and puts it next
  // in the tab order.
  QTest::keyClick(rig.page->ListWidget(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(rig.page->CircleFitMode());
  // In circle-fit mode the fit points follow the list.
  QTest::keyClick(rig.page->ListWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), rig.page->CircleFitPanelWidget()->FitPointsCombo());

  rig.page->ListWidget()->setFocus();
  // Enter selected the last of the three results, so Up moves to row 2 (point 3). Ctrl+Delete then
  // removes it and leaves points 2 and 4.
  QTest::keyClick(rig.page->ListWidget(), Qt::Key_Up);  // row 2
  QTest::keyClick(rig.page->ListWidget(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Freq\tRe\tIm"));
  QTest::keyClick(rig.page->ListWidget(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(ResponsePoints(rig.Results()), (std::vector<int>{2, 4}));
  EXPECT_TRUE(rig.errors.reports.empty());
}

}  // namespace
}  // namespace appanalysis

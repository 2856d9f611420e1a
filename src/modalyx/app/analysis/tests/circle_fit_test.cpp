// Circle-fit mode through the page: the tool-bar toggle, the fit-point choice, the averages
// and the circle plot, on results of one analytic mode whose natural frequency and loss factor
// are known.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <cmath>

#include "modalyx/app/analysis/circle_fit_panel.hpp"
#include "modalyx/app/analysis/qt_support.hpp"
#include "page_rig.hpp"

namespace appanalysis {
namespace {

using testing::PageRig;
using testing::SingleMode;

// The mode of every result. The circle of a hysteretically damped mode is exact, so the fit
// itself adds only float rounding; what remains is the natural frequency interpolated between
// the two fit points around the resonance by their angles (fn lies between lines 150 and
// 151). For this band (half-power width 4.5 lines) that error is about 0.002 Hz, and the loss
// factor, computed with ωr², moves by twice its relative error (3e-5). The tolerances allow
// five times that.
constexpr SingleMode kMode{150.4, 0.03, 2e-3};
constexpr double kFreqTolerance = 0.01;            // Hz
constexpr double kDampingTolerance = 0.03 * 2e-3;  // 0.2 % of η
const double kShapes[] = {1.0, -0.6, 0.35, 0.8, -1.2};

class CircleFitPageTest : public ::testing::Test {
 protected:
  CircleFitPageTest() {
    for (std::size_t i = 0; i < std::size(kShapes); ++i)
      testing::AddSingleMode(rig.Results(), static_cast<int>(i) + 2, kShapes[i], kMode);
    rig.rig.project->AddMIFData();
    rig.Enter();
  }
  CircleFitPanel& Panel() { return *rig.page->CircleFitPanelWidget(); }
  QWidget* Slot() { return rig.page->findChild<QWidget*>("CircleFitSlot"); }
  const modal::CircleFitAverages& Averages() { return rig.page->Logic().CircleFit().Averages(); }

  PageRig rig;
};

TEST_F(CircleFitPageTest, ToggleKeepsTheSelectionAndSwitchesColumnsAndWidths) {
  rig.DragRows(4, 2);
  ResultsList& list = rig.List();
  ASSERT_EQ(list.SelTop(), 2);
  ASSERT_EQ(list.SelBottom(), 4);
  const int narrow = rig.page->ListPanel()->width();
  EXPECT_GE(narrow, appqt::Scaled(rig.page.get(), 150));
  EXPECT_FALSE(Slot()->isVisible());

  rig.ClickTool(rig.page->CircleFitAction());
  EXPECT_TRUE(rig.page->CircleFitMode());
  EXPECT_TRUE(rig.page->CircleFitAction()->isChecked());
  EXPECT_EQ(list.ColumnCount(), 4);
  EXPECT_EQ(list.SelTop(), 2);
  EXPECT_EQ(list.SelBottom(), 4);
  EXPECT_EQ(list.CurrentRow(), 2);
  EXPECT_TRUE(Slot()->isVisible());
  EXPECT_EQ(Panel().title(), "Circle-fit (selected channels)");
  EXPECT_EQ(Panel().FitPointsCombo()->currentText(), "7");
  const int wide = rig.page->ListPanel()->width();
  EXPECT_GE(wide, appqt::Scaled(rig.page.get(), 230));
  EXPECT_GT(wide, narrow);
  EXPECT_EQ(Panel().width(), wide);
  for (int column : {2, 3})
    EXPECT_GE(rig.page->ListWidget()->ColumnWidth(column), appqt::Scaled(rig.page.get(), 55));
  EXPECT_EQ(rig.circleFitChanged, 1);
  // Shift+Down moves on from the current row, which is still the top one.
  QTest::keyClick(rig.page->ListWidget(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(list.SelTop(), 3);
  EXPECT_EQ(list.SelBottom(), 4);

  rig.ClickTool(rig.page->CircleFitAction());
  EXPECT_FALSE(rig.page->CircleFitMode());
  EXPECT_EQ(list.ColumnCount(), 2);
  EXPECT_EQ(list.SelTop(), 3);
  EXPECT_EQ(list.SelBottom(), 4);
  EXPECT_FALSE(Slot()->isVisible());
  EXPECT_EQ(rig.page->ListPanel()->width(), narrow);
  EXPECT_EQ(rig.circleFitChanged, 2);
  EXPECT_TRUE(rig.errors.reports.empty());
}

TEST_F(CircleFitPageTest, FitAtThePickedLineGivesTheModesFrequencyDampingAndCircles) {
  rig.DragRows(1, 5);
  rig.ClickTool(rig.page->CircleFitAction());
  EXPECT_FALSE(Averages().valid);  // no line picked yet
  EXPECT_EQ(Panel().NatFreqValue()->text(), "");

  rig.PickLine(148);  // near the peak: the fit centres on the largest magnitude
  ASSERT_EQ(rig.Graph().SelectedLine, 148);
  EXPECT_GE(rig.displayClicked, 1);
  ASSERT_TRUE(Averages().valid);
  EXPECT_NEAR(Averages().natFreq, kMode.fn, kFreqTolerance);
  EXPECT_NEAR(Averages().damping, kMode.eta, kDampingTolerance);
  EXPECT_EQ(Panel().NatFreqValue()->text(), "150.4 Hz");
  EXPECT_EQ(Panel().DampingValue()->text(), QString::fromStdString(Averages().dampingText));
  EXPECT_NEAR(Panel().DampingValue()->text().toDouble(), kMode.eta, 1e-6);
  EXPECT_FLOAT_EQ(rig.page->SelectedFrequency(), 148.0f);

  for (std::size_t i = 0; i < std::size(kShapes); ++i) {
    SCOPED_TRACE(i);
    const modal::TModalCircle& circle = *rig.Results().GetFRFResult(static_cast<int>(i)).Circle;
    const double diameter = std::abs(kShapes[i]) / (kMode.k * kMode.eta);
    EXPECT_NEAR(circle.Diameter, diameter, diameter * 1e-4);
    // The resonance point lies at −90° for a positive shape, +90° for a negative one.
    EXPECT_NEAR(circle.ResPhase, kShapes[i] > 0 ? -90 : 90, 0.01);
    const int row = static_cast<int>(i) + 1;
    EXPECT_NEAR(std::stod(rig.List().Cell(2, row).text), diameter, diameter * 1e-4);
    const std::string phase = rig.List().Cell(3, row).text;
    EXPECT_NEAR(std::stod(phase), kShapes[i] > 0 ? -90 : 90, 0.01);
    EXPECT_EQ(phase.substr(phase.size() - 2), "°");
  }
  // The plot shows the current row's fit (row 5).
  EXPECT_EQ(rig.page->Logic().CircleFit().Plot().Index, 4);
  const QImage plot = Panel().Plot()->Picture();
  int blue = 0;
  for (int y = 0; y < plot.height(); ++y)
    for (int x = 0; x < plot.width(); ++x) blue += plot.pixelColor(x, y) == QColor(0, 0, 255);
  EXPECT_GT(blue, 50);
  EXPECT_TRUE(rig.errors.reports.empty());
}

TEST_F(CircleFitPageTest, FitPointChoiceRefitsEveryResult) {
  rig.ClickTool(rig.page->CircleFitAction());
  rig.PickLine(152);
  const int changed = rig.circleFitChanged;
  QComboBox* points = Panel().FitPointsCombo();
  struct Case {
    Qt::Key key;
    int count;
  };
  for (const Case& c : {Case{Qt::Key_Down, 9}, Case{Qt::Key_Home, 3}, Case{Qt::Key_End, 21}}) {
    SCOPED_TRACE(c.count);
    QTest::keyClick(points, c.key);
    EXPECT_EQ(rig.page->Logic().CircleFit().FitCount(), c.count);
    for (int i = 0; i < rig.Results().Count(); ++i) {
      const modal::TModalCircle& circle = *rig.Results().GetFRFResult(i).Circle;
      EXPECT_EQ(circle.FitPoints.size(), static_cast<std::size_t>(c.count));
      EXPECT_TRUE(circle.FitValid);
    }
    ASSERT_TRUE(Averages().valid);
    EXPECT_NEAR(Averages().natFreq, kMode.fn, kFreqTolerance);
  }
  EXPECT_EQ(rig.circleFitChanged, changed + 3);
  EXPECT_THROW(rig.page->Logic().SetFitCount(8), std::invalid_argument);
  EXPECT_EQ(rig.page->Logic().CircleFit().FitCount(), 21);
}

TEST_F(CircleFitPageTest, AveragesTakeOnlyRowsWithACurrentFitAndTheOthersShowNoNumbers) {
  // A short result whose end lies within the search window around line 150: no band fits.
  // It still carries the numbers of an older fit.
  project::TFRFResult& shortResult = testing::AddSingleMode(rig.Results(), 9, 1.0, kMode, 153);
  shortResult.Circle->NatFreq = 999;
  shortResult.Circle->Damping = 5;
  shortResult.Circle->Diameter = 7;
  shortResult.Circle->FitValid = true;
  rig.rig.project->AddMIFData();
  rig.Enter();
  rig.ClickTool(rig.page->CircleFitAction());
  rig.DragRows(1, 6);
  rig.PickLine(150);

  EXPECT_FALSE(shortResult.Circle->FitValid);
  ASSERT_TRUE(Averages().valid);
  EXPECT_NEAR(Averages().natFreq, kMode.fn, kFreqTolerance);
  EXPECT_NEAR(Averages().damping, kMode.eta, kDampingTolerance);
  EXPECT_EQ(rig.List().Cell(2, 6).text, "");
  EXPECT_EQ(rig.List().Cell(3, 6).text, "");
  EXPECT_NE(rig.List().Cell(2, 5).text, "");
  // The current row has no fit: the plot stays black.
  EXPECT_EQ(rig.page->Logic().CircleFit().Plot().Index, -1);

  // Only that row selected: no averages at all.
  QTest::mouseClick(rig.page->ListWidget()->viewport(), Qt::LeftButton, {}, rig.RowCentre(6));
  EXPECT_FALSE(Averages().valid);
  EXPECT_EQ(Panel().NatFreqValue()->text(), "");
  EXPECT_EQ(Panel().DampingValue()->text(), "");
}

TEST_F(CircleFitPageTest, MifViewEndsCircleFitAndBlocksItUntilLeft) {
  rig.ClickTool(rig.page->CircleFitAction());
  QComboBox* display = rig.page->DisplayModeCombo();
  QTest::keyClick(display, Qt::Key_End);
  EXPECT_EQ(display->currentText(), "MIF/Significance");
  EXPECT_EQ(rig.Graph().DisplayMode, graphs::kShowMIF);
  EXPECT_FALSE(rig.page->CircleFitMode());
  EXPECT_FALSE(rig.page->CircleFitAction()->isChecked());
  EXPECT_FALSE(rig.page->CircleFitAction()->isEnabled());
  EXPECT_EQ(rig.List().ColumnCount(), 2);
  EXPECT_FALSE(rig.page->ListPanel()->isVisible());
  EXPECT_EQ(rig.Graph().SelCount, 1);
  EXPECT_EQ(rig.circleFitChanged, 2);

  QTest::keyClick(display, Qt::Key_Up);
  EXPECT_EQ(rig.Graph().DisplayMode, graphs::kShowImaginary);
  EXPECT_TRUE(rig.page->CircleFitAction()->isEnabled());
  EXPECT_TRUE(rig.page->ListPanel()->isVisible());
  EXPECT_FALSE(rig.page->CircleFitMode());

  // A mode the display does not know is refused and changes nothing.
  EXPECT_THROW(rig.page->Logic().SetDisplayMode(5), std::out_of_range);
  EXPECT_EQ(rig.Graph().DisplayMode, graphs::kShowImaginary);
}

TEST_F(CircleFitPageTest, PressOnTheDisplayRefreshesAndRefitsButNotOnTheXAxis) {
  rig.ClickTool(rig.page->CircleFitAction());
  rig.PickLine(151);
  ASSERT_TRUE(Averages().valid);
  const int clicks = rig.displayClicked;
  EXPECT_GE(clicks, 1);

  // The press on the X axis leaves the display and the fits as they are.
  graphs::TFRFGraph& graph = rig.Graph();
  graph.FirstIndex = 2;      // shown by someone else
  graph.SelectedLine = 395;  // its search window leaves the FRF: no fit there
  const QPoint axis(graph.XAxis.Left + graph.XAxis.Width / 2,
                    graph.XAxis.Top + graph.XAxis.Height / 2);
  rig.ClickDisplay(axis);
  EXPECT_EQ(rig.displayClicked, clicks);
  EXPECT_EQ(graph.FirstIndex, 2);
  EXPECT_TRUE(Averages().valid);

  // A press elsewhere (the title bar) shows the list selection again and refits there.
  rig.ClickDisplay(QPoint(graph.TopPanel.Left + graph.TopPanel.Width / 2,
                          graph.TopPanel.Top + graph.TopPanel.Height / 2));
  EXPECT_EQ(rig.displayClicked, clicks + 1);
  EXPECT_EQ(graph.FirstIndex, rig.List().SelTop() - 1);
  EXPECT_FALSE(Averages().valid);
  EXPECT_TRUE(rig.errors.reports.empty());
}

}  // namespace
}  // namespace appanalysis

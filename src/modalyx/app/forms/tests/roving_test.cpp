// A whole roving-hammer test on the example plate, through the pages as a test engineer does it:
// set up, measure point after point (moving the lab's hammer and pressing F10), confirm the
// last with F9, and read the results on the analysis page.
#include "modalyx/batch/roving_test.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QPushButton>
#include <complex>
#include <sstream>

#include "modalyx/app/analysis/analysis_page.hpp"
#include "modalyx/app/analysis/results_list_widget.hpp"
#include "modalyx/app/forms/tests/form_rig.hpp"
#include "modalyx/app/geoview/geometry_view.hpp"
#include "modalyx/graphs/graph_widget.hpp"
#include "modalyx/app/shell/page_machine.hpp"
#include "simhost/setup_file.hpp"

namespace appforms::testing {
namespace {

// Averages per measured point. The same value is typed into the stop count, checked after each
// point and passed to the batch run.
constexpr int kAverages = 5;
// The lab's three modes as the checks expect them. Each damping is used as a ratio: the comparison
// band around a mode is damping times its frequency, and the fitted loss factor should be twice
// the damping. For example, 42 Hz with 0.012 gives a band from 41.496 to 42.504 Hz and an expected
// loss factor of 0.024 ± 0.0012.
constexpr double kModeFrequencies[] = {42.0, 97.0, 161.0};
constexpr double kModeDampings[] = {0.012, 0.010, 0.008};

class MainFormRoving : public FormRig {
 protected:
  // The example lab setup becomes the host's default before Start, so every test in this rig
  // measures the example plate.
  void SetUp() override {
    FormRig::SetUp();
    hostOptions.defaultSetup = simhost::LoadSetupFile(EXAMPLES_DIR "/plate-lab.qls");
  }
  // Focuses the edit, selects its text so the new text replaces it, types, and commits with
  // Return.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  void Choose(const char* comboName, const char* item) {
    auto* combo = Find<QComboBox>(comboName);
    const int index = combo->findText(item);
    ASSERT_GE(index, 0) << item;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  // The settings of the example test on the FRF setup page.
  void SetUpTheTest() {
    ClickPage("FRFSetupToolButton");
    ASSERT_EQ(Page(), appshell::kPointsSetupPage);
    Type(Find<QComboBox>("SpanComboBox")->lineEdit(), "500");
    Choose("LinesComboBox", "1600");
    // Switches the FRF setup to hammer triggering, whose trigger level, pretrigger and decay boxes
    // are filled next.
    Find<QPushButton>("FRFHammerPanel")->click();
    Type(Find<QLineEdit>("TriggerLevelEdit"), "20");
    Type(Find<QComboBox>("PretriggerComboBox")->lineEdit(), "5");
    Type(Find<QComboBox>("FRFDecayComboBox")->lineEdit(), "100");
    Type(Find<QLineEdit>("StopXAveEdit"), QString::number(kAverages));
    Find<QAbstractButton>("StopXAvgChkBox")->click();
    // Confirms that the typed span and the chosen line count reached the project before anything
    // is measured.
    ASSERT_EQ(form->Project().Span, 500);
    ASSERT_EQ(form->Project().Lines, 1600);
  }
  // Runs the lab until the test stops at the wanted averages.
  void MeasureThePoint(const std::string& label) {
    // Steps the host 0.1 at a time until the controller stops, for at most 600 steps. The test
    // fails if the run is still going after that.
    for (int step = 0; step < 600 && form->Controller().Running(); ++step) Run(0.1);
    ASSERT_FALSE(form->Controller().Running()) << label;
    ASSERT_EQ(form->Calc().AvgCount, kAverages) << label;
    EXPECT_EQ(Find<QLabel>("TriggerInfoPanel")->text().toStdString(),
              "Test is stopped at " + std::to_string(kAverages) + " averages.");
  }
};

TEST_F(MainFormRoving, NineNodesThroughTheWindowAsTheBatchMeasuresThem) {
  Start();
  SetUpTheTest();
  ClickPage("MeasureButton");
  ASSERT_EQ(Page(), appshell::kMeasurePage);
  EXPECT_EQ(Find<QLabel>("TriggerInfoPanel")->text(), "Waiting for first trigger ...");
  // The excitation mode point must already follow the node, 1Z+ to 9Z+. The form advances it on
  // each F10.
  for (int node = 1; node <= 9; ++node) {
    const std::string label = std::to_string(node) + "Z+";
    ASSERT_EQ(form->Calc().ExcEntries.front()->GetModePoint(), label);
    MeasureThePoint(label);
    if (node < 9) {
      // The engineer moves the hammer to the next node, then steps on.
      ASSERT_TRUE(host.app->MoveHammer(std::to_string(node + 1) + "Z+"));
      QTest::keyClick(form.get(), Qt::Key_F10);
      ASSERT_EQ(Page(), appshell::kMeasurePage);
    } else {
      QTest::keyClick(form.get(), Qt::Key_F9);
    }
  }
  ASSERT_EQ(Page(), appshell::kAnalysePage);
  const auto& results = form->Project().Results;
  ASSERT_EQ(results.Count(), 9);
  auto* page = form->findChild<appanalysis::AnalysisPage*>("AnalysePage");
  ASSERT_NE(page, nullptr);
  for (int node = 1; node <= 9; ++node) {
    // Row n of the results list names result n as its excitation point over the fixed response
    // point 1Z+.
    EXPECT_EQ(page->Logic().List().Cell(1, node).text, std::to_string(node) + "Z+ / 1Z+");
  }

  // The same test from the command line gives the same FRFs.
  batch::BatchOptions options;
  // The batch options repeat the window's settings value for value, so the two runs can be
  // compared exactly.
  options.setupFile = EXAMPLES_DIR "/plate-lab.qls";
  options.geometryFile = EXAMPLES_DIR "/plate.unv";
  options.points = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  options.outputDir = (folder / "batch").string();
  options.span = 500;
  options.lines = 1600;
  options.averages = kAverages;
  options.triggerLevel = 20;
  options.pretriggerPercent = 5;
  options.responseDecay = 100;
  std::ostringstream out;
  const batch::BatchReport report = batch::RunRovingHammerTest(options, out);
  ASSERT_EQ(report.results.Count(), 9) << out.str();
  // The FRFs must be equal to the bit, line by line, in both real and imaginary parts.
  for (int r = 0; r < 9; ++r) {
    const auto& window = results.GetFRFResult(r);
    const auto& command = report.results.GetFRFResult(r);
    ASSERT_EQ(window.Re.size(), command.Re.size());
    for (std::size_t k = 0; k < command.Re.size(); ++k) {
      ASSERT_EQ(window.Re[k], command.Re[k]) << "result " << r << " line " << k;
      ASSERT_EQ(window.Im[k], command.Im[k]) << "result " << r << " line " << k;
    }
  }

  // And they are the lab's transfer function within 1 % around every resonance.
  const auto& model = host.app->Lab().Modal();
  int checked = 0;
  for (int r = 0; r < 9; ++r) {
    const auto& result = results.GetFRFResult(r);
    // Result r was excited at node r + 1 and measured at node 1. This matches the labels seen on
    // the analysis page.
    const simhost::PointLabel excitation{r + 1, 'Z', 1};
    const simhost::PointLabel response{1, 'Z', 1};
    for (int m = 0; m < 3; ++m) {
      const double f0 = kModeFrequencies[m];
      for (std::size_t k = 1; k < result.Re.size(); ++k) {
        const double f = k * result.FreqStep;
        // Only lines within the mode's band are compared; for the 42 Hz mode that means lines from
        // 41.496 to 42.504 Hz.
        if (std::abs(f - f0) > kModeDampings[m] * f0) continue;
        const std::complex<double> measured(result.Re[k], result.Im[k]);
        const std::complex<double> exact = model.SimulatedFrf(response, excitation, f);
        // Lines where the exact FRF is below a thousandth of the driving-point peak at that mode
        // are skipped, because a relative 1 % bound means nothing there.
        if (std::abs(exact) < 1e-3 * std::abs(model.SimulatedFrf(response, response, f0))) {
          continue;  // a node of this mode: nothing to compare against
        }
        EXPECT_LT(std::abs(measured - exact), 0.01 * std::abs(exact))
            << "point " << r + 1 << " at " << f << " Hz";
        ++checked;
      }
    }
  }
  // Across all nine results and three modes, more than 100 lines must have been compared, so the
  // check cannot pass vacuously.
  EXPECT_GT(checked, 100);

  // The analysis of the nine results: all rows selected, circle fit on, a line picked near
  // each mode. The fit gives the lab's natural frequency and loss factor, and the maximum
  // shape moves the plate's nodes as the lab's mode shape.
  emit Find<QMenu>("ImportMenu")->aboutToShow();
  dialogs.answers = {std::string(EXAMPLES_DIR "/plate.unv")};
  Action("ImportGeometry")->trigger();
  // Lets the queued work of the import run before the geometry is read.
  QApplication::processEvents();
  appgeo::GeometryView& view = form->GeometryView();
  ASSERT_EQ(view.Geometry().MaxLabel, 9);
  std::vector<double> restZ;
  // Node Z values before any shape is shown. Moves are measured from these, and Reset must restore
  // them exactly.
  for (int node = 1; node <= 9; ++node) restZ.push_back(view.Geometry().Node(node)->Z);
  QWidget* list = page->ListWidget()->viewport();
  // A click on row 1 and a shift-click on row 9 select all nine results.
  QTest::mouseClick(list, Qt::LeftButton, {}, page->ListWidget()->RowRect(1).center());
  QTest::mouseClick(list, Qt::LeftButton, Qt::ShiftModifier,
                    page->ListWidget()->RowRect(9).center());
  ASSERT_EQ(page->Logic().List().SelectedResults().size(), 9u);
  QTest::mouseClick(page->ToolBar()->widgetForAction(page->CircleFitAction()), Qt::LeftButton);
  ASSERT_TRUE(page->CircleFitMode());
  const double df = results.GetFRFResult(0).FreqStep;
  for (int m = 0; m < 3; ++m) {
    SCOPED_TRACE(m);
    // The line nearest the mode frequency, round(f0 / df), is the line the click must select.
    const int line = static_cast<int>(std::lround(kModeFrequencies[m] / df));
    // Onto the curve's point of that line and click (the first click activates the graph).
    graphs::GraphWidget* display = page->GraphView();
    // At most two tries are made, because the first click may only activate the graph. The point's
    // position is read again on each try.
    for (int attempt = 0; attempt < 2 && page->Graph().SelectedLine != line; ++attempt) {
      display->Picture();
      const graphs::Point at = page->Graph().LowerPos.At(1, line);
      const QPointF local(at.x, at.y), global(display->mapToGlobal(local));
      for (const auto& [type, button, buttons] :
           {std::tuple{QEvent::MouseMove, Qt::NoButton, Qt::MouseButtons(Qt::NoButton)},
            std::tuple{QEvent::MouseButtonPress, Qt::LeftButton, Qt::MouseButtons(Qt::LeftButton)},
            std::tuple{QEvent::MouseButtonRelease, Qt::LeftButton,
                       Qt::MouseButtons(Qt::NoButton)}}) {
        // The events are sent straight to the graph, so they are handled before the next line
        // runs.
        QMouseEvent event(type, local, global, button, buttons, {});
        QCoreApplication::sendEvent(display, &event);
      }
    }
    ASSERT_EQ(page->Graph().SelectedLine, line);
    // The natural frequency label holds the value as its first word, followed by other text.
    const double natFreq = Find<QLabel>("NatFreqValue")->text().split(' ')[0].toDouble();
    const double lossFactor = Find<QLabel>("DampingValue")->text().toDouble();
    EXPECT_NEAR(natFreq, kModeFrequencies[m], df / 4) << "within a quarter line";
    // The fitted loss factor must lie within 5 % of twice the damping ratio.
    EXPECT_NEAR(lossFactor, 2 * kModeDampings[m], 2 * kModeDampings[m] * 0.05);

    view.MaxShapeAction()->trigger();
    ASSERT_TRUE(view.Animation().MaxShapeShown());
    // The largest values are picked by magnitude with their sign kept. Dividing by them normalises
    // both shape and move to 1 at the same extreme with the same sign.
    double largestShape = 0, largestMove = 0;
    for (int node = 1; node <= 9; ++node) {
      const double shape = model.Shape(m, simhost::PointLabel{node, 'Z', 1});
      const double move = view.Geometry().Node(node)->Z - restZ[node - 1];
      if (std::abs(shape) > std::abs(largestShape)) largestShape = shape;
      if (std::abs(move) > std::abs(largestMove)) largestMove = move;
    }
    ASSERT_NE(largestMove, 0.0);
    for (int node = 1; node <= 9; ++node) {
      const double shape = model.Shape(m, simhost::PointLabel{node, 'Z', 1}) / largestShape;
      const double move = (view.Geometry().Node(node)->Z - restZ[node - 1]) / largestMove;
      // Each node's normalised move must match the lab's normalised mode shape within 0.02.
      EXPECT_NEAR(move, shape, 0.02) << "node " << node;
    }
    // A second trigger of the same action resets the shape, and every node returns exactly to its
    // rest Z.
    view.MaxShapeAction()->trigger();  // "Reset"
    for (int node = 1; node <= 9; ++node) {
      EXPECT_EQ(view.Geometry().Node(node)->Z, restZ[node - 1]) << "node " << node;
    }
  }
}

}  // namespace
}  // namespace appforms::testing

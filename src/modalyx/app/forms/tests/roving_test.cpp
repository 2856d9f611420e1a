// A whole roving-hammer test on the example plate, through the pages as a test engineer does it:
// set up, measure point after point (moving the lab's hammer and pressing F10), confirm the
// last with F9, and read the results on the analysis page.
#include "modalyx/batch/roving_test.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <complex>
#include <sstream>

#include "modalyx/app/analysis/analysis_page.hpp"
#include "modalyx/app/forms/tests/form_rig.hpp"
#include "modalyx/app/shell/page_machine.hpp"
#include "simhost/setup_file.hpp"

namespace appforms::testing {
namespace {

constexpr int kAverages = 5;
constexpr double kModeFrequencies[] = {42.0, 97.0, 161.0};
constexpr double kModeDampings[] = {0.012, 0.010, 0.008};

class MainFormRoving : public FormRig {
 protected:
  void SetUp() override {
    FormRig::SetUp();
    hostOptions.defaultSetup = simhost::LoadSetupFile(EXAMPLES_DIR "/plate-lab.qls");
  }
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
    Find<QPushButton>("FRFHammerPanel")->click();
    Type(Find<QLineEdit>("TriggerLevelEdit"), "20");
    Type(Find<QComboBox>("PretriggerComboBox")->lineEdit(), "5");
    Type(Find<QComboBox>("FRFDecayComboBox")->lineEdit(), "100");
    Type(Find<QLineEdit>("StopXAveEdit"), QString::number(kAverages));
    Find<QAbstractButton>("StopXAvgChkBox")->click();
    ASSERT_EQ(form->Project().Span, 500);
    ASSERT_EQ(form->Project().Lines, 1600);
  }
  // Runs the lab until the test stops at the wanted averages.
  void MeasureThePoint(const std::string& label) {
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
    EXPECT_EQ(page->Logic().List().Cell(1, node).text, std::to_string(node) + "Z+ / 1Z+");
  }

  // The same test from the command line gives the same FRFs.
  batch::BatchOptions options;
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
    const simhost::PointLabel excitation{r + 1, 'Z', 1};
    const simhost::PointLabel response{1, 'Z', 1};
    for (int m = 0; m < 3; ++m) {
      const double f0 = kModeFrequencies[m];
      for (std::size_t k = 1; k < result.Re.size(); ++k) {
        const double f = k * result.FreqStep;
        if (std::abs(f - f0) > kModeDampings[m] * f0) continue;
        const std::complex<double> measured(result.Re[k], result.Im[k]);
        const std::complex<double> exact = model.SimulatedFrf(response, excitation, f);
        if (std::abs(exact) < 1e-3 * std::abs(model.SimulatedFrf(response, response, f0))) {
          continue;  // a node of this mode: nothing to compare against
        }
        EXPECT_LT(std::abs(measured - exact), 0.01 * std::abs(exact))
            << "point " << r + 1 << " at " << f << " Hz";
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace appforms::testing

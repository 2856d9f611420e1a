// Storing time data, replaying it ("From stored data", "Calculate") and what the window allows
// while the replay runs.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "modalyx/app/forms/tests/form_rig.hpp"
#include "modalyx/app/shell/page_machine.hpp"

namespace appforms::testing {
namespace {

class MainFormStoredData : public FormRig {
 protected:
  // Triggered at 20 N with 5 % pretrigger, at 200 lines (blocks of 0.1 s at 5120 samples/s).
  void SetUpTriggeredTest(int stopAfter) {
    ClickPage("FRFSetupToolButton");
    // The Points setup page has to be showing before the hammer panel and trigger fields below can
    // be found and typed into.
    ASSERT_EQ(Page(), appshell::kPointsSetupPage);
    Find<QPushButton>("FRFHammerPanel")->click();
    Type(Find<QLineEdit>("TriggerLevelEdit"), "20");
    Type(Find<QComboBox>("PretriggerComboBox")->lineEdit(), "5");
    // The stop-after box toggles on each click, so it is clicked only when its state differs from
    // the one wanted: a positive count checks it and 0 unchecks it, while the count field is typed
    // in either case.
    auto* stop = Find<QAbstractButton>("StopXAvgChkBox");
    Type(Find<QLineEdit>("StopXAveEdit"), QString::number(stopAfter));
    if (stopAfter > 0 && !stop->isChecked()) stop->click();
    if (stopAfter == 0 && stop->isChecked()) stop->click();
  }
  // Selecting everything first makes the typed text replace the old contents, and Return commits
  // it as a finished entry.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // Real parts followed by imaginary parts of the newest FRF result, so that two results can be
  // compared as one vector; at least one result must exist.
  std::vector<float> LastResult() const {
    const auto& results = form->Project().Results;
    const auto& r = results.GetFRFResult(results.Count() - 1);
    std::vector<float> values(r.Re.begin(), r.Re.end());
    values.insert(values.end(), r.Im.begin(), r.Im.end());
    return values;
  }
  // The button reads "Stop" while streaming, and only after the second click must the stored file
  // data/test.qld exist.
  void StoreSeconds(double seconds) {
    ClickPage("SetupButton");
    Find<QPushButton>("StreamButton")->click();
    ASSERT_EQ(Find<QPushButton>("StreamButton")->text(), "Stop");
    Run(seconds);
    Find<QPushButton>("StreamButton")->click();
    ASSERT_TRUE(fs::is_regular_file(folder / "data" / "test.qld"));
  }
  std::string Info() const { return Find<QLabel>("TriggerInfoPanel")->text().toStdString(); }
};

// The replay of a stored run gives the very FRFs the live measurement gave.
TEST_F(MainFormStoredData, ReplayEqualsTheLiveMeasurement) {
  Start();
  SetUpTriggeredTest(2);
  ClickPage("MeasureButton");
  ASSERT_EQ(Page(), appshell::kMeasurePage);
  // With the stop-after count of 2 the live measurement ends on its own within the six seconds,
  // which is checked through Running() and AvgCount.
  Run(6.0);
  ASSERT_FALSE(form->Controller().Running());
  ASSERT_EQ(form->Calc().AvgCount, 2);
  // F9 confirms the finished average, adding exactly one FRF result.
  QTest::keyClick(form.get(), Qt::Key_F9);
  ASSERT_EQ(form->Project().Results.Count(), 1);
  const std::vector<float> live = LastResult();

  StoreSeconds(6.0);
  Find<QRadioButton>("LoadRadioButton")->click();
  EXPECT_EQ(Find<QToolButton>("MeasureButton")->text(), "Calculate");
  // F9 pressed while the replay runs must not confirm a half-done average.
  QTimer::singleShot(0, [this] { QTest::keyClick(form.get(), Qt::Key_F9); });
  // The queued F9 fires only once an event loop runs, which happens while the replay started by
  // this click is still in progress.
  ClickPage("MeasureButton");
  EXPECT_EQ(Info(), "Done.");
  EXPECT_EQ(form->Project().Results.Count(), 1) << "F9 did nothing during the replay";
  EXPECT_TRUE(Action("MeasConfirmToolButton")->isEnabled());
  QTest::keyClick(form.get(), Qt::Key_F9);
  ASSERT_EQ(form->Project().Results.Count(), 2);
  EXPECT_EQ(LastResult(), live) << "bit-identical to the live measurement";
}

TEST_F(MainFormStoredData, StopOrLeavingThePageEndsTheReplay) {
  Start();
  SetUpTriggeredTest(0);
  StoreSeconds(9.0);
  Find<QRadioButton>("LoadRadioButton")->click();

  ClickPage("MeasureButton");
  // A full replay of the stored run sets how many averages the later, interrupted replays are
  // compared against.
  const int all = form->Calc().AvgCount;
  ASSERT_GE(all, 3) << "hits of the stored run";

  form->Pages().ChangeMainMenu(appshell::kPointsSetupPage);
  // Runs from the event processing of the replay started below, so the stop arrives mid-replay.
  QTimer::singleShot(0, [this] { Action("MeasStopToolButton")->trigger(); });
  ClickPage("MeasureButton");
  EXPECT_EQ(form->Calc().AvgCount, 1) << "ended after the block in hand";
  EXPECT_EQ(Info(), "Done.");

  form->Pages().ChangeMainMenu(appshell::kPointsSetupPage);
  int measureEntries = 0;
  // The lambda records whether the Measure page was entered and then asks for another page while
  // the replay still runs.
  QTimer::singleShot(0, [this, &measureEntries] {
    measureEntries = Page() == appshell::kMeasurePage;
    ClickPage("FRFSetupToolButton");
    EXPECT_EQ(Page(), appshell::kMeasurePage) << "the page changes after the replay returned";
  });
  ClickPage("MeasureButton");
  EXPECT_EQ(measureEntries, 1);
  EXPECT_EQ(Page(), appshell::kPointsSetupPage);
  EXPECT_EQ(form->Calc().AvgCount, 1);
  EXPECT_FALSE(form->Workflow().Replaying());

  // Closing during a replay waits for it as well.
  form->Pages().ChangeMainMenu(appshell::kPointsSetupPage);
  // The close is requested mid-replay; processEvents afterwards lets the deferred close complete
  // before visibility is checked.
  QTimer::singleShot(0, [this] { form->close(); });
  ClickPage("MeasureButton");
  QApplication::processEvents();
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace appforms::testing

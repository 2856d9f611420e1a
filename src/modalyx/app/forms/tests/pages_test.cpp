// The page machine driven through the page buttons, a measurement on the replacement host,
// and the exit question for unsaved results.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "modalyx/app/forms/tests/form_rig.hpp"
#include "modalyx/app/session/measurement_workflow.hpp"
#include "modalyx/app/shell/page_machine.hpp"
#include "modalyx/project/measurement_setup.hpp"

namespace appforms::testing {
namespace {

// Rig for the page tests. It adds one helper that sets how many of the host's channels are in use
// before a case runs.
class MainFormPages : public FormRig {
 protected:
  // Marks the first count channels as used and every other channel as unused. A count of 0 clears
  // them all, and a count above the channel total marks them all used.
  void UseChannels(int count) {
    const auto channels = host.app->Data()->Channels();
    for (int i = 0; i < channels->Count(); ++i) channels->Item(i)->SetUsed(i < count);
  }
};

// Each case gets the same reset, then runs its prepare step, presses one page button, and checks
// three things: the page reached, which tool button is checked, and the last message. With fewer
// than two used channels, the FRF setup button sends the form to the channel setup page and checks
// the setup button.
TEST_F(MainFormPages, PageMachineChecksAndFallbacks) {
  Start();
  // The page expected after the click, the tool button that must then be checked, and the warning.
  // The warning is an empty string in the cases where the click should raise none.
  const struct {
    const char* name;
    std::function<void(TMainForm&)> prepare;
    const char* button;
    int expectedPage;
    const char* pressed;
    const char* warning;
  } cases[] = {
      {"no used channel", [this](TMainForm&) { UseChannels(0); }, "FRFSetupToolButton",
       appshell::kChannelSetupPage, "SetupButton", project::kTooFewChannelsWarning},
      {"one used channel", [this](TMainForm&) { UseChannels(1); }, "FRFSetupToolButton",
       appshell::kChannelSetupPage, "SetupButton", project::kTooFewChannelsWarning},
      {"two used channels", [this](TMainForm&) { UseChannels(2); }, "FRFSetupToolButton",
       appshell::kPointsSetupPage, "FRFSetupToolButton", ""},
      {"no excitation", [](TMainForm& f) { f.Calc().ExcEntries.clear(); }, "MeasureButton",
       appshell::kPointsSetupPage, "FRFSetupToolButton", session::kNoExcitationWarning},
      {"no response", [](TMainForm& f) { f.Calc().RespEntries.clear(); }, "MeasureButton",
       appshell::kPointsSetupPage, "FRFSetupToolButton", session::kNoResponseWarning},
      {"a channel no longer used",
       [this](TMainForm& f) {
         f.Calc().Clear();
         UseChannels(3);
         // The points page is entered while three channels are in use, and channel 1 is only
         // turned off afterwards. The measure press therefore finds a setup that refers to a
         // channel no longer in use.
         f.Pages().ChangeMainMenu(appshell::kPointsSetupPage);
         host.app->Data()->Channels()->Item(1)->SetUsed(false);
       },
       "MeasureButton", appshell::kPointsSetupPage, "FRFSetupToolButton",
       session::kChannelsMissingWarning},
      {"all there", [](TMainForm& f) { f.Pages().ChangeMainMenu(appshell::kPointsSetupPage); },
       "MeasureButton", appshell::kMeasurePage, "MeasureButton", ""},
  };
  // Every case starts from the same state: an empty calculation, two used channels and the points
  // setup page.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->Calc().Clear();
    UseChannels(2);
    form->Pages().ChangeMainMenu(appshell::kPointsSetupPage);
    // The messages are cleared twice: once after entering the page and once after the prepare
    // step. LastMessage then reports only what the button click itself produced.
    messages.messages.clear();
    c.prepare(*form);
    messages.messages.clear();
    ClickPage(c.button);
    EXPECT_EQ(Page(), c.expectedPage);
    EXPECT_TRUE(Find<QToolButton>(c.pressed)->isChecked());
    EXPECT_EQ(LastMessage(), c.warning);
    // Returning to the empty page means the next case's change to the points page starts from a
    // page other than the target.
    form->Pages().ChangeMainMenu(appshell::kEmptyPage);
  }
}

// A whole measurement: free run on the host, the refresh as message 0x401, the stop request
// as a posted 0x402 once the wanted averages are reached, Confirm, and the question at exit.
TEST_F(MainFormPages, MeasureConfirmAndExitWithUnsavedResults) {
  Start();
  ClickPage("FRFSetupToolButton");
  ASSERT_EQ(Page(), appshell::kPointsSetupPage);
  auto* stopAfter = Find<QAbstractButton>("StopXAvgChkBox");
  auto* stopCount = Find<QLineEdit>("StopXAveEdit");
  // The old count is cleared and 3 is typed and committed with Return. Ticking the check box after
  // that makes the run stop once three averages are reached.
  stopCount->clear();
  QTest::keyClicks(stopCount, "3");
  QTest::keyClick(stopCount, Qt::Key_Return);
  stopAfter->click();
  ClickPage("MeasureButton");
  ASSERT_EQ(Page(), appshell::kMeasurePage);
  EXPECT_EQ(Find<QLabel>("TriggerInfoPanel")->text(), "Free run ...");
  // Runs the host without the test stopping it, so only the posted stop request can end the
  // measurement.
  Run(8.0);
  EXPECT_FALSE(form->Controller().Running()) << "stopped by the posted request";
  EXPECT_EQ(Find<QLabel>("TriggerInfoPanel")->text(), "Test is stopped at 3 averages.");
  EXPECT_EQ(Find<QLabel>("FRFAveragesLabel")->text(), "Averages: 3");

  // F9 confirms the measurement. That moves the form to the analyse page and stores exactly one
  // result in the project.
  QTest::keyClick(form.get(), Qt::Key_F9);
  EXPECT_EQ(Page(), appshell::kAnalysePage);
  EXPECT_TRUE(Find<QToolButton>("AnalyseButton")->isChecked());
  EXPECT_EQ(form->Project().Results.Count(), 1);

  // Only one Cancel is queued, and the first close uses it up. That close is refused and the
  // window stays open.
  messages.answers = {common::MessageAnswer::kCancel};
  EXPECT_FALSE(form->close());
  EXPECT_EQ(LastMessage(), session::kDeleteAnalysisQuestion);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->close()) << "answered Ok";
}

// Lost data matters only on the measure page; its notice explains itself while it stands.
TEST_F(MainFormPages, DataLostNoticeAndItsHint) {
  Start();
  auto* panel = Find<QLabel>("TriggerInfoPanel");
  // Data lost away from the measure page must not put up the notice.
  form->Controller().HostDataLost();
  EXPECT_NE(panel->text(), "Data lost. Acquisition stopped. ");
  ClickPage("FRFSetupToolButton");
  ClickPage("MeasureButton");
  ASSERT_EQ(Page(), appshell::kMeasurePage);
  form->Controller().HostDataLost();
  EXPECT_FALSE(form->Controller().Running());
  EXPECT_EQ(panel->text(), "Data lost. Acquisition stopped. ");
  // Hovering over the notice gives the stream-mode hint as a tooltip and a what's-this cursor.
  QTest::mouseMove(panel);
  EXPECT_TRUE(panel->toolTip().contains("Please use stream mode to acquire data"));
  EXPECT_EQ(panel->cursor().shape(), Qt::WhatsThisCursor);
  // Going to the FRF setup page and back to measuring clears the notice, so its tooltip is empty
  // on return.
  ClickPage("FRFSetupToolButton");
  ClickPage("MeasureButton");
  QTest::mouseMove(panel, QPoint(2, 2));
  EXPECT_TRUE(panel->toolTip().isEmpty()) << "leaving the page cleared the notice";
}

// The span starts at 2000. Text that is not a number, zero and a negative value each leave the
// span unchanged and turn the text red. A readable value such as 500 is taken and removes the red.
TEST_F(MainFormPages, UnreadableSpansStayRedAndChangeNothing) {
  Start();
  ClickPage("FRFSetupToolButton");
  auto* span = Find<QComboBox>("SpanComboBox");
  for (const char* text : {"abc", "0", "-5"}) {
    SCOPED_TRACE(text);
    // Selecting all first makes the typed text replace the box's contents instead of being added
    // to them.
    span->lineEdit()->selectAll();
    QTest::keyClicks(span->lineEdit(), text);
    QTest::keyClick(span->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form->Project().Span, 2000);
    EXPECT_EQ(span->lineEdit()->palette().color(QPalette::Text), QColor(Qt::red));
  }
  span->lineEdit()->selectAll();
  QTest::keyClicks(span->lineEdit(), "500");
  QTest::keyClick(span->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(form->Project().Span, 500);
  EXPECT_NE(span->lineEdit()->palette().color(QPalette::Text), QColor(Qt::red));
}

}  // namespace
}  // namespace appforms::testing

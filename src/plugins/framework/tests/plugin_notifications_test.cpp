// Notifications of the loaded test plugin: the error guard with both policies, the pages, the
// poll timer, the status channel and the runtime's message boxes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>
#include <functional>

#include "plugin_test_support.hpp"

namespace pluginfw::testing {
namespace {

using Notifications = PluginFixture;

// Each case arms a one-shot fault for one operation, calls it, and checks the result and the log.
// Under the default policy, a failure with a message is reported twice and the call still answers
// kOk. A failure without a message, or any failure under the failure policy, answers kUnexpected
// and logs nothing.
TEST_F(Notifications, GuardReportsMessagesOrAnswersFailureByOperation) {
  // The test plugin lets OnBeforeStartAcq and OnStartSetup answer failures without a report,
  // like a plugin that refuses a start; everything else reports and succeeds.
  using Call = std::function<host::Result(host::IPlugin&)>;
  // One row per case: which operation to fault, whether it throws with a message, the call that
  // runs it, the expected result, and whether a report is expected.
  const struct {
    const char* operation;
    bool withMessage;
    Call call;
    host::Result result;
    bool reported;
  } cases[] = {
      {"OnGetData", true, [](host::IPlugin& p) { return p.OnGetData(); }, host::kOk, true},
      {"OnOleMsg", true, [](host::IPlugin& p) { return p.OnOleMsg(3, 0); }, host::kOk, true},
      {"UpdateFrame", true, [](host::IPlugin& p) { return p.UpdateFrame(); }, host::kOk, true},
      {"OnStartAcq", true, [](host::IPlugin& p) { return p.OnStartAcq(); }, host::kOk, true},
      {"OnGetData", false, [](host::IPlugin& p) { return p.OnGetData(); }, host::kUnexpected,
       false},
      {"OnBeforeStartAcq", true, [](host::IPlugin& p) { return p.OnBeforeStartAcq(0); },
       host::kUnexpected, false},
      {"OnStartSetup", true, [](host::IPlugin& p) { return p.OnStartSetup(); }, host::kUnexpected,
       false},
      {"OnStartSetup", false, [](host::IPlugin& p) { return p.OnStartSetup(); }, host::kUnexpected,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + (c.withMessage ? " with message" : " without"));
    // Cleared for each case, since an earlier case's report would otherwise fail the exact log
    // comparison below.
    Log().clear();
    ArmFault(c.operation, c.withMessage);
    EXPECT_EQ(c.call(*plugin_), c.result);
    if (c.reported) {
      // For OnGetData this is "TPlugin.OnGetData: fault in OnGetData". Reported adds the
      // "Test(1.00)" prefix and expects the line once in the log and once in the error list.
      const std::string message =
          std::string("TPlugin.") + c.operation + ": fault in " + c.operation;
      EXPECT_EQ(Log(), Reported(message));
    } else {
      EXPECT_TRUE(Log().empty());
    }
    // The fault was one-shot: the next call goes through.
    EXPECT_EQ(c.call(*plugin_), host::kOk);
  }
}

// Event code 777 is not handled by the test plugin and goes to the base DoEvent. That answers kOk
// and leaves the result null, replacing the 5 put in beforehand.
TEST_F(Notifications, AnswersOfTheSkeleton) {
  std::int32_t version = 0;
  EXPECT_EQ(plugin_->GetInterfaceVersion(version), host::kOk);
  EXPECT_EQ(version, 7);
  // Pre-filled so the check proves the GUID replaces the string rather than being appended to it.
  std::string guid = "left over";
  EXPECT_EQ(plugin_->GetPluginGUID(guid), host::kOk);
  EXPECT_EQ(guid, kTestPluginGuid);
  host::VariantBool enabled = 0;
  EXPECT_EQ(plugin_->GetEnabled(enabled), host::kOk);
  EXPECT_EQ(enabled, host::kVariantTrue);
  host::Variant result = std::int32_t{5};
  EXPECT_EQ(events_->OnEvent(777, std::string("let go"), result), host::kOk);
  EXPECT_TRUE(result.IsNull());
}

// A fresh instance, not the fixture's, so the fault can be armed before Initiate runs. The report
// reaching app_'s log shows the host was stored before the failing body ran, and Initiate still
// answers kOk.
TEST_F(Notifications, InitiateFailureIsReportedWithTheHostAlreadyKept) {
  auto fresh = std::dynamic_pointer_cast<host::IPlugin>(Module().Create(kTestPluginGuid));
  auto events = std::dynamic_pointer_cast<host::IPluginEvent>(fresh);
  host::Variant ignored;
  // Sent directly because ArmFault goes through the fixture's own instance.
  events->OnEvent(kEventArmFault, host::VariantArray{std::string("Initiate"), true}, ignored);
  EXPECT_EQ(fresh->Initiate(app_), host::kOk);
  EXPECT_EQ(Log(), Reported("TPlugin.Initiate: fault in Initiate"));
}

// Without a prior ShowFrame or OnShowHWFrame there is no page to close, so both calls answer kOk
// and report nothing.
TEST_F(Notifications, HideFrameWithoutAPageDoesNothing) {
  EXPECT_EQ(plugin_->HideFrame(), host::kOk);
  EXPECT_EQ(plugin_->OnHideHWFrame(), host::kOk);
  EXPECT_TRUE(Log().empty());
}

TEST_F(Notifications, SetupPageLivesInTheHostWindowFromShowToHide) {
  QWidget window;
  window.resize(640, 480);
  window.show();
  // Set before ShowFrame because the page's line edit takes the label when the page is created.
  SetLabel("shown");
  host::VariantBool shown = 0;
  ASSERT_EQ(plugin_->ShowFrame(window.winId(), shown), host::kOk);
  EXPECT_EQ(shown, host::kVariantTrue);
  auto* page = window.findChild<QWidget*>("TestSetupPage");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget(), &window);
  EXPECT_EQ(page->pos(), QPoint(0, 0));
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->findChild<QLineEdit*>("Label")->text(), "shown");

  ASSERT_EQ(plugin_->OnResizeFrame(500, 300), host::kOk);
  EXPECT_EQ(page->size(), QSize(500, 300));

  // Text typed into the page is read back into the engine when the page closes, so Query sees
  // "typed" after HideFrame.
  page->findChild<QLineEdit*>("Label")->setText("typed");
  ASSERT_EQ(plugin_->HideFrame(), host::kOk);
  EXPECT_EQ(window.findChild<QWidget*>("TestSetupPage"), nullptr);
  EXPECT_EQ(Query().label, "typed");
}

// The armed fault trips in SetupPageClosing before the label is read back. The error is reported,
// HideFrame still answers kOk, and the page is gone all the same.
TEST_F(Notifications, PageIsDestroyedEvenWhenApplyingItFails) {
  QWidget window;
  window.show();
  host::VariantBool shown = 0;
  ASSERT_EQ(plugin_->ShowFrame(window.winId(), shown), host::kOk);
  ArmFault("HideFrame");
  EXPECT_EQ(plugin_->HideFrame(), host::kOk);
  EXPECT_EQ(Log(), Reported("TPlugin.HideFrame: fault in HideFrame"));
  EXPECT_EQ(window.findChild<QWidget*>("TestSetupPage"), nullptr);
}

TEST_F(Notifications, ShowFrameIntoAnUnknownWindowIsReported) {
  // Starts true so the check proves ShowFrame clears it when no window matches the handle.
  host::VariantBool shown = host::kVariantTrue;
  EXPECT_EQ(plugin_->ShowFrame(987654321, shown), host::kOk);
  EXPECT_EQ(shown, host::kVariantFalse);
  EXPECT_EQ(Log(), Reported("TPlugin.ShowFrame: No window with handle 987654321"));
}

TEST_F(Notifications, HardwarePageFillsTheHostWindowAndFollowsIt) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  host::VariantBool shown = 0;
  ASSERT_EQ(plugin_->OnShowHWFrame(window.winId(), shown), host::kOk);
  EXPECT_EQ(shown, host::kVariantTrue);
  auto* page = window.findChild<QWidget*>("TestHardwarePage");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->geometry(), QRect(0, 0, 400, 300));
  window.resize(600, 350);
  // Delivers pending events before the geometry is checked again, so the page has had the chance
  // to follow the 600 by 350 resize.
  QApplication::sendPostedEvents();
  EXPECT_EQ(page->geometry(), QRect(0, 0, 600, 350));
  ASSERT_EQ(plugin_->OnHideHWFrame(), host::kOk);
  EXPECT_EQ(window.findChild<QWidget*>("TestHardwarePage"), nullptr);
}

// The timer runs while the plugin is idle. Stopping acquisition or setup, NewSetup and LoadSetup
// start it; starting acquisition or setup, or showing the hardware page, stops it. Each step
// starts from the state the previous one left.
TEST_F(Notifications, PollTimerFollowsTheHostCycle) {
  EXPECT_FALSE(PollActive());  // created stopped
  const struct {
    const char* step;
    std::function<host::Result(host::IPlugin&)> call;
    bool active;
  } steps[] = {
      {"OnStopAcq", [](host::IPlugin& p) { return p.OnStopAcq(); }, true},
      {"OnStartAcq", [](host::IPlugin& p) { return p.OnStartAcq(); }, false},
      {"OnStopSetup", [](host::IPlugin& p) { return p.OnStopSetup(); }, true},
      {"OnStartSetup", [](host::IPlugin& p) { return p.OnStartSetup(); }, false},
      {"NewSetup", [](host::IPlugin& p) { return p.NewSetup(); }, true},
      {"OnShowHWFrame",
       [](host::IPlugin& p) {
         host::VariantBool shown;
         return p.OnShowHWFrame(0, shown);
       },
       false},
      {"LoadSetup", [](host::IPlugin& p) { return p.LoadSetup(host::SetupBlob::Null()); }, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.call(*plugin_);
    EXPECT_EQ(PollActive(), s.active);
  }
}

// 250 is the fake host's RefreshInterval. Each firing polls once, and the status channel receives
// the poll count with the fixed clock time, so two firings give {1.0, 2.5} and {2.0, 2.5}.
TEST_F(Notifications, PollTimerRunsAtTheRefreshIntervalAndReportsTheStatus) {
  EXPECT_EQ(runtime::TimerInterval("Test.PollTimer"), 250);
  ASSERT_EQ(plugin_->NewSetup(), host::kOk);
  ASSERT_EQ(runtime::FireTimers("Test.PollTimer"), 1);
  ASSERT_EQ(runtime::FireTimers("Test.PollTimer"), 1);
  EXPECT_EQ(Query().polls, 2);
  // The status channel made by NewSetup is the only channel in the plugin group, so it is item 0.
  auto channel =
      std::dynamic_pointer_cast<host::testing::FakeChannel>(app_->pluginData->channels->Item(0));
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->asyncValues_,
            (std::vector<std::pair<double, double>>{{1.0, 2.5}, {2.0, 2.5}}));
}

// OnStartAcq stops the timer. OnAfterCalcMath and OnGetSetupData then poll once each, giving 2,
// and firing the stopped timer polls nothing.
TEST_F(Notifications, AcquisitionAndSetupScreenPollTheEngineInsteadOfTheTimer) {
  ASSERT_EQ(plugin_->OnStartAcq(), host::kOk);
  ASSERT_EQ(plugin_->OnAfterCalcMath(), host::kOk);
  ASSERT_EQ(plugin_->OnGetSetupData(), host::kOk);
  EXPECT_EQ(Query().polls, 2);
  EXPECT_EQ(runtime::FireTimers("Test.PollTimer"), 0);
}

// With reentry on, the poll fires the timers from inside itself, yet the count stays 1. The later
// OnAfterCalcMath still polls, so the block on nesting is lifted once the first poll ends.
TEST_F(Notifications, PollDoesNotReenterItself) {
  ASSERT_EQ(plugin_->NewSetup(), host::kOk);
  ASSERT_EQ(Event(kEventSetReentry, true), host::kOk);
  runtime::FireTimers("Test.PollTimer");
  EXPECT_EQ(Query().polls, 1);
  ASSERT_EQ(plugin_->OnAfterCalcMath(), host::kOk);
  EXPECT_EQ(Query().polls, 2);
}

// The group's removal counter stays 0 and the status channel is still among the host's channels,
// so ClearChannelsInstance lets go of the channels without removing them.
TEST_F(Notifications, ClearChannelsInstanceOnlyLetsTheChannelsGo) {
  ASSERT_EQ(plugin_->NewSetup(), host::kOk);
  ASSERT_EQ(plugin_->ClearChannelsInstance(), host::kOk);
  EXPECT_EQ(app_->pluginData->group->removed, 0);
  EXPECT_EQ(app_->CountChannels(kStatusChannelName), 1);
}

// The question goes through runtime::ShowMessage to the installed service. The scripted No comes
// back as the event result, and the service records the question text exactly once.
TEST_F(Notifications, PluginQuestionsReachTheProcessWideMessageService) {
  auto scripted = std::make_shared<common::ScriptedMessageService>();
  scripted->answers.push_back(common::MessageAnswer::kNo);
  runtime::InstallMessageService(scripted);
  host::Variant answer;
  EXPECT_EQ(Event(kEventAsk, std::string("Proceed?"), &answer), host::kOk);
  // Uninstalled before the checks, so a failing ASSERT below cannot leave the scripted service in
  // place for later tests.
  runtime::InstallMessageService(nullptr);
  EXPECT_EQ(answer.AsInt(), static_cast<std::int32_t>(common::MessageAnswer::kNo));
  ASSERT_EQ(scripted->messages.size(), 1u);
  EXPECT_EQ(scripted->messages[0].text, "Proceed?");
}

// Calling TearDown here releases the plugin early. The framework calls it again after the body,
// which only resets null pointers and turns scripting off once more.
TEST_F(Notifications, ReleasedPluginTakesItsTimerAlong) {
  EXPECT_EQ(runtime::TimerNames(), std::vector<std::string>{"Test.PollTimer"});
  TearDown();
  EXPECT_TRUE(runtime::TimerNames().empty());
}

}  // namespace
}  // namespace pluginfw::testing

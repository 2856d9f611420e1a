/*
 * Checks the shared runtime library. An installed message service must receive the text and supply
 * the answer, and without a service or a GUI the cautious answer must come back. The scripted
 * tests exercise the process-wide timer list in scripted mode, which the fixture turns on before
 * each test and off after it. The last test creates a QCoreApplication and checks that a timer
 * started in scripted mode moves onto the event loop; since it is only a QCoreApplication, the
 * message default still takes the stderr path.
 */
#include "suite_runtime.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>

namespace runtime {
namespace {

using common::MessageAnswer;
using common::MessageButtons;
using common::MessageKind;

TEST(RuntimeMessages, InstalledServiceSeesTheTextAndGivesItsAnswer) {
  auto scripted = std::make_shared<common::ScriptedMessageService>();
  scripted->answers.push_back(MessageAnswer::kNo);
  InstallMessageService(scripted);
  EXPECT_EQ(ShowMessage(MessageKind::kConfirmation, "Delete?", MessageButtons::kYesNo),
            MessageAnswer::kNo);
  // Uninstalled before the assertions, so a failing ASSERT cannot leave this service in place for
  // later tests.
  InstallMessageService(nullptr);
  ASSERT_EQ(scripted->messages.size(), 1u);
  EXPECT_EQ(scripted->messages[0].text, "Delete?");
  EXPECT_EQ(scripted->messages[0].buttons, MessageButtons::kYesNo);
}

// Without a service and without a GUI nobody can answer: the box must not say yes for him.
TEST(RuntimeMessages, WithoutServiceOrGuiTheCautiousAnswerIsGiven) {
  // The service slot is process-wide, so any service another test left there is cleared first.
  InstallMessageService(nullptr);
  const struct {
    MessageButtons buttons;
    MessageAnswer answer;
  } cases[] = {{MessageButtons::kOk, MessageAnswer::kOk},
               {MessageButtons::kOkCancel, MessageAnswer::kCancel},
               {MessageButtons::kYesNo, MessageAnswer::kNo},
               {MessageButtons::kYesNoCancel, MessageAnswer::kCancel}};
  for (const auto& c : cases) {
    EXPECT_EQ(ShowMessage(MessageKind::kWarning, "no one is there", c.buttons), c.answer);
  }
}

class RuntimeTimers : public ::testing::Test {
 protected:
  void SetUp() override { SetScriptedTimers(true); }
  // The mode is shared by the whole process, so it is restored for the tests that follow.
  void TearDown() override { SetScriptedTimers(false); }
};

TEST_F(RuntimeTimers, ScriptedTimersTickOnlyWhenActiveAndByName) {
  int a = 0, b = 0;
  UiTimer first("First", 100, [&] { ++a; });
  UiTimer second("Second", 100, [&] { ++b; });
  EXPECT_EQ(FireTimers(), 0);
  EXPECT_EQ(TimerInterval("First"), 100);
  EXPECT_EQ(TimerInterval("Third"), -1);
  first.Start();
  second.Start();
  EXPECT_TRUE(IsTimerActive("First"));
  EXPECT_EQ(FireTimers("Second"), 1);
  // Second has already ticked once, so afterwards a is 1 and b is 2; after the stop below only
  // First ticks, bringing a to 2.
  EXPECT_EQ(FireTimers(), 2);
  second.Stop();
  EXPECT_FALSE(IsTimerActive("Second"));
  EXPECT_EQ(FireTimers(), 1);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 2);
}

TEST_F(RuntimeTimers, NamesFollowTheLifetimeOfTheTimers) {
  {
    UiTimer timer("Short", 10, [] {});
    EXPECT_EQ(TimerNames(), std::vector<std::string>{"Short"});
  }
  EXPECT_TRUE(TimerNames().empty());
}

TEST_F(RuntimeTimers, ATickMayFireNestedAndDestroyOtherTimers) {
  std::unique_ptr<UiTimer> victim;
  int nested = 0;
  UiTimer killer("Killer", 10, [&] {
    victim.reset();
    ++nested;
    if (nested == 1) FireTimers("Killer");
  });
  // Comes after the killer in the list, so the outer round reaches it only after it is gone.
  victim = std::make_unique<UiTimer>("Victim", 10, [] { FAIL() << "destroyed timer ticked"; });
  killer.Start();
  victim->Start();
  // The outer round ticks Killer, whose tick destroys Victim and runs a nested round in which
  // Killer ticks again. Back in the outer round, Victim is no longer alive and is skipped, so the
  // count is 1.
  EXPECT_EQ(FireTimers(), 1);
  EXPECT_EQ(nested, 2);
}

TEST(RuntimeEventLoopTimers, AnActiveTimerRunsOnTheEventLoopAfterLeavingScriptedMode) {
  // Static, so the application and the argc and argv it refers to exist once and outlive the test.
  static int argc = 1;
  static char name[] = "suite_runtime_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);

  SetScriptedTimers(true);
  int ticks = 0;
  UiTimer timer("Loop", 1, [&] { ++ticks; });
  timer.Start();
  SetScriptedTimers(false);
  QElapsedTimer waited;
  waited.start();
  while (ticks == 0 && waited.elapsed() < 10000) QCoreApplication::processEvents();
  EXPECT_GT(ticks, 0);
  // Stop destroys the QTimer, so the further event processing below must add no tick.
  timer.Stop();
  const int stoppedAt = ticks;
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, stoppedAt);
}

}  // namespace
}  // namespace runtime

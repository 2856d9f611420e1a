/*
 * Checks PageMachine page changes over ShellRig. Entering the channel setup docks the host's setup
 * screen into the view's panel window, and leaving it undocks the screen and stops the host.
 * Asking for a page whose prerequisites are missing falls back one step, from measure to points
 * setup and from points setup to channel setup, and shows a warning each time.
 */
#include "modalyx/app/shell/page_machine.hpp"

#include "modalyx/app/shell/tests/shell_rig.hpp"

namespace appshell::testing {
namespace {

TEST_F(ShellRig, ChannelSetupDocksTheHostScreenAndLeavingUndocksAndStops) {
  pages->ChangeMainMenu(kChannelSetupPage);
  // 4711 is the handle RecordingViews::SetupPanelWindow returns, so docking shows up as the host's
  // parent window.
  EXPECT_EQ(app->ParentWindow(), 4711);
  EXPECT_TRUE(app->SetupScreenVisible());
  EXPECT_TRUE(app->IsSetupMode()) << "live mode shows the channels in setup mode";
  EXPECT_TRUE(views.setupActions);
  EXPECT_EQ(views.pressed, kChannelSetupPage);
  EXPECT_EQ(views.resizes, 1);

  pages->ChangeMainMenu(kEmptyPage);
  EXPECT_EQ(app->ParentWindow(), 0);
  EXPECT_FALSE(app->SetupScreenVisible());
  EXPECT_EQ(app->Acquisition()->State(), 0) << "leaving the channel setup stops the host";
  EXPECT_FALSE(views.setupActions);
  EXPECT_EQ(views.caption, kMainCaption);
}

TEST_F(ShellRig, MeasurePageFallsBackToThePointsSetupAndThatToTheChannelSetup) {
  pages->ChangeMainMenu(kPointsSetupPage);
  ASSERT_EQ(pages->CurrentPage(), kPointsSetupPage);
  EXPECT_EQ(views.optionsPanelOn, kPointsSetupPage);
  EXPECT_TRUE(views.setupToolbar);

  // With no response entries the measure page is refused, and the points setup stays current.
  calc.RespEntries.clear();
  pages->ChangeMainMenu(kMeasurePage);
  EXPECT_EQ(pages->CurrentPage(), kPointsSetupPage);
  EXPECT_EQ(MessageTexts().back(), session::kNoResponseWarning);

  // With only one used channel the points setup sends the user back to the channel setup.
  calc.Clear();
  // Only the first channel stays used, and calc was cleared, so PrepareChannelEntries builds a new
  // assignment, which the test expects to be refused.
  const auto channels = app->Data()->Channels();
  for (int i = 1; i < channels->Count(); ++i) channels->Item(i)->SetUsed(false);
  pages->ChangeMainMenu(kPointsSetupPage);
  EXPECT_EQ(pages->CurrentPage(), kChannelSetupPage);
  EXPECT_EQ(views.pressed, kChannelSetupPage);
  EXPECT_EQ(MessageTexts().back(), project::kTooFewChannelsWarning);
}

}  // namespace
}  // namespace appshell::testing

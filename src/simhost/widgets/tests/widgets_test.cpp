/*
 * Qt widget tests of the host. Each test gets a fresh host from CreateQtHost and drives it through
 * the app's setters or directly through the widgets. They check that the setup screen docks into a
 * parent window and follows its placement, that the lab panel moves the hammer only within the
 * lab's nodes, that table edits reach the channels or are rolled back with a message, and that the
 * hardware dialog stays open on a bad rate and applies a good one.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "simhost/widgets/lab_panel.hpp"
#include "simhost/widgets/qt_host.hpp"

namespace simhost {
namespace {

class Widgets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // argc and argv are static because QApplication keeps references to them for its whole life;
    // one application serves the whole suite.
    static int argc = 1;
    static char name[] = "simhost_widgets_tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
  }
  // Creates a new host for each test, so no setting carries over from the test before.
  void SetUp() override { host_ = CreateQtHost(); }

  SimApp& App() { return *host_.app; }
  QtHost host_;
};

TEST_F(Widgets, SetupScreenDocksIntoTheParentWindowAndFollowsItsPlacement) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  // Placement goes through the app, and the presenter moves the screen on each change, as the
  // width change below shows.
  App().SetParentWindow(window.winId());
  App().SetTop(20);
  App().SetLeft(10);
  App().SetHeight(200);
  App().SetWidth(300);
  App().SetSetupScreenVisible(true);
  SetupScreen* screen = host_.presenter->Screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->parentWidget(), &window);
  EXPECT_EQ(screen->geometry(), QRect(10, 20, 300, 200));
  EXPECT_TRUE(screen->isVisible());
  App().SetWidth(400);
  EXPECT_EQ(screen->width(), 400);
  App().SetSetupScreenVisible(false);
  // A zero parent handle detaches the screen as well as hiding it.
  App().SetParentWindow(0);
  EXPECT_FALSE(screen->isVisible());
  EXPECT_EQ(screen->parentWidget(), nullptr);
}

// The person at the structure moves the hammer while the acquisition runs: the next hits go
// to the new point.
TEST_F(Widgets, LabPanelMovesTheHammer) {
  LabPanel panel(App().GetEngine());
  EXPECT_EQ(panel.findChild<QLabel*>("HammerPointLabel")->text(), "1Z+");
  App().SetRunMode(host::kRunModeModalyx);
  EXPECT_FALSE(panel.MoveTo("9Z+")) << "the default beam has nodes 1 to 8";
  EXPECT_NE(panel.Message().indexOf("nodes 1 to 8"), -1);
  EXPECT_FALSE(panel.MoveTo("abc"));
  // Lower case is accepted because the panel upper-cases the label.
  EXPECT_TRUE(panel.MoveTo("3y-"));
  // Advances samples so the lab hits again, now at the new point.
  App().AdvanceSamples(256);
  EXPECT_EQ(App().Lab().ExcitationPoint(), (PointLabel{3, 'Y', -1}));
  // Two steps from node 3 reach node 5, keeping the direction and sign.
  panel.Step(+1);
  panel.Step(+1);
  EXPECT_EQ(panel.findChild<QLabel*>("HammerPointLabel")->text(), "5Y-");
  // Ten more steps run past the last node; Step clamps there.
  for (int i = 0; i < 10; ++i) panel.Step(+1);
  EXPECT_EQ(App().GetEngine().HammerPoint()->node, 8) << "stays at the last node";
  EXPECT_EQ(App().Data()->Channels()->Item(0)->Name(), "1Z+") << "the channel keeps its name";
}

TEST_F(Widgets, ChannelTableEditsTheChannels) {
  QWidget window;
  window.show();
  App().SetParentWindow(window.winId());
  App().SetSetupScreenVisible(true);
  SetupScreen* screen = host_.presenter->Screen();
  QTableWidget* table = screen->Table();
  ASSERT_EQ(table->rowCount(), 17);
  auto channel = App().Data()->InputChannels()->Item(2);
  EXPECT_EQ(table->item(2, ChannelTable::kName)->text(), "2Z+");
  table->item(2, ChannelTable::kName)->setText("5X-");
  EXPECT_EQ(channel->Name(), "5X-");
  table->item(2, ChannelTable::kUsed)->setCheckState(Qt::Checked);
  EXPECT_TRUE(channel->Used());
  // The refused maximum leaves the old 500 both in the channel and in the reloaded cell.
  table->item(2, ChannelTable::kRangeMax)->setText("-900");  // below the minimum
  EXPECT_FALSE(screen->Message().isEmpty());
  EXPECT_EQ(channel->RangeMax(), 500);
  EXPECT_EQ(table->item(2, ChannelTable::kRangeMax)->text(), "500");
  table->item(2, ChannelTable::kSource)->setText("sine frequency=7");
  EXPECT_TRUE(screen->Message().isEmpty());
  // An unknown source is named in the message.
  table->item(2, ChannelTable::kSource)->setText("laser");
  EXPECT_NE(screen->Message().toStdString().find("laser"), std::string::npos);
}

TEST_F(Widgets, HardwareDialogSetsTheRateAndSourcesOrExplainsWhyNot) {
  App().ShowHardwareSetup(false);
  HardwareDialog* dialog = host_.presenter->Dialog();
  ASSERT_NE(dialog, nullptr);
  // With a rate that is not a number, accept goes through done, Apply fails, and the dialog stays
  // visible.
  dialog->SampleRate()->setEditText("abc");
  dialog->accept();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->Message().isEmpty());
  dialog->SampleRate()->setEditText("5120");
  dialog->Excitation()->setCurrentText("shaker");
  dialog->accept();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(App().SampleRate(), 5120.0);
  EXPECT_EQ(App().GetEngine().CurrentSetup().lab.modal.excitation, "shaker");
}

}  // namespace
}  // namespace simhost

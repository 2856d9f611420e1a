// The setup page's and the hardware page's behaviour over a real engine on the replacement
// host: buttons and selection, editable cells per rig type, the cycles edit, the VALUE scale,
// rig type changes and apply with bad fields, and the trigger shortcut's order of host calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>

#include "pages/hardware_page_logic.hpp"
#include "pages/setup_page_logic.hpp"
#include "simhost/app.hpp"

namespace benchor {
namespace {
namespace fs = std::filesystem;

// Only channels 8 and 15 and an added cycle-count channel are used, so the name pick list is None
// plus these three. Tests find their items by name, not by a fixed index.
simhost::Setup CycleSetup() {
  simhost::Setup setup = simhost::DefaultSetup();
  setup.sampleRate = 1000;
  // Every default channel is turned off first, so only the channels switched on below count as
  // used.
  for (auto& c : setup.channels) c.used = false;
  setup.channels[8].used = true;   // Speed
  setup.channels[15].used = true;  // Sine
  simhost::ChannelProperties cycle;
  cycle.key = simhost::MakeChannelKey(1, 40);
  cycle.name = "Cycle count";
  cycle.unit = "-";
  cycle.used = true;
  cycle.rangeMin = 0;
  cycle.rangeMax = 1e9;
  cycle.source = "cycle period=0.5";
  setup.channels.push_back(cycle);
  return setup;
}

class BenchorPages : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "benchor_pages_tests";
    static char* argv[] = {name, nullptr};
    // One QApplication serves the whole process. argc and argv are static because Qt requires them
    // to stay valid for the application's lifetime.
    if (!QApplication::instance()) new QApplication(argc, argv);
    // The folder name carries the process id and the test name, so tests and parallel runs never
    // share an ini file. It is removed first so leftovers from an earlier run are discarded.
    dir_ = fs::temp_directory_path() /
           ("benchor_pages_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Addons");
    simhost::Options options;
    options.defaultSetup = CycleSetup();
    app_ = simhost::CreateApp(options);
    // The engine is not initiated here; Start does that once a test has chosen its rig type.
    engine_ = std::make_unique<BenchorEngine>(dir_ / "Addons", dir_);
  }
  void TearDown() override {
    engine_.reset();
    fs::remove_all(dir_);
  }
  // The engine on the host with the given rig type.
  void Start(int rigType) {
    // The ini is written before Initiate, so the engine starts with this rig type and port.
    common::IniFile ini(dir_ / "Addons" / "Benchor.ini");
    ini.WriteInteger("GeneralSettings", "BenchorType", rigType);
    // A device that is no serial port: the tests never open a real one.
    ini.WriteString("RS232Device", "Port", "/dev/null");
    engine_->Initiate(app_);
  }

  fs::path dir_;
  std::shared_ptr<simhost::SimApp> app_;
  std::unique_ptr<BenchorEngine> engine_;
};

// Trace: 0 outputs give 2 rows and only Add. Three Adds leave row 3 selected. Selecting row 1 and
// deleting leaves 2 outputs with max(1, 0) = 1 selected. Down moves to row 2, the last row, so
// down turns off.
TEST_F(BenchorPages, ButtonsFollowTheSelectionAndDeleteKeepsTheRowAbove) {
  Start(kIndiMasterRs232);
  SetupPageLogic page(*engine_);
  engine_->Outputs().clear();
  // Without outputs: the header and one empty row, nothing editable, only Add.
  EXPECT_EQ(page.RowCount(), 2);
  EXPECT_FALSE(page.CanEdit(1, kColumnName));
  ButtonStates b = page.Buttons();
  EXPECT_TRUE(b.add);
  EXPECT_FALSE(b.remove || b.up || b.down);

  for (int i = 0; i < 3; ++i) page.Add();
  EXPECT_EQ(page.RowCount(), 4);
  EXPECT_EQ(page.SelectedRow(), 3);
  ASSERT_TRUE(page.Select(1));
  b = page.Buttons();
  EXPECT_TRUE(b.remove && b.down);
  EXPECT_FALSE(b.up);
  page.Delete();
  EXPECT_EQ(page.SelectedRow(), 1);
  EXPECT_EQ(engine_->Outputs().size(), 2u);
  page.Down();
  EXPECT_EQ(page.SelectedRow(), 2);
  b = page.Buttons();
  EXPECT_TRUE(b.up && b.remove);
  EXPECT_FALSE(b.down);
  // Row 0 maps to no output, so Select refuses it.
  EXPECT_FALSE(page.Select(0));  // the header row is no data row
}

TEST_F(BenchorPages, CellsAndPickListsFollowTheRigType) {
  Start(kIndiMasterRs232);
  SetupPageLogic page(*engine_);
  engine_->Outputs().clear();
  page.Add();
  const std::vector<std::string> names = page.PickList(kColumnName);
  ASSERT_EQ(names.front(), "None");
  const auto cycle = std::find(names.begin(), names.end(), "Cycle count");
  ASSERT_NE(cycle, names.end());
  const auto sine = std::find(names.begin(), names.end(), "Sine");
  ASSERT_NE(sine, names.end());
  // The pick index is the item's position in the list returned above, and PickClosed maps it back
  // to the used channel.
  page.PickClosed(1, kColumnName, static_cast<int>(sine - names.begin()));
  EXPECT_EQ(page.NameText(1), "Sine");
  page.PickClosed(1, kColumnType, kStandardDeviation);
  EXPECT_EQ(page.TypeText(1), "Standard deviation");
  // 17 is past the type list, so PickClosed returns before storing it.
  page.PickClosed(1, kColumnType, 17);  // outside the list: nothing
  EXPECT_EQ(page.TypeText(1), "Standard deviation");
  EXPECT_TRUE(page.CanEdit(1, kColumnType));

  // AK over RS-232 reports current values only; AK over TCP/IP shows the stored types.
  engine_->SetRigType(kAkRs232, false);
  // The output is added again after the switch, so row 1 is a data row for the checks below.
  page.Add();
  engine_->Outputs()[0].type = kMaximum;
  // The stored Maximum is ignored on AK RS-232. The type column is locked because AK is not one of
  // the three editable types, while the name column stays editable.
  EXPECT_EQ(page.TypeText(1), "Actual");
  EXPECT_FALSE(page.CanEdit(1, kColumnType));
  EXPECT_TRUE(page.CanEdit(1, kColumnName));
  EXPECT_FALSE(page.CyclesVisible());
  engine_->SetRigType(kAkTcp, false);
  page.Add();
  engine_->Outputs()[0].type = kMaximum;
  // AK over TCP/IP shows the stored type but still does not allow it to be edited.
  EXPECT_EQ(page.TypeText(1), "Maximum");
  EXPECT_FALSE(page.CanEdit(1, kColumnType));
}

TEST_F(BenchorPages, CyclesEditTakesIntegersOnlyAndAtLeastOne) {
  Start(kPumaTcp);
  SetupPageLogic page(*engine_);
  EXPECT_TRUE(page.CyclesVisible());
  // "0" parses but is raised to the minimum of 1.
  EXPECT_TRUE(page.CyclesEdited("0"));
  EXPECT_EQ(engine_->Cycles(), 1);
  EXPECT_TRUE(page.CyclesEdited("250"));
  // Each bad text returns false and leaves the earlier 250 in place.
  for (const char* bad : {"abc", "", "12x", "1.5"}) {
    EXPECT_FALSE(page.CyclesEdited(bad)) << bad;
    EXPECT_EQ(engine_->Cycles(), 250) << bad;
  }
}

TEST_F(BenchorPages, TheValueScaleMarksTheValueWithinTheDisplayRange) {
  Start(kIndiMasterRs232);
  SetupPageLogic page(*engine_);
  engine_->Outputs().clear();
  page.Add();
  ValueCell unbound = page.Value(1);
  EXPECT_FALSE(unbound.bound);
  // The unbound cell formats the default minimum -10 at 15 digits as "-10".
  EXPECT_EQ(unbound.minimumText, "-10");
  const auto names = page.PickList(kColumnName);
  page.PickClosed(1, kColumnName,
                  static_cast<int>(std::find(names.begin(), names.end(), "Sine") - names.begin()));
  ChannelOut& out = engine_->Outputs()[0];
  struct Case {
    double value;
    std::optional<double> marker;
  };
  // Sine's display range is -10 … 10.
  for (const Case& c : {Case{5, 0.75}, Case{-10, std::nullopt}, Case{-12, std::nullopt},
                        Case{10, 1.0}, Case{14, 1.2}}) {
    out.value = c.value;
    const ValueCell cell = page.Value(1);
    EXPECT_EQ(cell.unitText, "[V]");
    ASSERT_EQ(cell.marker.has_value(), c.marker.has_value()) << c.value;
    if (c.marker) {
      EXPECT_NEAR(*cell.marker, *c.marker, 1e-12) << c.value;
    }
  }
  out.value = 1.23456789;
  // Six significant digits round 1.23456789 to "1.23457".
  EXPECT_EQ(page.Value(1).valueText, "1.23457");
  // 20 plus the four column widths is 680; a 400-pixel page caps it at 400.
  EXPECT_EQ(SetupPageLogic::GridWidth(2000), 680);
  EXPECT_EQ(SetupPageLogic::GridWidth(400), 400);
}

TEST_F(BenchorPages, ChoosingARigTypeEmptiesTheOutputsAndApplyRepairsBadFields) {
  Start(kIndiMasterRs232);
  engine_->SetCycles(33);
  engine_->AddOutput();
  HardwarePageLogic hardware(*engine_);
  HardwareFields f = hardware.Load(true);
  EXPECT_EQ(f.rigType, kIndiMasterRs232);
  EXPECT_EQ(HardwarePageLogic::ViewFor(kIndiMasterRs232).notebookPage, kPageIndiMaster);

  // TypeChanged switches the engine at once: the outputs are emptied and the cycles set to 33
  // before become 120.
  f = hardware.TypeChanged(kAkRs232);
  EXPECT_TRUE(engine_->Outputs().empty());
  EXPECT_EQ(engine_->Cycles(), 120);
  EXPECT_EQ(engine_->RigType(), kAkRs232);
  f.endChars[0] = "1";
  f.endChars[1] = "Q";
  f.endChars[2] = "";
  // The expectations show the bad end characters "1" and "" replaced by 'a' and 'n', while the
  // valid "Q" is kept.
  hardware.Apply(f);
  auto* serial = dynamic_cast<SerialLink*>(engine_->Link());
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->endChars[0], 'a');
  EXPECT_EQ(serial->endChars[1], 'Q');
  EXPECT_EQ(serial->endChars[2], 'n');

  f = hardware.TypeChanged(kPumaTcp);
  const HardwareView lan = HardwarePageLogic::ViewFor(kPumaTcp);
  EXPECT_EQ(lan.notebookPage, kPageLan);
  EXPECT_FALSE(lan.comVisible);
  // Each of a non-number, 0, a port above 65535 and an empty text leaves the link on port 22221.
  for (const char* port : {"abc", "0", "70000", ""}) {
    f.tcpPort = port;
    hardware.Apply(f);
    auto* tcp = dynamic_cast<TcpLink*>(engine_->Link());
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp->port, 22221) << port;
  }
  f.tcpPort = "23000";
  // The peer list is split at commas and each entry trimmed of blanks.
  f.allowedPeers = " 10.0.0.7 , 10.0.0.8";
  hardware.Apply(f);
  auto* tcp = dynamic_cast<TcpLink*>(engine_->Link());
  EXPECT_EQ(tcp->port, 23000);
  EXPECT_EQ(tcp->allowedPeers, (std::vector<std::string>{"10.0.0.7", "10.0.0.8"}));
  EXPECT_EQ(engine_->RemoteState(), 0);
}

TEST_F(BenchorPages, TheTriggerShortcutSetsCycleDrivenRestartsInOrder) {
  Start(kIndiMasterRs232);
  SetupPageLogic page(*engine_);
  ASSERT_NE(engine_->CycleChannel(), nullptr);
  // Shift without Ctrl, and Shift+Ctrl with another modifier, both return false.
  EXPECT_FALSE(page.TriggerShortcut(true, false, false));
  EXPECT_FALSE(page.TriggerShortcut(true, true, true));
  auto trigger = app_->Trigger();
  EXPECT_EQ(trigger->StopTrigger()->Conditions(0)->Count(), 0);
  // A condition the user had is replaced.
  trigger->StartTrigger()->Conditions(1)->Add()->SetKind(2);
  ASSERT_TRUE(page.TriggerShortcut(true, true, false));
  EXPECT_EQ(trigger->StartTrigger()->Conditions(1)->Count(), 0);
  ASSERT_EQ(trigger->StartTrigger()->Conditions(0)->Count(), 1);
  const auto start = trigger->StartTrigger()->Conditions(0)->Item(0);
  EXPECT_EQ(start->Kind(), 0);
  EXPECT_EQ(start->Setting(0), 1);
  EXPECT_EQ(start->Channels()->Item(0)->Name(), "Cycle count");
  const auto stop = trigger->StopTrigger()->Conditions(0)->Item(0);
  EXPECT_EQ(stop->Kind(), 6);
  EXPECT_EQ(stop->Level(), 100.0);
  EXPECT_EQ(app_->TriggerMode(), 2);
  // Trigger settings 0 to 3 are all cleared by the shortcut.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(trigger->Setting(i));
  // The stop trigger now counts cycles: with acquisition running the auto-restart check box
  // shows.
  app_->SetRunMode(host::kRunModeScope);
  EXPECT_TRUE(page.AutoRestartVisible());

  // Without a cycle-count channel the shortcut does nothing.
  engine_->ReleaseChannels();
  // After ReleaseChannels the engine has no cycle channel, so the shortcut returns false before
  // touching the host.
  EXPECT_FALSE(page.TriggerShortcut(true, true, false));
}

}  // namespace
}  // namespace benchor

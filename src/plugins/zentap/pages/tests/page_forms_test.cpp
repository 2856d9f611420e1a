// The Qt pages, offscreen: the setup page's combos, tabs and grid (clicks, the name editor,
// what it draws), the channel setup dialog's fields, red marks and buttons, the hardware tree
// and reconnect, the conflict resolver's panels, buttons and drops, and the plugin-facing
// calls on the simulated modules.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "model_control.hpp"
#include "platform/es400/es400_sim.h"
#include "plugins/zentap/pages/channel_setup_form.hpp"
#include "plugins/zentap/pages/zentap_pages.hpp"

namespace zentap::pages::testing {
namespace {

// QApplication keeps the argc and argv it is given beyond this call, so both are static. Only the
// first call creates the application, and it is never deleted, so every test in the process shares
// it.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "zentap_pages_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Stands in for the real dialogs. ChooseColor returns answer, and an empty answer acts as a
// cancelled choice. ChannelSetup only records the channel it was asked to show.
class AnsweringDialogs : public PageDialogs {
 public:
  std::optional<std::int32_t> ChooseColor(std::int32_t) override { return answer; }
  void ChannelSetup(TES4xxChannel& channel) override { setups.push_back(&channel); }
  std::optional<std::int32_t> answer;
  std::vector<TES4xxChannel*> setups;
};

// Channels 0 to 3 belong to the kTypeES411 module on chain 0, and channels 4 to 11 to the
// kTypeES420 module on chain 1.
class ZentapForms : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    TES4xxChain& a = model_.AddChain("192.168.40.10");
    TES4xxChain& b = model_.AddChain("192.168.40.20");
    model_.AddModule(a, kTypeES411, 411001);
    model_.AddModule(b, kTypeES420, 420001);
  }
  ModelControl model_;
  AnsweringDialogs dialogs_;
};

TEST_F(ZentapForms, SetupPageCombosAndTabs) {
  TSetupFrame frame(model_, dialogs_);
  frame.resize(862, 400);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QComboBox* fast = frame.FastSampleRateComboBox();
  EXPECT_EQ(fast->objectName(), "FastSampleRateComboBox");
  // The six entries come from fastPeriods. The first period, 1000000, reads "10", and the current
  // period, 100000, selects "100".
  ASSERT_EQ(fast->count(), 6);
  EXPECT_EQ(fast->itemText(0), "10");
  EXPECT_EQ(fast->currentText(), "100");
  // This is kRateDropDownRows.
  EXPECT_EQ(fast->maxVisibleItems(), 20);
  EXPECT_TRUE(fast->isEnabled());
  // "50" is the text of the slow period 200000, the model's default.
  EXPECT_EQ(frame.SlowSampleRateComboBox()->currentText(), "50");
  // Emitting activated imitates the user picking entry 4, whose period is 50000. Only CheckLowPass
  // is logged because SetFastPeriod does not write to the log.
  emit fast->activated(4);
  EXPECT_EQ(model_.fastPeriod, 50000u);
  EXPECT_EQ(model_.log, (std::vector<std::string>{"CheckLowPass"}));

  QTabBar* tabs = frame.ChainsTabControl();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1), "Chain 1 (IP:192.168.40.20)");
  // The header plus the 4 channels of chain 0's module; after switching tabs, the header plus the
  // 8 channels of chain 1's module.
  EXPECT_EQ(frame.Logic().RowCount(), 5);
  tabs->setCurrentIndex(1);
  EXPECT_EQ(frame.Logic().RowCount(), 9);

  // HideFrame takes the selections.
  fast->setCurrentIndex(0);
  // Setting the current index alone changes no period; the test expects TakeSelectedRates to write
  // fast entry 0 (1000000) and slow entry 1 (1000000).
  frame.SlowSampleRateComboBox()->setCurrentIndex(1);
  frame.TakeSelectedRates();
  EXPECT_EQ(model_.fastPeriod, 1000000u);
  EXPECT_EQ(model_.slowPeriod, 1000000u);

  // A frame built while the plugin supplies the clock starts with the fast combo disabled.
  model_.supplying = true;
  TSetupFrame supplying(model_, dialogs_);
  EXPECT_FALSE(supplying.FastSampleRateComboBox()->isEnabled());
}

TEST_F(ZentapForms, GridClicksAndTheNameEditor) {
  TSetupFrame frame(model_, dialogs_);
  frame.resize(862, 400);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  TSetupGrid* grid = frame.Grid();
  QWidget* view = grid->viewport();
  // Channel 1 is the second channel of chain 0's module, so it sits in grid row 2, because row 0
  // is the header.
  TES4xxChannel& c = model_.Channel(1);

  // Channels start as used, so the first click clears used and the second click sets it again.
  QTest::mouseClick(view, Qt::LeftButton, {}, grid->CellRect(2, kOnOffColumn).center());
  EXPECT_FALSE(c.used);
  QTest::mouseClick(view, Qt::LeftButton, {}, grid->CellRect(2, kOnOffColumn).center());
  EXPECT_TRUE(c.used);
  // The header is no channel.
  QTest::mouseClick(view, Qt::LeftButton, {}, grid->CellRect(0, kOnOffColumn).center());
  EXPECT_TRUE(model_.Channel(0).used);

  // The color dialog will return this value, so the click on the COLOR cell stores it in the
  // channel.
  dialogs_.answer = 0x00FF00;
  QTest::mouseClick(view, Qt::LeftButton, {}, grid->CellRect(2, kColorColumn).center());
  EXPECT_EQ(c.color, 0x00FF00);
  // Row 3 holds Channel(2), and the click hands exactly that channel to ChannelSetup.
  QTest::mouseClick(view, Qt::LeftButton, {}, grid->CellRect(3, kSetupColumn).center());
  EXPECT_EQ(dialogs_.setups, (std::vector<TES4xxChannel*>{&model_.Channel(2)}));

  // A click on the NAME cell opens a line editor filled with the current name: position 1, index
  // 1.
  QTest::mouseClick(view, Qt::LeftButton, {}, grid->CellRect(2, kNameColumn).center());
  QLineEdit* editor = grid->Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Channel11");
  editor->setText("Torque");
  // Return ends the editor, which removes it, and sends the name through SetChannelName. "Name:1"
  // is the only log entry because the toggles and the color change call no logged setter.
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(grid->Editor(), nullptr);
  EXPECT_EQ(c.name, "Torque");
  EXPECT_EQ(model_.log, (std::vector<std::string>{"Name:1"}));
}

TEST_F(ZentapForms, GridDrawsCellsAndPreviewBars) {
  TES4xxChannel& inRange = model_.Channel(0);
  // -1..1 lies inside the default raw range of -10..10, while 0..20 on the next channel goes past
  // 10 and so draws red.
  inRange.previewMinimum = -1;
  inRange.previewMaximum = 1;
  TES4xxChannel& outside = model_.Channel(1);
  outside.previewMinimum = 0;
  outside.previewMaximum = 20;
  TSetupFrame frame(model_, dialogs_);
  frame.resize(862, 400);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  TSetupGrid* grid = frame.Grid();
  // grab paints the viewport into an image, and the pixel offsets below are taken from each cell's
  // top-left corner.
  const QImage image = grid->viewport()->grab().toImage();
  const auto at = [&](int row, int column, int dx, int dy) {
    const QRect r = grid->CellRect(row, column);
    return QColor(image.pixel(r.left() + dx, r.top() + dy));
  };
  EXPECT_EQ(at(1, kNameColumn, 1, 1), QColor(Qt::black));
  // Raw column of row 1: -1..1 V of -10..10 V is lime in the middle only.
  const int raw = grid->CellRect(1, kRawColumn).width();
  // A cell 30 px high has its bar on rows 16 to 27, so y = 22 lies inside the bar. The band -1..1
  // covers only the middle of -10..10, so x = 3 near the left edge falls outside it.
  EXPECT_EQ(at(1, kRawColumn, raw / 2, 22), QColor(0, 255, 0));
  EXPECT_NE(at(1, kRawColumn, 3, 22), QColor(0, 255, 0));
  // Row 2 reaches beyond the range: red across.
  EXPECT_EQ(at(2, kRawColumn, 1, 16), QColor(Qt::red));
  EXPECT_EQ(at(2, kRawColumn, raw / 4, 22), QColor(Qt::red));
  EXPECT_EQ(at(2, kRawColumn, raw * 3 / 4, 22), QColor(Qt::red));

  // With the modules stopped, ShowsValues is false, and the next grab repaints the same cell
  // without a bar.
  model_.mode = RunMode::kStopped;
  const QImage stopped = grid->viewport()->grab().toImage();
  const QRect r = grid->CellRect(1, kRawColumn);
  EXPECT_NE(QColor(stopped.pixel(r.left() + raw / 2, r.top() + 22)), QColor(0, 255, 0));
}

TEST_F(ZentapForms, ChannelSetupDialogLoadsMarksAndStores) {
  TES411Channel& v = model_.Channel<TES411Channel>(1);
  // The test expects sensorMv 5000 to appear as "5" in the supply field and lowPassMHz 8000 to
  // select the "8" entry.
  v.sensorMv = 5000;
  v.lowPassMHz = 8000;
  TChannelSetupForm form(model_, v, dialogs_);
  EXPECT_EQ(form.windowTitle(), "Channel setup for Channel11");
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.SupplyEdit()->text(), "5");
  EXPECT_EQ(form.LowPassCombo()->count(), 6);
  // A default entry followed by the five choices allowed at the fast period 100000.
  EXPECT_EQ(form.LowPassCombo()->itemText(0), "Default (40)");
  EXPECT_EQ(form.LowPassCombo()->currentText(), "8");
  EXPECT_EQ(form.RangeCombo()->currentText(), "-10  to  10 V");
  EXPECT_EQ(form.AbsMinEdit()->text(), "Automatic");
  // A TES411Channel gets a range combo but no thermocouple combo; the ES420 test expects the
  // reverse.
  EXPECT_EQ(form.ThermocoupleCombo(), nullptr);

  struct Case {
    QLineEdit* field;
    const char* text;
    bool red;
  };
  // The supply field rejects "2" but takes "12,5" with a comma decimal. "Automatic" is valid for
  // the limits but not for K.
  const Case cases[] = {
      {form.SupplyEdit(), "2", true},
      {form.SupplyEdit(), "12,5", false},
      {form.AbsMinEdit(), "x", true},
      {form.AbsMinEdit(), "-1,5", false},
      {form.AbsMaxEdit(), "Automatic", false},
      {form.KEdit(), "Automatic", true},
      {form.NEdit(), "0.5", false},
  };
  // IsRed is read right after each setText, so each case checks the mark the field shows for that
  // text alone.
  for (const Case& c : cases) {
    c.field->setText(c.text);
    EXPECT_EQ(TChannelSetupForm::IsRed(c.field), c.red)
        << c.field->objectName().toStdString() << " " << c.text;
  }
  // K is set to a valid number so that OK does not run with the red "Automatic" left from the
  // cases above.
  form.KEdit()->setText("2");
  dialogs_.answer = 0x0000FF;
  QTest::mouseClick(form.ColorPanel(), Qt::LeftButton);
  form.FirCheck()->setChecked(true);
  // Only channel 1 had FIR checked, yet channel 3 expects firFilter set, so the FIR choice reaches
  // the whole module. The driver work runs between Stop and StartPreview.
  QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(v.sensorMv, 12500u);
  EXPECT_EQ(v.manualMinimum, -1.5);
  EXPECT_FALSE(v.minimumAutomatic);
  EXPECT_EQ(v.k, 2.0);
  EXPECT_EQ(v.n, 0.5);
  EXPECT_EQ(v.color, 0x0000FF);
  EXPECT_TRUE(model_.Channel<TES411Channel>(3).firFilter);
  EXPECT_EQ(model_.log.front(), "Stop");
  EXPECT_EQ(model_.log.back(), "StartPreview");
}

TEST_F(ZentapForms, ChannelSetupCancelChangesNothingAndES420ShowsItsPanel) {
  // Channel 4 is the first channel of the 8-channel module. It gets no range combo, a thermocouple
  // combo of 8 entries starting at entry 3, and a low-pass field where "20" is marked red.
  TES420Channel& t = model_.Channel<TES420Channel>(4);
  TChannelSetupForm form(model_, t, dialogs_);
  EXPECT_EQ(form.RangeCombo(), nullptr);
  ASSERT_NE(form.ThermocoupleCombo(), nullptr);
  EXPECT_EQ(form.ThermocoupleCombo()->count(), 8);
  EXPECT_EQ(form.ThermocoupleCombo()->currentIndex(), 3);
  EXPECT_EQ(form.LowPassEdit()->text(), "Default");
  EXPECT_FALSE(TChannelSetupForm::IsRed(form.LowPassEdit()));
  form.LowPassEdit()->setText("20");
  EXPECT_TRUE(TChannelSetupForm::IsRed(form.LowPassEdit()));
  form.NameEdit()->setText("changed");
  // Cancel sends nothing to the driver, so the log stays empty and the typed name is dropped.
  QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(model_.log.empty());
  EXPECT_EQ(t.name, "Channel10");
}

TEST_F(ZentapForms, HardwareTreeAndReconnect) {
  THWForm form(model_);
  QTreeWidget* tree = form.HardwareTreeView();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* chain = tree->topLevelItem(0);
  // Each chain is a top-level item, already expanded. Under it comes the module as name plus "SN:"
  // and serial, and under that each channel with its range.
  EXPECT_EQ(chain->text(0), "IP: 192.168.40.10");
  EXPECT_TRUE(chain->isExpanded());
  EXPECT_EQ(chain->child(0)->text(0), "ZENTAP-V4 (SN:411001)");
  EXPECT_EQ(chain->child(0)->child(0)->text(0), "Channel 0  (-10V ... 10V)");
  EXPECT_EQ(form.ReConnectButton()->text(), "reconnect ...");
  // The new module joins chain 0, but its channels are appended to the channel list after those of
  // chain 1.
  model_.AddModule(*model_.chains[0], kTypeES411, 411002);
  QTest::mouseClick(form.ReConnectButton(), Qt::LeftButton);
  EXPECT_EQ(model_.log, (std::vector<std::string>{"Discover"}));
  // The tree walks the channel list: the new module's channels come last, under a new root.
  EXPECT_EQ(tree->topLevelItemCount(), 3);
}

// Sends a drag-enter and, only when the target accepts it, a drop, which is the order Qt itself
// uses. sendEvent delivers both events at once, so the result can be checked as soon as this
// returns. The payload names the panel kind and index being dragged.
void DropOnto(TDevicePanel* target, PanelKind kind, int index) {
  QMimeData mime;
  mime.setData(TDevicePanel::kMimeType, TDevicePanel::Payload(kind, index));
  const QPoint at(5, 5);
  QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return;
  QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

TEST_F(ZentapForms, ConflictResolverPanelsButtonsAndDrops) {
  constexpr std::uint32_t V = kTypeES411;
  // The first list fills the current column (SN 1 and 2) and the second fills the setup column (SN
  // 2 and 7). The assertions show that pairing entry i places setup module i in that current row,
  // or in none when it is -1. Here {1, -1} puts SN:2 in row 1 and leaves SN:7 unplaced.
  TChainConfigForm form({{V, 1, 0}, {V, 2, 0}}, {{V, 2, 0}, {V, 7, 1}}, {1, -1});
  EXPECT_EQ(form.windowTitle(), "ZENTAP setup conflict resolver");
  for (const char* b : {"Auto assign", "Assign by SN", "Asign by topology", "OK"}) {
    EXPECT_NE(form.Button(b), nullptr) << b;
  }
  // Each of the two module rows adds 28 px to the height, matching the panel height checked below.
  EXPECT_EQ(form.height(), 30 + 2 * 28 + 40 + 10);
  EXPECT_EQ(form.Panel(PanelKind::kCurrent, 0)->Text(), "SN:1");
  EXPECT_EQ(form.Panel(PanelKind::kAssigned, 1)->Text(), "SN:2");
  // Raised marks an occupied slot: assigned row 1 holds SN:2, and assigned row 0 is empty.
  EXPECT_TRUE(form.Panel(PanelKind::kAssigned, 1)->Raised());
  EXPECT_FALSE(form.Panel(PanelKind::kAssigned, 0)->Raised());
  // The setup panel of a placed module is blank, because its text has moved to the assigned
  // column.
  EXPECT_EQ(form.Panel(PanelKind::kSetup, 0)->Text(), "");
  EXPECT_EQ(form.Panel(PanelKind::kSetup, 1)->Text(), "SN:7");
  EXPECT_EQ(form.Panel(PanelKind::kAssigned, 0)->height(), 28);

  // Stored SN:7 onto the free slot, then that slot back onto the setup column.
  DropOnto(form.Panel(PanelKind::kAssigned, 0), PanelKind::kSetup, 1);
  EXPECT_EQ(form.Logic().Result(), (Pairing{1, 0}));
  EXPECT_EQ(form.Panel(PanelKind::kAssigned, 0)->Text(), "SN:7");
  EXPECT_FALSE(form.Panel(PanelKind::kSetup, 1)->Raised());
  DropOnto(form.Panel(PanelKind::kSetup, 0), PanelKind::kAssigned, 0);
  EXPECT_EQ(form.Logic().Result(), (Pairing{1, -1}));
  // A refused drop changes nothing.
  DropOnto(form.Panel(PanelKind::kAssigned, 1), PanelKind::kSetup, 1);
  EXPECT_EQ(form.Logic().Result(), (Pairing{1, -1}));

  // The test expects topology to pair in order ({0, 1}), SN to place only the serial both columns
  // share ({1, -1}), and Auto to add the remaining module to the free row ({1, 0}).
  QTest::mouseClick(form.Button("Asign by topology"), Qt::LeftButton);
  EXPECT_EQ(form.Logic().Result(), (Pairing{0, 1}));
  EXPECT_EQ(form.Panel(PanelKind::kAssigned, 0)->Text(), "SN:2");
  QTest::mouseClick(form.Button("Assign by SN"), Qt::LeftButton);
  EXPECT_EQ(form.Logic().Result(), (Pairing{1, -1}));
  QTest::mouseClick(form.Button("Auto assign"), Qt::LeftButton);
  EXPECT_EQ(form.Logic().Result(), (Pairing{1, 0}));
  QTest::mouseClick(form.Button("OK"), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

// --- The plugin's calls on the simulated modules ------------------------------------------

es4xx_sim::Api& Sim() {
  // The driver library is opened once per process and never closed. RTLD_LOCAL keeps its symbols
  // out of the global namespace. If loading or resolving fails, ok() reports it, and each test
  // checks that first.
  static void* library = ::dlopen(ZENTAP_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
  static es4xx_sim::Api api = es4xx_sim::Api::resolve(library);
  return api;
}

TEST(ZentapPluginPages, ShowAndHideTheSetupAndHardwarePages) {
  EnsureApplication();
  ASSERT_TRUE(Sim().ok());
  // The simulator is shared by the process, so each test resets it before building its own
  // modules.
  Sim().Reset();
  Sim().SetStepped(true);
  Sim().AddModule(Sim().AddChain("192.168.40.10"), ES4XX_TYPE_ES411, 411001);
  DriverBinding driver;
  // The binding looks for the driver in the directory of the library the simulator was loaded
  // from.
  ASSERT_EQ(driver.Bind(std::filesystem::path(ZENTAP_DRIVER_FILE).parent_path()),
            DriverBinding::State::kUsable);
  TESSystem system(driver);
  system.fastAcquisitionPeriod = 100000;
  system.Discover();
  int rediscovered = 0;
  // The callback counts rediscoveries, so the reconnect below can be checked against it.
  ZentapPages pages(system, driver, [&] { ++rediscovered; });
  AnsweringDialogs dialogs;
  pages.SetDialogs(&dialogs);

  QWidget host;
  host.resize(800, 500);
  host.show();
  // The frame is placed in the host and takes the host's whole rectangle, then follows the host
  // when it is resized.
  ASSERT_TRUE(pages.ShowFrame(&host));
  ASSERT_NE(pages.Frame(), nullptr);
  EXPECT_EQ(pages.Frame()->geometry(), host.rect());
  host.resize(900, 600);
  EXPECT_EQ(pages.Frame()->size(), QSize(900, 600));
  EXPECT_EQ(pages.Frame()->FastSampleRateComboBox()->currentText(), "100");
  pages.Frame()->FastSampleRateComboBox()->setCurrentIndex(0);
  // With no ES420 module the slow combo has no entries, so -1 leaves the slow period at 200000.
  pages.Frame()->SlowSampleRateComboBox()->setCurrentIndex(-1);  // no ES420: no slow entries
  // HideFrame takes fast entry 0 as the period (1000000) and destroys the frame.
  pages.HideFrame();
  EXPECT_EQ(pages.Frame(), nullptr);
  EXPECT_EQ(system.fastAcquisitionPeriod, 1000000u);
  EXPECT_EQ(system.slowAcquisitionPeriod, 200000u);

  ASSERT_TRUE(pages.OnShowHWFrame(&host));
  ASSERT_NE(pages.HWForm(), nullptr);
  QTreeWidget* tree = pages.HWForm()->HardwareTreeView();
  EXPECT_EQ(tree->topLevelItemCount(), 1);
  // A second chain is added in the simulator; the click triggers one rediscovery, and the rebuilt
  // tree shows the new chain.
  Sim().AddModule(Sim().AddChain("192.168.40.11"), ES4XX_TYPE_ES420, 420001);
  QTest::mouseClick(pages.HWForm()->ReConnectButton(), Qt::LeftButton);
  EXPECT_EQ(rediscovered, 1);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "ZENTAP-TH8 (SN:420001)");
  pages.OnHideHWFrame();
  EXPECT_EQ(pages.HWForm(), nullptr);
}

TEST(ZentapPluginPages, TheLoadingResolverShowsTheDialogAndAnswersItsPairs) {
  EnsureApplication();
  ASSERT_TRUE(Sim().ok());
  Sim().Reset();
  Sim().SetStepped(true);
  const ES4xxHandle a = Sim().AddChain("192.168.40.10");
  const ES4xxHandle b = Sim().AddChain("192.168.40.20");
  Sim().AddModule(a, ES4XX_TYPE_ES411, 411001);
  Sim().AddModule(b, ES4XX_TYPE_ES420, 420001);
  DriverBinding driver;
  ASSERT_EQ(driver.Bind(std::filesystem::path(ZENTAP_DRIVER_FILE).parent_path()),
            DriverBinding::State::kUsable);
  TESSystem system(driver);
  system.Discover();
  ZentapPages pages(system, driver);

  // Stored: an ES420 and an ES411 with other serials, on chains 3 and 4.
  const std::vector<ModuleIdentity> stored{{kTypeES420, 9}, {kTypeES411, 8}};
  const std::vector<ModuleIdentity> discovered{{kTypeES411, 411001}, {kTypeES420, 420001}};
  std::vector<std::string> seen;
  // Resolver blocks in the modal dialog, so this zero-delay timer runs inside that dialog's event
  // loop. It reads what the dialog shows, then clicks Auto assign and OK to close it. A failing
  // ASSERT here returns only from the lambda.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TChainConfigForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    seen.push_back(form->windowTitle().toStdString());
    for (PanelKind kind : {PanelKind::kCurrent, PanelKind::kSetup}) {
      for (int i = 0; i < 2; ++i) seen.push_back(form->Panel(kind, i)->Text().toStdString());
    }
    // The chain labels: the connected modules' chains (current and assigned columns), then
    // the stored ones given.
    for (QLabel* label : form->findChildren<QLabel*>()) {
      // Only the chain labels have one-character texts, and findChildren returns them in the order
      // the expected list gives.
      if (label->text().size() == 1) seen.push_back("chain " + label->text().toStdString());
    }
    QTest::mouseClick(form->Button("Auto assign"), Qt::LeftButton);
    QTest::mouseClick(form->Button("OK"), Qt::LeftButton);
  });
  // Resolver returns a callable. The second argument supplies the stored modules' chain numbers,
  // which appear as "chain 3" and "chain 4".
  const Pairing pairing = pages.Resolver(nullptr, [] {
    return std::vector<std::int32_t>{3, 4};
  })(stored, discovered, Pairing{-1, -1});
  // The test expects each stored module to pair with the connected module of the same type: stored
  // 0, the ES420, with connected 1, and stored 1 with connected 0.
  EXPECT_EQ(pairing, (Pairing{1, 0}));
  EXPECT_EQ(seen, (std::vector<std::string>{"ZENTAP setup conflict resolver", "SN:411001",
                                            "SN:420001", "SN:9", "SN:8", "chain 0", "chain 1",
                                            "chain 0", "chain 1", "chain 3", "chain 4"}));
}

}  // namespace
}  // namespace zentap::pages::testing

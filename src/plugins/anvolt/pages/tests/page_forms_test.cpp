// The forms offscreen over the in-process card: the output grid and its editors, the
// per-output dialog with its timer, the card page, and what the plugin's page holder does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "anvolt_pages.hpp"
#include "fake_daqmx.hpp"
#include "host/testing/fake_app.hpp"
#include "host/testing/fake_channel.hpp"

namespace anvolt::pages {
namespace {

using host::testing::FakeChannel;
using testing::FakeCard;
using testing::FakeDaqmx;

// Shared fixture for the widget tests: one engine on the in-process fake card library, with two
// channels offered as sources and a report callback that collects every error text.
class Forms : public ::testing::Test {
 protected:
  // Qt needs one QApplication before any widget exists. It is created once for the whole suite and
  // only if none exists yet. argc and argv are static because QApplication keeps using them for
  // its whole lifetime.
  static void SetUpTestSuite() {
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "anvolt_pages_tests";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
  }
  // Rebuilds the fake library's state for each test: two cards, and a three-sample "Speed" channel
  // whose single stored sample is 3. Its write position is 1, so the newest value sits at ring
  // index 0. "Other" comes first in the channel list, so Speed is the second real choice, after
  // "None". The ini path does not exist, so the engine starts from its defaults.
  void SetUp() override {
    FakeDaqmx::Reset();
    FakeDaqmx::Get().cards = {{"Dev1", "PCI-6229"}, {"Dev2", "PCI-6221"}};
    app_ = std::make_shared<host::testing::FakeApp>();
    source_ = std::make_shared<FakeChannel>("Speed", 3);
    source_->unit_ = "rpm";
    source_->color_ = 0x0000FF;  // red
    source_->ring_ = {3, 0, 0, 0};
    source_->sampleCount_ = 1;
    source_->writePosition_ = 1;
    app_->data->channels->channels = {std::make_shared<FakeChannel>("Other", 1), source_};
    engine_ = std::make_unique<TAnvolt>(
        std::make_unique<TNIDevice>(FakeDaqmx::Api(), "/nonexistent/Anvolt.ini"));
    engine_->Initiate(app_);
  }
  // Each reported text is appended to errors_. Tests can then assert that nothing was reported, or
  // check how a message starts.
  ErrorReport Report() {
    return [this](const std::string& text) { errors_.push_back(text); };
  }
  // The test assumes the named card exists in the fake library; a null result would be
  // dereferenced here.
  FakeCard& Card(const char* name) { return *FakeDaqmx::Get().Card(name); }

  std::shared_ptr<host::testing::FakeApp> app_;
  std::shared_ptr<FakeChannel> source_;
  std::unique_ptr<TAnvolt> engine_;
  std::vector<std::string> errors_;
};

// With no card selected there are no slots. The grid still keeps a single row, but it has no setup
// button and neither drop-down editor opens.
TEST_F(Forms, GridWithoutACardShowsOneRowAndNoEditor) {
  engine_->SelectCard(-1);
  TSetupForm form(*engine_, Report());
  EXPECT_EQ(form.Header()->text(), "Analog Out");
  // 13352377 = 0x00CBBDB9, stored blue-green-red.
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xB9, 0xBD, 0xCB));
  QTableWidget* grid = form.Grid();
  ASSERT_EQ(grid->columnCount(), 6);
  const char* titles[] = {"SLOT", "ON/OFF", "CHANNEL NAME", "SOURCE BUFFER", "VALUE", "SETUP"};
  // Widths are in pixels and line up with titles by index.
  const int widths[] = {30, 70, 230, 120, 280, 60};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), titles[c]);
    EXPECT_EQ(grid->columnWidth(c), widths[c]);
  }
  // A grid with zero slots still shows one blank row, as GridLogic::RowCount(0) gives 1.
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->rowHeight(0), 30);
  EXPECT_EQ(grid->cellWidget(0, kColSetup), nullptr);
  EXPECT_EQ(form.OpenEditor(0, kColChannel), nullptr);
  EXPECT_EQ(form.OpenEditor(0, kColSource), nullptr);
}

// Slot 1 follows Speed and has a predefined value of -2. Dev1 has four outputs, so the grid has
// four rows. A row without a channel reads "None" in yellow, with source "Direct".
TEST_F(Forms, GridCellsAndOnOffChangeTheNextWrite) {
  engine_->SelectCard(0);
  auto& slot = engine_->Slots()[1];
  slot.ChooseSource(source_);
  slot.SetPredefinedValue(-2);
  TSetupForm form(*engine_, Report());
  QTableWidget* grid = form.Grid();
  ASSERT_EQ(grid->rowCount(), 4);
  EXPECT_EQ(grid->item(1, kColSlot)->text(), "1");
  EXPECT_EQ(grid->item(1, kColChannel)->text(), "Speed");
  EXPECT_EQ(grid->item(1, kColChannel)->foreground().color(), QColor(Qt::red));
  EXPECT_EQ(grid->item(0, kColChannel)->text(), "None");
  EXPECT_EQ(grid->item(0, kColChannel)->foreground().color(), QColor(Qt::yellow));
  EXPECT_EQ(grid->item(0, kColSource)->text(), "Direct");

  // Direct source at the default 1:1 scale: the newest Speed sample, 3, is written as 3 V on
  // output 1.
  engine_->ComputeAndWrite();
  EXPECT_DOUBLE_EQ(Card("Dev1").outputs[1], 3);
  form.RepaintValues();
  EXPECT_DOUBLE_EQ(qobject_cast<ValueBar*>(grid->cellWidget(1, kColValue))->Value(), 3);

  auto* onOff = qobject_cast<QPushButton*>(grid->cellWidget(1, kColOnOff));
  ASSERT_NE(onOff, nullptr);
  EXPECT_EQ(onOff->text(), "Used");
  // Clicking the button marks the slot unused and relabels it. From then on the card gets the
  // predefined -2, while OutputValue keeps following the source.
  QTest::mouseClick(onOff, Qt::LeftButton);
  EXPECT_FALSE(slot.Used());
  EXPECT_EQ(qobject_cast<QPushButton*>(grid->cellWidget(1, kColOnOff))->text(), "Unused");
  engine_->ComputeAndWrite();
  EXPECT_DOUBLE_EQ(Card("Dev1").outputs[1], -2);
  EXPECT_DOUBLE_EQ(slot.OutputValue(), 3) << "the display still follows the source";
}

// The channel editor lists "None" plus every channel, so index 2 is Speed. The source editor
// offers six kinds, and index 4 is Reduced MAX.
TEST_F(Forms, DropDownEditorsChooseChannelAndSource) {
  engine_->SelectCard(0);
  TSetupForm form(*engine_, Report());
  QComboBox* channels = form.OpenEditor(2, kColChannel);
  ASSERT_NE(channels, nullptr);
  EXPECT_EQ(channels->maxVisibleItems(), 15);
  ASSERT_EQ(channels->count(), 3);
  EXPECT_EQ(channels->itemText(0), "None");
  EXPECT_EQ(channels->itemText(2), "Speed");
  channels->activated(2);
  EXPECT_EQ(engine_->Slots()[2].SourceChannel(), source_);
  EXPECT_EQ(engine_->Slots()[2].SourceKey(), source_->Key());

  QComboBox* sources = form.OpenEditor(2, kColSource);
  ASSERT_NE(sources, nullptr);
  EXPECT_EQ(sources->count(), 6);
  EXPECT_EQ(sources->itemText(5), "Constant");
  sources->activated(4);
  EXPECT_EQ(engine_->Slots()[2].Kind(), kReducedMax);
  // The cell text is checked with a retry, because the grid may only update after the event loop
  // runs. Changing the kind leaves the chosen channel in place.
  QTRY_COMPARE(form.Grid()->item(2, kColSource)->text(), QString("Reduced MAX"));
  EXPECT_EQ(form.Grid()->item(2, kColChannel)->text(), "Speed");
  // The value column has no drop-down editor, only channel and source have one.
  EXPECT_EQ(form.OpenEditor(2, kColValue), nullptr);
  EXPECT_TRUE(errors_.empty());
}

// The dialog opens on slot 0 with Speed as its source. The k unit combines volts with the source's
// unit, and Prev is disabled on the first slot. Its timer ticks every 100 ms while it is open.
TEST_F(Forms, DialogEditsTheSlotAndWritesOnEveryTick) {
  engine_->SelectCard(0);
  engine_->Slots()[0].ChooseSource(source_);
  TAOChannelForm dialog(*engine_, 0, Report());
  EXPECT_EQ(dialog.size(), QSize(581, 394));
  EXPECT_EQ(dialog.cbChannel->currentText(), "Speed");
  EXPECT_EQ(dialog.unitLabels[0]->text(), "rpm");
  EXPECT_EQ(dialog.unitLabels[2]->text(), "V / rpm");
  EXPECT_FALSE(dialog.btnPrev->isEnabled());
  EXPECT_TRUE(dialog.btnNext->isEnabled());
  EXPECT_EQ(dialog.Timer1->interval(), 100);
  EXPECT_TRUE(dialog.Timer1->isActive());

  // With the default second point at input 10, typing "20" as its output gives k = 20 / 10 = 2.
  // The text "x" is not a number, so k stays 2.
  dialog.edY2->clear();
  QTest::keyClicks(dialog.edY2, "20");
  EXPECT_DOUBLE_EQ(engine_->Slots()[0].ScaleK(), 2);
  dialog.edY2->clear();
  QTest::keyClicks(dialog.edY2, "x");
  EXPECT_DOUBLE_EQ(engine_->Slots()[0].ScaleK(), 2) << "not a number: nothing changes";

  // Waits for at least two timer-driven writes. The output is then 3 rpm × 2 = 6 V, and the input
  // for the 10 V top of the scale is 10 / 2 = 5 rpm.
  const int writes = Card("Dev1").writes;
  QTRY_VERIFY_WITH_TIMEOUT(Card("Dev1").writes >= writes + 2, 2000);
  EXPECT_DOUBLE_EQ(Card("Dev1").outputs[0], 6);
  EXPECT_EQ(dialog.graph->Output(), "6 V");
  EXPECT_EQ(dialog.graph->PresentInput(), "3 rpm");
  EXPECT_EQ(dialog.graph->TopInput(), "5 rpm");

  // The function page shows the line set on the points page; k rewrites the points.
  dialog.pcScaling->setCurrentIndex(1);
  EXPECT_EQ(dialog.edK->text(), "2");
  dialog.edK->clear();
  // A comma is accepted as the decimal separator, so k becomes 0.5. The second point is rewritten
  // to 0.5 × 10 + 0 = 5.
  QTest::keyClicks(dialog.edK, "0,5");
  EXPECT_DOUBLE_EQ(engine_->Slots()[0].Y2(), 5);

  // The slow choice stretches the tick to 1000 ms.
  dialog.rbSlow->setChecked(true);
  EXPECT_EQ(dialog.Timer1->interval(), 1000);

  // Next moves to slot 1, which has no source. The unit therefore shows "-", and Prev becomes
  // enabled.
  QTest::mouseClick(dialog.btnNext, Qt::LeftButton);
  EXPECT_EQ(dialog.Logic().SlotIndex(), 1u);
  EXPECT_EQ(dialog.cbChannel->currentText(), "None");
  EXPECT_EQ(dialog.unitLabels[0]->text(), "-");
  EXPECT_TRUE(dialog.btnPrev->isEnabled());
  EXPECT_TRUE(errors_.empty());
}

// The setup button opens a modal dialog whose exec blocks the click. The zero-delay single shot
// runs inside that dialog's event loop, records which slot it shows, and presses OK to close it.
// If no modal dialog is active, shownSlot stays 99 and the check fails.
TEST_F(Forms, SetupButtonOpensTheModalDialogAndClosingRestsTheOutputs) {
  engine_->SelectCard(0);
  engine_->Slots()[2].SetPredefinedValue(1.5);
  TSetupForm form(*engine_, Report());
  std::size_t shownSlot = 99;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TAOChannelForm*>(QApplication::activeModalWidget());
    if (!dialog) return;
    shownSlot = dialog->Logic().SlotIndex();
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
  });
  QTest::mouseClick(qobject_cast<QPushButton*>(form.Grid()->cellWidget(2, kColSetup)),
                    Qt::LeftButton);
  EXPECT_EQ(shownSlot, 2u);
  // Outside acquisition and the setup screen the outputs go back to their safe values.
  EXPECT_DOUBLE_EQ(Card("Dev1").outputs[2], 1.5);
  EXPECT_EQ(form.Grid()->rowCount(), 4);
}

// The injected status -200 makes every write fail. The first error must come from the dialog's
// timer tick, prefixed with the form and handler name. rfind at position 0 is a starts-with test.
TEST_F(Forms, DialogTimerReportsCardErrorsUnderItsName) {
  engine_->SelectCard(0);
  TAOChannelForm dialog(*engine_, 0, Report());
  FakeDaqmx::Get().inject["DAQmxWriteAnalogF64"] = -200;
  QTRY_VERIFY_WITH_TIMEOUT(!errors_.empty(), 2000);
  FakeDaqmx::Get().inject.clear();
  EXPECT_EQ(errors_[0].rfind("TAOChannelForm.Timer1Timer: NICard-", 0), 0u) << errors_[0];
}

// The card list shows "None" first, so list entry 1 is card 0 (Dev1, four outputs). The count
// label shows the selected card's output count.
TEST_F(Forms, CardPageSelectsCardsAndReportsFailures) {
  engine_->SelectCard(0);
  int changes = 0;
  THWForm form(*engine_, Report(), [&] { ++changes; });
  ASSERT_EQ(form.cbCards->count(), 3);
  EXPECT_EQ(form.cbCards->itemText(0), "None");
  EXPECT_EQ(form.cbCards->currentIndex(), 1);
  EXPECT_EQ(form.lbCount->text(), "4");
  EXPECT_FALSE(form.lbCount->isHidden());

  // Entry 2 selects card 1, Dev2, which has two outputs. The slots shrink to match, and the change
  // callback fires exactly once.
  form.cbCards->setCurrentIndex(2);
  EXPECT_EQ(engine_->Device().GetSelectedCard(), 1);
  EXPECT_EQ(engine_->Slots().size(), 2u);
  EXPECT_EQ(form.lbCount->text(), "2");
  EXPECT_EQ(changes, 1);

  // Choosing "None" empties the slots and hides both the count and its title.
  form.cbCards->setCurrentIndex(0);
  EXPECT_TRUE(engine_->Slots().empty());
  EXPECT_TRUE(form.lbCount->isHidden());
  EXPECT_TRUE(form.lbCountTitle->isHidden());

  // Task creation fails with -50103. Exactly one error is reported, prefixed with the card page's
  // handler name, and the list is refilled afterwards.
  FakeDaqmx::Get().inject["DAQmxCreateTask"] = -50103;
  form.cbCards->setCurrentIndex(1);
  FakeDaqmx::Get().inject.clear();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].rfind("THWForm.cbCardsChange: NICard-", 0), 0u) << errors_[0];
  EXPECT_EQ(form.cbCards->count(), 3) << "the page is filled again after the failure";
}

// The page holder puts the output page into its host at the origin and resizes it on request. It
// fits the card page to its own host's rectangle, and both pages stay in step when the card
// changes.
TEST_F(Forms, PageHolderShowsHidesAndFollowsCardChanges) {
  engine_->SelectCard(0);
  AnvoltPages pages(*engine_, Report());
  QWidget host;
  host.resize(900, 400);
  EXPECT_TRUE(pages.ShowFrame(&host));
  QPointer<TSetupForm> setup = pages.SetupForm();
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->parentWidget(), &host);
  EXPECT_EQ(setup->pos(), QPoint(0, 0));
  EXPECT_FALSE(setup->isHidden());
  pages.OnResizeFrame(700, 300);
  EXPECT_EQ(setup->size(), QSize(700, 300));

  QWidget hwHost;
  hwHost.resize(400, 200);
  hwHost.show();
  EXPECT_TRUE(pages.OnShowHWFrame(&hwHost));
  QPointer<THWForm> hw = pages.HWForm();
  ASSERT_TRUE(hw);
  EXPECT_EQ(hw->geometry(), hwHost.rect());
  hwHost.resize(500, 250);
  // Posted events are delivered before the check, so the card page can follow its host's new size.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(hw->size(), QSize(500, 250));

  // A card change made on the card page rebuilds the open output grid: two outputs give two rows.
  hw->cbCards->setCurrentIndex(2);  // 2 outputs: the open output page follows
  EXPECT_EQ(setup->Grid()->rowCount(), 2);

  // Changes made directly on the engine show up only after Refresh. The grid is then back at four
  // rows with slot 1's new kind, and the card list is back on entry 1.
  engine_->Slots()[1].SetKind(kConstant);
  engine_->SelectCard(0);  // changed behind the pages' back
  pages.Refresh();
  EXPECT_EQ(setup->Grid()->rowCount(), 4);
  EXPECT_EQ(hw->cbCards->currentIndex(), 1);
  EXPECT_EQ(setup->Grid()->item(1, kColSource)->text(), "Constant");

  // Hiding destroys each page, and the QPointer guards become null.
  pages.HideFrame();
  EXPECT_FALSE(setup);
  pages.OnHideHWFrame();
  EXPECT_FALSE(hw);

  // The factory methods return owned, fresh pages of the matching form types.
  auto page = pages.CreateSetupPage();
  EXPECT_NE(qobject_cast<TSetupForm*>(page.get()), nullptr);
  EXPECT_NE(qobject_cast<THWForm*>(pages.CreateHardwarePage().get()), nullptr);
}

}  // namespace
}  // namespace anvolt::pages

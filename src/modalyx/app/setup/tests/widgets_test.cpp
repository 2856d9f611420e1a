// The widgets with the real setup classes behind them, driven by keyboard and mouse as a user
// would: the grid's in-place editors, the typed span and overlap, the calculation-type
// panels, the tool bar, and errors that end in the error report instead of the event loop.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "modalyx/app/setup/frf_grid_widget.hpp"
#include "modalyx/app/setup/frf_setup_frame_widget.hpp"
#include "modalyx/app/setup/options_panel.hpp"
#include "modalyx/app/setup/points_setup_tool_bar.hpp"
#include "modalyx/app/setup/qt_support.hpp"
#include "modalyx/engine/real_fft.hpp"
#include "modalyx/graphs/simple_vc.hpp"
#include "qt_app.hpp"
#include "setup_rig.hpp"

namespace appsetup {
namespace {

// The application object must exist before any widget is built. Channels 9, 11, 15 and 16 give Vib
// 1 as the excitation and Amp 1, Sine and Noise as responses.
class SetupWidgetTest : public testing::SetupRig {
 protected:
  void SetUp() override {
    testing::EnsureApp();
    SetupRig::SetUp();
    Use({9, 11, 15, 16});  // Vib 1 | Amp 1, Sine, Noise
    ASSERT_TRUE(setup.AssignChannels());
  }

  // Records a failure naming the missing child, but still returns the pointer, which may be null.
  template <class W>
  W* Find(QWidget* root, const char* name) {
    auto* w = root->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Lets queued commits run and closed editors go, so that the next editor found is the new one.
  static void Settle() {
    // processEvents runs the queued commits. Editors closed with deleteLater are only deleted when
    // deferred-delete events are sent, so the explicit send removes them before the next
    // findChild.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Types into the focused editor of a combo box or line edit and presses Enter.
  static void TypeAndEnter(QWidget* target, const QString& text) {
    // For an editable combo box the typing goes to its line edit. Any other widget fails the
    // assertion and returns without typing.
    auto* edit = qobject_cast<QLineEdit*>(target);
    if (auto* combo = qobject_cast<QComboBox*>(target)) edit = combo->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Selecting everything first makes the typed text replace what was shown rather than extend
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
};

// Looks the controls up by object name, the same lookup the other tests use. It also checks a few
// item lists and captions, such as the seven fixed line counts and the ninth span item "50000".
TEST_F(SetupWidgetTest, EveryControlCarriesItsName) {
  OptionsPanel panel(setup, frame);
  for (const char* name :
       {"SpanComboBox",       "LinesComboBox",     "HTechCBox",        "FRFShakerPanel",
        "FRFHammerPanel",     "AveTypeComboBox",   "ExpSlopeBox",      "FRFWinComboBox",
        "FRFOverlapComboBox", "FRFEWinComboBox",   "FRFDecayComboBox", "PretriggerComboBox",
        "TriggerLevelEdit",   "PhysicalUnitLabel", "OvlStopCheckBox",  "StopXAvgChkBox",
        "StopXAveEdit",       "AutoRejectCbox",    "UsrRangeEdit",     "UserRangeBtn",
        "RespRngChkBox",      "ChRangeLabel"}) {
    EXPECT_NE(panel.findChild<QWidget*>(name), nullptr) << name;
  }
  auto* lines = Find<QComboBox>(&panel, "LinesComboBox");
  EXPECT_FALSE(lines->isEditable());
  EXPECT_EQ(lines->count(), 7);
  EXPECT_TRUE(Find<QComboBox>(&panel, "SpanComboBox")->isEditable());
  EXPECT_EQ(Find<QComboBox>(&panel, "SpanComboBox")->itemText(8), "50000");
  EXPECT_EQ(Find<QComboBox>(&panel, "FRFEWinComboBox")->itemText(0), " 1");
  EXPECT_EQ(Find<QPushButton>(&panel, "FRFHammerPanel")->text(), "&Triggered");
  EXPECT_EQ(Find<QCheckBox>(&panel, "RespRngChkBox")->text(), "Set to all");

  PointsSetupToolBar bar(setup);
  for (const char* name :
       {"AddExcButton", "RemoveExcButton", "AddRespButton", "RemoveRespButton"}) {
    EXPECT_NE(bar.findChild<QToolButton*>(name), nullptr) << name;
  }
}

// The grid opens on row 2, column 1: row 2 is the first response, column 1 its label, and row 1
// holds the excitation labels.
TEST_F(SetupWidgetTest, PointLabelTypedInTheGrid) {
  grid.UpdateGrid();
  FrfGridWidget view(grid);
  view.show();
  ASSERT_EQ(view.currentIndex(), view.model()->index(2, 1)) << "the first response's label";

  QTest::keyClick(&view, Qt::Key_F2);
  auto* editor = view.findChild<QLineEdit*>("GridPointEdit");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().toStdString(), calc.RespEntries[0]->GetModePoint());
  QTest::keyClicks(editor, "21Y-");
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_EQ(calc.RespEntries[0]->GetModePoint(), "21Y-");

  // Up to the excitation's label, Enter edits, Escape leaves the label as it was.
  QTest::keyClick(&view, Qt::Key_Right);
  QTest::keyClick(&view, Qt::Key_Up);
  ASSERT_EQ(view.currentIndex(), view.model()->index(1, 2));
  const std::string before = calc.ExcEntries[0]->GetModePoint();
  QTest::keyClick(&view, Qt::Key_Return);
  editor = view.findChild<QLineEdit*>("GridPointEdit");
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "99X+");
  QTest::keyClick(editor, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(calc.ExcEntries[0]->GetModePoint(), before);

  // A text that is no label is shown red and Enter does not take it.
  QTest::keyClick(&view, Qt::Key_F2);
  editor = view.findChild<QLineEdit*>("GridPointEdit");
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "7Q+");
  EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(Qt::red));
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_EQ(calc.ExcEntries[0]->GetModePoint(), before);
  EXPECT_EQ(view.model()->data(view.model()->index(2, 2)).toString(),
            "H21Y-/" + QString::fromStdString(before));
}

// The used channels change after the grid is built. The pick list therefore offers the channels
// used now, in channel order, and has no selection because the bound Amp 1 is no longer among
// them.
TEST_F(SetupWidgetTest, PickListOffersUsedChannelsAndBindsTheChosenOne) {
  grid.UpdateGrid();
  FrfGridWidget view(grid);
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  Channel(11)->SetUsed(false);
  Channel(2)->SetUsed(true);
  QTest::keyClick(&view, Qt::Key_Left);  // the first response's name
  QTest::keyClick(&view, Qt::Key_F2);
  auto* pick = view.findChild<QComboBox*>("GridPickList");
  ASSERT_NE(pick, nullptr);
  QStringList items;
  for (int i = 0; i < pick->count(); ++i) items << pick->itemText(i);
  EXPECT_EQ(items, (QStringList{"2Z+", "Vib 1", "Sine", "Noise"}));
  EXPECT_EQ(pick->currentIndex(), -1) << "Amp 1 is no longer used";
  // Steps down until Noise is current, stopping at the last item so that a missing Noise cannot
  // loop forever.
  while (pick->currentText() != "Noise" && pick->currentIndex() + 1 < pick->count()) {
    QTest::keyClick(pick, Qt::Key_Down);
  }
  QTest::keyClick(pick, Qt::Key_Return);
  Settle();
  EXPECT_EQ(calc.RespEntries[0]->Key, Channel(16)->Key());
  EXPECT_EQ(view.model()->data(view.model()->index(2, 0)).toString(), "Noise");

  // With the mouse: the choice made in the drop-down ends the edit.
  QTest::keyClick(&view, Qt::Key_Down);
  QTest::keyClick(&view, Qt::Key_F2);
  pick = view.findChild<QComboBox*>("GridPickList");
  ASSERT_NE(pick, nullptr);
  pick->showPopup();
  pick->view()->setCurrentIndex(pick->model()->index(0, 0));
  QTest::keyClick(pick->view(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(calc.RespEntries[1]->Key, Channel(2)->Key());
  EXPECT_EQ(view.findChild<QComboBox*>("GridPickList"), nullptr) << "the editor is closed";
}

// A live grid shows level bars, overload and the FRF selection instead of editors. The display
// reports three channels and starts with response index 1 (Sine) selected.
TEST_F(SetupWidgetTest, LiveGridDrawsLevelBarsAndTogglesOnClick) {
  // One excitation (Vib 1), responses Amp 1, Sine and Noise; the FRF display shows H(Sine).
  TFRFGrid live(calc, app, GridMode::kLive);
  graphs::TSimpleVC display;
  display.Channels = [] { return 3; };
  display.AddChannelByIndex(1);
  int changes = 0;
  live.OnDisplayChanged = [&changes] { ++changes; };
  live.SetDisplay(&display, DisplayItems::kFrfs);
  calc.EstablishConnections(app->Data());
  engine::TChListEntry& sine = *calc.RespEntries[1];
  // The Sine block reaches 8 while the user range is 5, which is the held level exceeding the
  // range that the yellow frame shows.
  sine.UserRange = 5;
  sine.UserRangeSet = 1;
  sine.FFT->BlockMin = -5;
  sine.FFT->BlockMax = 8;
  // Sets the overload flag, which the red mark checked in cell (0,0) shows.
  calc.Overloaded = 1;
  live.UpdateGrid();
  FrfGridWidget view(live);
  // Sized to the live width and six 20-pixel rows, so every cell is on screen for the grab. The
  // live width is three 70-pixel columns plus 30.
  view.resize(view.LiveWidth(), Scaled(&view, 20) * 6);
  view.show();
  live.RefreshLive();
  EXPECT_EQ(view.LiveWidth(), 3 * Scaled(&view, 70) + Scaled(&view, 30));

  const QImage image = view.grab().toImage();
  // The grabbed image is in device pixels, so logical points are scaled by this ratio before
  // reading a pixel.
  const qreal ratio = image.devicePixelRatio();
  const QPoint origin = view.viewport()->geometry().topLeft();
  const auto cellRect = [&](int col, int row) {
    return view.visualRect(view.model()->index(row, col)).translated(origin);
  };
  const auto pixel = [&](QPoint p) {
    return image.pixelColor(qRound(p.x() * ratio), qRound(p.y() * ratio));
  };
  // The bar of Sine along the bottom of its cell: red to 80 %, then the tick, then yellow;
  // the cell framed yellow (the held level exceeds the user range).
  const QRect sineCell = cellRect(0, 3);
  // Half of a 4-pixel bar above the cell's bottom edge, so the sample lands inside the bar.
  const int barY = sineCell.bottom() - Scaled(&view, 4) / 2;
  const auto barAt = [&](double percent) {
    return pixel({sineCell.left() + qRound(sineCell.width() * percent / 100), barY});
  };
  EXPECT_EQ(barAt(20), QColor(Qt::red));
  EXPECT_EQ(barAt(70), QColor(Qt::red));
  EXPECT_EQ(barAt(90), QColor(Qt::yellow));
  EXPECT_EQ(pixel({sineCell.center().x(), sineCell.top()}), QColor(Qt::yellow));
  // Amp 1 has seen no block: lime up to its end, its tick at 0.
  const QRect ampCell = cellRect(0, 2);
  // The same bar height is measured relative to the Amp 1 cell, which is one row above Sine.
  EXPECT_EQ(pixel({ampCell.center().x(), barY - sineCell.top() + ampCell.top()}),
            QColor(Qt::green));
  // The shown FRF is sunken and grey, the others raised on the grid's colour.
  EXPECT_EQ(pixel(cellRect(2, 3).center() + QPoint(0, -Scaled(&view, 6))),
            ColorFromBgr(kColorSunkenCell));
  EXPECT_EQ(pixel(cellRect(2, 2).center() + QPoint(0, -Scaled(&view, 6))),
            ColorFromBgr(kGridBackground));
  // Five pixels below the top-left corner of a raised cell is expected to be white.
  EXPECT_EQ(pixel(cellRect(2, 2).topLeft() + QPoint(0, Scaled(&view, 5))), QColor(Qt::white));
  EXPECT_EQ(pixel(cellRect(0, 0).center() + QPoint(Scaled(&view, 30), 0)), QColor(Qt::red))
      << "Overload";

  // A click adds H(Amp 1), one more takes it out again; the hint shows the range.
  const QPoint click = view.visualRect(view.model()->index(2, 2)).center();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, click);
  EXPECT_EQ(display.SelChannels, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(live.Cell(2, 2).relief, CellRelief::kSunken);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, click);
  EXPECT_EQ(display.SelChannels, std::vector<std::int32_t>{1});
  EXPECT_EQ(changes, 2);
  // The tooltip of the Sine name cell gives that channel's range of -10 to 10.
  EXPECT_EQ(view.model()->data(view.model()->index(3, 0), Qt::ToolTipRole).toString(),
            "Channel range: [-10, 10]");

  // No editors in live mode.
  view.setCurrentIndex(view.model()->index(1, 2));
  QTest::keyClick(&view, Qt::Key_F2);
  QTest::keyClick(&view, Qt::Key_Return);
  EXPECT_EQ(view.findChild<QLineEdit*>("GridPointEdit"), nullptr);
  EXPECT_EQ(display.SelChannels, std::vector<std::int32_t>{1});
}

// Each rejected span turns both the mark and the text colour red and keeps the span at 2000. An
// accepted 1000 clears the mark and sets the rate to 2560. Typed spans never enter the list of
// nine items.
TEST_F(SetupWidgetTest, TypedSpanAndOverlap) {
  OptionsPanel panel(setup, frame);
  panel.show();
  project.Span = 2000;
  setup.UpdateMeasureProps();
  auto* span = Find<QComboBox>(&panel, "SpanComboBox");
  for (const char* text : {"abc", "0", "-5"}) {
    TypeAndEnter(span, text);
    EXPECT_TRUE(IsMarkedRed(span)) << text;
    EXPECT_EQ(span->lineEdit()->palette().color(QPalette::Text), QColor(Qt::red)) << text;
    EXPECT_EQ(project.Span, 2000) << text;
  }
  TypeAndEnter(span, "1000");
  EXPECT_FALSE(IsMarkedRed(span));
  EXPECT_EQ(project.Span, 1000);
  EXPECT_EQ(app->SampleRate(), 2560);
  EXPECT_EQ(span->count(), 9) << "typed spans are not added to the list";

  // 150 is limited to 99, and text that is not a number sets the overlap to 0 and marks the box.
  auto* overlap = Find<QComboBox>(&panel, "FRFOverlapComboBox");
  TypeAndEnter(overlap, "150");
  EXPECT_EQ(calc.Overlap, 99);
  TypeAndEnter(overlap, "abc");
  EXPECT_EQ(calc.Overlap, 0);
  EXPECT_TRUE(IsMarkedRed(overlap));
  // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a choice
  // in the drop-down would.
  overlap->setCurrentIndex(2);  // the list's "50", as the drop-down chooses it
  emit overlap->activated(2);
  EXPECT_EQ(calc.Overlap, 50);
  EXPECT_FALSE(IsMarkedRed(overlap));
}

// A value the program shows is no choice of the user: leaving the field applies nothing (a
// span applied again would offer to delete the analysis results).
TEST_F(SetupWidgetTest, LeavingAShownValueAppliesNothing) {
  // Two updates change the shown span from 1000 to 2000 without any typing. Moving the focus away
  // must then call no owner method at all.
  OptionsPanel panel(setup, frame);
  panel.show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  project.Span = 1000;
  setup.UpdateMeasureProps();
  project.Span = 2000;
  setup.UpdateMeasureProps();
  auto* span = Find<QComboBox>(&panel, "SpanComboBox");
  span->lineEdit()->setFocus();
  ASSERT_TRUE(span->lineEdit()->hasFocus());
  owner.calls.clear();
  Find<QComboBox>(&panel, "LinesComboBox")->setFocus();
  Settle();
  EXPECT_EQ(owner.Count("OfferClearAnalysis"), 0);
  EXPECT_TRUE(owner.calls.empty());
}

// Initiate starts in free run. Free run shows the window box, hides the pretrigger box and gives
// the parameter panel a height of 75. Triggered swaps these and raises the height to 145.
TEST_F(SetupWidgetTest, CalculationTypePanelsSwitchTheGroups) {
  OptionsPanel panel(setup, frame);
  panel.show();
  frame.Initiate();
  auto* freeRun = Find<QPushButton>(&panel, "FRFShakerPanel");
  auto* triggered = Find<QPushButton>(&panel, "FRFHammerPanel");
  auto* parameters = Find<QWidget>(&panel, "ParameterPanel");
  EXPECT_TRUE(freeRun->isChecked());
  EXPECT_TRUE(Find<QWidget>(&panel, "FRFWinComboBox")->isVisible());
  EXPECT_FALSE(Find<QWidget>(&panel, "PretriggerComboBox")->isVisible());
  EXPECT_EQ(parameters->height(), Scaled(parameters, 75));

  QTest::mouseClick(triggered, Qt::LeftButton);
  EXPECT_EQ(calc.TrigType, engine::kTriggered);
  EXPECT_TRUE(triggered->isChecked());
  EXPECT_FALSE(freeRun->isChecked());
  EXPECT_FALSE(Find<QWidget>(&panel, "FRFWinComboBox")->isVisible());
  EXPECT_TRUE(Find<QWidget>(&panel, "PretriggerComboBox")->isVisible());
  EXPECT_TRUE(Find<QWidget>(&panel, "AutoRejectCbox")->isVisible());
  EXPECT_EQ(parameters->height(), Scaled(parameters, 145));
  EXPECT_EQ(Find<QLabel>(&panel, "PhysicalUnitLabel")->text(), "um");

  // Clicking the panel that is already pressed keeps it pressed and does not report the trigger
  // type a second time.
  QTest::mouseClick(triggered, Qt::LeftButton);
  EXPECT_TRUE(triggered->isChecked()) << "the pressed panel stays pressed";
  EXPECT_EQ(owner.Count("TrigTypeChanged triggered"), 1);

  // Hiding the method row and the overload section hides their controls but leaves the rest of the
  // panel, such as the span box, visible.
  panel.SetMethodRowVisible(false);
  panel.SetOverloadSectionVisible(false);
  EXPECT_FALSE(Find<QWidget>(&panel, "HTechCBox")->isVisible());
  EXPECT_FALSE(Find<QWidget>(&panel, "UsrRangeEdit")->isVisible());
  EXPECT_TRUE(Find<QWidget>(&panel, "SpanComboBox")->isVisible());
}

// The grid widget follows the calculation's lists, so each tool button changes its model at once.
// The second Remove is refused and leaves one excitation. The sizes show the 70-pixel columns and
// 20-pixel rows.
TEST_F(SetupWidgetTest, ToolBarButtonsChangeTheGrid) {
  grid.UpdateGrid();
  FrfGridWidget view(grid);
  PointsSetupToolBar bar(setup);
  bar.show();
  QTest::mouseClick(Find<QToolButton>(&bar, "AddExcButton"), Qt::LeftButton);
  EXPECT_EQ(calc.ExcCount(), 2);
  EXPECT_EQ(view.model()->columnCount(), 4);
  QTest::mouseClick(Find<QToolButton>(&bar, "AddRespButton"), Qt::LeftButton);
  EXPECT_EQ(view.model()->rowCount(), 6);
  QTest::mouseClick(Find<QToolButton>(&bar, "RemoveExcButton"), Qt::LeftButton);
  QTest::mouseClick(Find<QToolButton>(&bar, "RemoveExcButton"), Qt::LeftButton);
  EXPECT_EQ(calc.ExcCount(), 1);
  EXPECT_EQ(view.model()->columnCount(), 3);
  EXPECT_EQ(view.columnWidth(2), Scaled(&view, 70));
  EXPECT_EQ(view.rowHeight(2), Scaled(&view, 20));
}

// The host throws for a span it cannot sample. The widget hands the error to the error report,
// named after the handler, instead of letting it escape into the event loop. The span box stays
// red and the span is unchanged.
TEST_F(SetupWidgetTest, ErrorsOfAHandlerGoToTheErrorReport) {
  OptionsPanel panel(setup, frame);
  panel.show();
  project.Span = 2000;
  setup.SetProps();
  auto* span = Find<QComboBox>(&panel, "SpanComboBox");
  TypeAndEnter(span, "500000");  // more than the host can sample
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("MainForm.SpanComboBoxChange"), std::string::npos) << reported[0];
  EXPECT_TRUE(IsMarkedRed(span));
  EXPECT_EQ(project.Span, 2000);
}

}  // namespace
}  // namespace appsetup

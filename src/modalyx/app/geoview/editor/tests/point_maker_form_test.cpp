/*
 * Exercises PointMakerForm through its real widgets with QTest. The fixture builds a geometry of
 * three nodes, opens the form with a canvas whose callbacks only count repaints and focuses, and
 * gives helpers that type into table cells the way a user does. Each test then checks the
 * geometry, the table rows and the state of the buttons. Row counts change only after
 * QApplication::processEvents, because the form refills its tables from the event loop. Tests that
 * call Execute queue their actions with a zero-delay QTimer so that they run inside the modal
 * loop.
 */
#include "modalyx/app/geoview/editor/point_maker_form.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "modalyx/app/qtsupport/qt_support.hpp"

namespace appgeo {
namespace {

using geometry::TUNVImport;

// Creates the process-wide QApplication once, and only if none exists yet. argc, the name and argv
// are static because QApplication needs them to stay valid for as long as it lives.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "app_pointmaker_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
}

class TempFolder {
 public:
  // mkdtemp replaces the trailing XXXXXX in place, so it is given the string's own writable
  // buffer; the folder it makes gets a name no other run uses.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pointmaker_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Nodes 1 (0,0,0), 2 (1,0,0), 3 (1,1,0) and the form over them, shown and active.
class PointMakerFormTest : public ::testing::Test {
 protected:
  // Runs before SetUp, so the geometry already holds nodes 1 to 3 when the form opens. GetMaxMin
  // brings the bounds up to date with those nodes.
  PointMakerFormTest() {
    EnsureApp();
    geometry.ClearGeometry();
    maker.CreateNodes("1;0;0;0");
    maker.CreateNodes("2;1;0;0");
    maker.CreateNodes("3;1;1;0");
    maker.GetMaxMin();
    // Counts how often the maker reports that its editor closed; Save and Cancel are each expected
    // to add one.
    maker.OnCloseEditor = [this] { ++closes; };
  }

  // Makes a new canvas on every call, because the form takes the widget as its child and deletes
  // it along with itself.
  void Open() {
    canvas = new QWidget;
    canvas->setObjectName("TestCanvas");
    form = std::make_unique<PointMakerForm>(maker, messages, scaleGeometry,
                                            PointMakerCanvas{
                                                canvas,
                                                [this] { ++repaints; },
                                                [this] { ++focuses; },
                                            });
    form->show();
    form->activateWindow();
    // Keyboard tests need the window to be active. A failing ASSERT returns only from Open, not
    // from the test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  // Every test starts with the form shown. Tests that use Execute hide it first, so that Execute
  // shows it again itself.
  void SetUp() override { Open(); }

  // Types into a cell as a user does: the cell is chosen, its first key opens the cell
  // editor (replacing the text), the other keys go to that editor. Returns the editor.
  QLineEdit* Type(QTableView* view, int row, int column, const QString& text) {
    // The text must not be empty, because its first character is read with at(0), and that
    // character must fit in Latin-1.
    const QModelIndex cell = view->model()->index(row, column);
    EXPECT_TRUE(cell.isValid()) << "row " << row << " column " << column;
    view->setFocus();
    view->setCurrentIndex(cell);
    // The first key goes to the view, which opens the cell editor with this key as its text, so
    // the old cell text is replaced.
    QTest::keyClick(view, text.at(0).toLatin1());
    // indexWidget returns the editor that is open on the cell, or null when the key opened none.
    auto* edit = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    EXPECT_NE(edit, nullptr) << "no cell editor opened";
    if (edit) QTest::keyClicks(edit, text.mid(1));
    return edit;
  }

  // F2 opens the cell with its text selected; Backspace clears it.
  QLineEdit* Clear(QTableView* view, int row, int column) {
    // Returns the editor left open on the cell, now empty, so the caller can go on typing into it.
    const QModelIndex cell = view->model()->index(row, column);
    view->setFocus();
    view->setCurrentIndex(cell);
    // F2 opens the editor with the whole text selected, so the single Backspace empties the cell
    // and hands the editor an empty text.
    QTest::keyClick(view, Qt::Key_F2);
    auto* edit = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    EXPECT_NE(edit, nullptr);
    if (edit) QTest::keyClick(edit, Qt::Key_Backspace);
    return edit;
  }

  static QString Text(QTableView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
  }

  void ClickCell(QTableView* view, int row, int column) {
    // Clicks the middle of the cell, so the cell must be inside the viewport.
    const QRect rect = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
  }

  // Checks that every message was an OK-only warning and returns their texts in the order they
  // came.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> texts;
    for (const auto& m : messages.messages) {
      EXPECT_EQ(m.kind, common::MessageKind::kWarning);
      EXPECT_EQ(m.buttons, common::MessageButtons::kOk);
      texts.push_back(m.text);
    }
    return texts;
  }

  // The members are built in declaration order, so geometry has to stand before maker, which is
  // handed its address.
  TUNVImport geometry;
  common::ScriptedMessageService messages;
  geometry::TUNVPointMaker maker{&geometry, messages};
  // Passed to the form by reference, so the tests can read what the "Auto scale" box writes. It
  // starts at 0, so the box opens unchecked.
  std::uint8_t scaleGeometry = 0;
  QWidget* canvas = nullptr;
  std::unique_ptr<PointMakerForm> form;
  int repaints = 0;
  int focuses = 0;
  int closes = 0;
};

// Checks the size, the titles, the header texts and the default cells of the opened window, and
// that the canvas fills the panel on the right.
TEST_F(PointMakerFormTest, WindowLayoutTextsAndCanvas) {
  EXPECT_EQ(form->windowTitle(), "Point Maker");
  // Both sizes go through appqt::Scaled, so the expected values follow the screen's scale.
  EXPECT_EQ(form->size(), QSize(appqt::Scaled(form.get(), 798), appqt::Scaled(form.get(), 666)));
  EXPECT_EQ(form->Pages()->width(), appqt::Scaled(form.get(), 272));
  QStringList tabs;
  for (int i = 0; i < form->Pages()->count(); ++i) tabs << form->Pages()->tabText(i);
  EXPECT_EQ(tabs, QStringList({"Nodes", "TraceLines", "Objects"}));
  EXPECT_EQ(form->Pages()->currentIndex(), 0);

  EXPECT_EQ(canvas->parentWidget(), form->CanvasPanel());
  EXPECT_EQ(canvas->geometry(), form->CanvasPanel()->contentsRect()) << "the canvas fills it";
  EXPECT_GT(form->CanvasPanel()->width(), form->Pages()->width());
  EXPECT_EQ(form->CanvasPanel()->palette().color(QPalette::Window), QColor(0, 0, 0x40));
  EXPECT_EQ(focuses, 1) << "opening focuses the canvas on the geometry";

  const auto header = [](QTableView* view, int section, Qt::Orientation o) {
    return view->model()->headerData(section, o).toString();
  };
  // The header texts are compared exactly, leading and trailing spaces included.
  EXPECT_EQ(header(form->NodeTable(), 0, Qt::Horizontal), "     Node    ");
  EXPECT_EQ(header(form->NodeTable(), 3, Qt::Horizontal), "       Z     ");
  EXPECT_EQ(header(form->GridTable(), 1, Qt::Horizontal), "       Y      ");
  EXPECT_EQ(header(form->GridTable(), 0, Qt::Vertical), "Num. Of Nodes ");
  EXPECT_EQ(header(form->GridTable(), 3, Qt::Vertical), "Rotation Angle");
  EXPECT_EQ(header(form->CircleTable(), 0, Qt::Vertical), "    Radius    ");
  EXPECT_EQ(header(form->CircleTable(), 2, Qt::Vertical), "    Offset    ");
  QStringList defaults;
  for (int row = 0; row < 4; ++row) defaults << Text(form->GridTable(), row, 2);
  for (int row = 0; row < 3; ++row) defaults << Text(form->CircleTable(), row, 0);
  // The default values of the grid table's third column (four rows) and of the circle table's
  // single column (three rows).
  EXPECT_EQ(defaults, QStringList({"2", "1", "0", "0", "2", "10", "0"}));
  EXPECT_EQ(form->PlaneBox()->currentText(), "XY");
  EXPECT_EQ(form->GridTraceLinesBox()->text(), "Create With TraceLines");
  EXPECT_FALSE(form->GridTraceLinesBox()->isChecked());

  // Node table: one row per node in label order, 5 significant digits, then the entry row.
  ASSERT_EQ(form->NodeTable()->model()->rowCount(), 4);
  // Rows 0 to 2 hold nodes 1 to 3. Row 3 is the entry row, whose label cell stays empty.
  EXPECT_EQ(Text(form->NodeTable(), 2, 0), "3");
  EXPECT_EQ(Text(form->NodeTable(), 2, 2), "1");
  EXPECT_EQ(Text(form->NodeTable(), 3, 0), "");
  EXPECT_FALSE(form->NodeTable()->model()->flags(form->NodeTable()->model()->index(0, 0)) &
               Qt::ItemIsEditable)
      << "labels are given by the table";
  EXPECT_TRUE(form->NodeTable()->hasFocus());
  EXPECT_FALSE(form->DeleteNodeButton()->isVisible()) << "until a cell is chosen";
}

// Typing X=5 and Z=-7 into the entry row makes no node yet. The third coordinate, Y=6, creates
// node 4, one label past MaxLabel 3.
TEST_F(PointMakerFormTest, EntryRowMakesTheNodeWhenTheThirdCoordinateIsTyped) {
  QTableView* table = form->NodeTable();
  Type(table, 3, 1, "5");
  Type(table, 3, 3, "-7");
  EXPECT_EQ(geometry.MaxLabel, 3) << "two coordinates make no node";
  QLineEdit* y = Type(table, 3, 2, "6");
  ASSERT_NE(geometry.Node(4), nullptr);
  EXPECT_DOUBLE_EQ(geometry.Node(4)->X, 5);
  EXPECT_DOUBLE_EQ(geometry.Node(4)->Y, 6);
  EXPECT_DOUBLE_EQ(geometry.Node(4)->Z, -7);
  EXPECT_FLOAT_EQ(geometry.MinZ, -7.0f) << "the bounds take the new node";
  // The row for node 4 and the new entry row appear only once the queued refill has run.
  EXPECT_EQ(table->model()->rowCount(), 4) << "the new entry row waits for the event loop";
  QApplication::processEvents();
  ASSERT_EQ(table->model()->rowCount(), 5);
  EXPECT_EQ(Text(table, 3, 0), "4");
  EXPECT_EQ(Text(table, 4, 1), "");

  // The cell editor stayed open: typing on changes the new node.
  ASSERT_EQ(table->indexWidget(table->model()->index(3, 2)), y);
  EXPECT_TRUE(y->hasFocus());
  QTest::keyClicks(y, ".5");
  EXPECT_DOUBLE_EQ(geometry.Node(4)->Y, 6.5);
  EXPECT_EQ(y->text(), "6.5");
  EXPECT_EQ(geometry.MaxLabel, 4);
  // Six keystrokes in all reached the cell editors: "5", "-7", "6" and ".5".
  EXPECT_GE(repaints, 5) << "every keystroke repaints the canvas";
  EXPECT_TRUE(Warnings().empty());
}

// Tab moves on to the next cell and opens its editor. Return first closes the cell; a second
// Return on the table must not accept the dialog.
TEST_F(PointMakerFormTest, KeyboardAloneEntersANode) {
  QTableView* table = form->NodeTable();
  table->setCurrentIndex(table->model()->index(3, 1));
  QTest::keyClick(table, '5');
  for (const char* text : {"6", "7"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // on to the next cell
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), text);
  }
  ASSERT_NE(geometry.Node(4), nullptr);
  EXPECT_DOUBLE_EQ(geometry.Node(4)->X, 5);
  EXPECT_DOUBLE_EQ(geometry.Node(4)->Z, 7);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), table) << "Enter closes the cell";
  QTest::keyClick(table, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(form->isVisible()) << "Enter does not close the window";
  EXPECT_EQ(table->model()->rowCount(), 5);
}

// Y is set beyond what the table shows, and FillNodeTable is called. Leaving the page and coming
// back makes the view show the refilled table, with the value cut to 5 significant digits.
TEST_F(PointMakerFormTest, EditingAnExistingNodeAndClearingItsCoordinates) {
  QTableView* table = form->NodeTable();
  maker.Geometry->Node(2)->Y = 0.123456789;
  form->Editor().FillNodeTable();
  QTest::keyClick(form->Pages(), Qt::Key_Tab, Qt::ControlModifier);  // leave and come back
  QTest::keyClick(form->Pages(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(form->Pages()->currentIndex(), 0);
  QApplication::processEvents();
  EXPECT_EQ(Text(table, 1, 2), "0.12346");

  // Writing X sends the whole row, so Y is stored again as its shown text, 0.12346, and not as
  // 0.123456789.
  Type(table, 1, 1, "2,5");
  EXPECT_DOUBLE_EQ(geometry.Node(2)->X, 2.5) << "either decimal separator";
  EXPECT_DOUBLE_EQ(geometry.Node(2)->Y, 0.12346) << "the other cells as shown";

  Clear(table, 1, 1);
  Clear(table, 1, 2);
  EXPECT_NE(geometry.Node(2), nullptr);
  // Emptying the third coordinate of node 2 deletes the node. The first two clears left it in
  // place.
  QLineEdit* z = Clear(table, 1, 3);
  ASSERT_EQ(geometry.Node(2), nullptr) << "a row without coordinates deletes its node";
  // Until the table is filled anew the old cell editor still stands; its keys are dropped.
  QTest::keyClick(z, '9');
  EXPECT_DOUBLE_EQ(geometry.Node(3)->Z, 0);
  QApplication::processEvents();
  ASSERT_EQ(table->model()->rowCount(), 3);
  EXPECT_EQ(Text(table, 1, 0), "3");
  // After the refill, row 1 holds node 3 and the current cell stays at row 1, column 3.
  EXPECT_EQ(table->currentIndex(), table->model()->index(1, 3)) << "the same cell";
  EXPECT_TRUE(table->hasFocus());
  QTest::keyClick(table, '4');
  EXPECT_DOUBLE_EQ(geometry.Node(3)->Z, 4) << "typing goes on in the table";
}

TEST_F(PointMakerFormTest, DeleteNodeAndDeleteAllNodes) {
  QTableView* table = form->NodeTable();
  QHeaderView* header = table->horizontalHeader();
  // Clicks the header of column 2. The form answers by making row 0 of that column current, which
  // shows the delete button.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
  EXPECT_EQ(table->currentIndex(), table->model()->index(0, 2)) << "the header selects row 1";
  EXPECT_TRUE(form->DeleteNodeButton()->isVisible());

  ClickCell(table, 1, 1);
  QTest::mouseClick(form->DeleteNodeButton(), Qt::LeftButton);
  EXPECT_EQ(geometry.Node(2), nullptr);
  ASSERT_EQ(table->model()->rowCount(), 3);
  EXPECT_EQ(Text(table, 1, 0), "3");
  EXPECT_EQ(table->currentIndex(), table->model()->index(1, 1));

  ClickCell(table, 1, 2);
  QTest::mouseClick(form->DeleteNodeButton(), Qt::LeftButton);
  // After nodes 2 and 3 are deleted, row 1 is the entry row, so the current cell moves back to row
  // 0, the last node.
  EXPECT_EQ(table->currentIndex().row(), 0) << "the last node row when the row is gone";
  ClickCell(table, 1, 1);
  EXPECT_FALSE(form->DeleteNodeButton()->isEnabled()) << "nothing to delete in the entry row";

  const int before = repaints;
  // "Delete all" removes nodes 1 to MaxLabel, keeps node 0 (the pen lift) and leaves only the
  // entry row.
  QTest::mouseClick(form->DeleteAllNodesButton(), Qt::LeftButton);
  EXPECT_EQ(geometry.MaxLabel, 0);
  EXPECT_NE(geometry.Node(0), nullptr) << "the pen lift stays";
  EXPECT_EQ(table->model()->rowCount(), 1) << "the entry row alone";
  EXPECT_FALSE(form->DeleteNodeButton()->isVisible());
  EXPECT_GT(repaints, before);
  EXPECT_TRUE(Warnings().empty());
}

// A trace line made only of pen lifts is dropped when the "TraceLines" page is entered.
TEST_F(PointMakerFormTest, TraceLinesTypedIntoTheNamesAndEntriesLists) {
  ASSERT_TRUE(maker.CreateTraceLine("Lifts only", "0,0,"));
  QTableView* names = form->TraceNamesTable();
  QTableView* entries = form->TraceEntriesTable();
  form->Pages()->setCurrentIndex(1);
  EXPECT_TRUE(geometry.TraceLines.empty()) << "entering drops trace lines of pen lifts";
  EXPECT_TRUE(names->isVisible());
  EXPECT_FALSE(entries->isVisible()) << "no trace line yet";
  EXPECT_FALSE(form->DeleteAllTracesButton()->isEnabled());
  ASSERT_EQ(names->model()->rowCount(), 1);
  EXPECT_EQ(names->model()->headerData(0, Qt::Horizontal).toString(), "        TraceLines  ");

  // The first key creates trace line "E" and the later keys rename it, so exactly one trace line
  // named "Edge" results.
  Type(names, 0, 0, "Edge");
  ASSERT_EQ(geometry.TraceLines.size(), 1u);
  EXPECT_EQ(geometry.TraceLines[0].Name, "Edge") << "the first key made it, the others renamed";
  QApplication::processEvents();
  EXPECT_EQ(names->model()->rowCount(), 2) << "a new empty row";
  EXPECT_TRUE(entries->isVisible());
  EXPECT_EQ(entries->model()->headerData(0, Qt::Horizontal).toString(), "Edge");

  // Each entry adds a row only after processEvents, so the next Type finds its row.
  Type(entries, 0, 0, "1");
  QApplication::processEvents();
  Type(entries, 1, 0, "3");
  QApplication::processEvents();
  // Label 7 has no node, so the notice shows and NodeCount stays at 2.
  Type(entries, 2, 0, "7");
  EXPECT_TRUE(form->NoticeLabel()->isVisible());
  EXPECT_EQ(form->NoticeLabel()->text(), "Node number 7\n does not exist!");
  EXPECT_EQ(geometry.TraceLines[0].NodeCount, 2);
  // Clearing entry 0 puts a pen lift in its place and keeps the list at two entries.
  Clear(entries, 0, 0);
  ASSERT_EQ(geometry.TraceLines[0].Nodes.size(), 2u);
  EXPECT_TRUE(geometry.TraceLines[0].Nodes[0]->IsPenLift()) << "a cleared entry lifts the pen";
  EXPECT_EQ(geometry.TraceLines[0].Nodes[1].get(), geometry.Node(3));
  Type(entries, 0, 0, "2");
  EXPECT_FALSE(form->NoticeLabel()->isVisible());
  EXPECT_TRUE(form->DeleteTraceButton()->isVisible());

  // After a second trace line "B" is made and deleted, the current name goes back to row 0, and
  // the entries list shows the first line's entries again.
  Type(names, 1, 0, "B");
  QApplication::processEvents();
  ASSERT_EQ(geometry.TraceLines.size(), 2u);
  ClickCell(names, 1, 0);
  QTest::mouseClick(form->DeleteTraceButton(), Qt::LeftButton);
  ASSERT_EQ(geometry.TraceLines.size(), 1u);
  EXPECT_EQ(names->currentIndex().row(), 0) << "the one before the last";
  EXPECT_EQ(Text(entries, 0, 0), "2");
  // Deleting the last trace line hides the entries list, but leaves the empty name row for typing
  // a new name.
  QTest::mouseClick(form->DeleteTraceButton(), Qt::LeftButton);
  EXPECT_TRUE(geometry.TraceLines.empty());
  EXPECT_FALSE(entries->isVisible());
  EXPECT_EQ(names->model()->rowCount(), 1) << "still room for a new name";

  Type(names, 0, 0, "C");
  QApplication::processEvents();
  QTest::mouseClick(form->DeleteAllTracesButton(), Qt::LeftButton);
  EXPECT_TRUE(geometry.TraceLines.empty());
  EXPECT_FALSE(entries->isVisible());
  EXPECT_FALSE(form->DeleteTraceButton()->isVisible());
  EXPECT_TRUE(Warnings().empty());
}

// Once every node above label 0 is deleted, the page shows only the hint labelled "TraceLinesHint"
// and none of its lists.
TEST_F(PointMakerFormTest, TraceListsNeedNodesAboveLabelOne) {
  QTest::mouseClick(form->DeleteAllNodesButton(), Qt::LeftButton);
  form->Pages()->setCurrentIndex(1);
  EXPECT_FALSE(form->TraceNamesTable()->isVisible());
  EXPECT_FALSE(form->TraceEntriesTable()->isVisible());
  EXPECT_FALSE(form->DeleteAllTracesButton()->isVisible());
  EXPECT_TRUE(form->findChild<QLabel*>("TraceLinesHint")->isVisible());
}

// "Create" is enabled only while every grid cell is valid. A count of "x" or a Delta of 0 disables
// it.
TEST_F(PointMakerFormTest, GridAndCircleCreateButtons) {
  form->Pages()->setCurrentIndex(2);
  QTableView* grid = form->GridTable();
  QTableView* circle = form->CircleTable();
  QPushButton* createGrid = form->CreateGridButton();
  EXPECT_TRUE(createGrid->isEnabled());
  Type(grid, 0, 0, "x");
  EXPECT_FALSE(createGrid->isEnabled()) << "a count that is no integer";
  Type(grid, 0, 0, "3");
  EXPECT_TRUE(createGrid->isEnabled());
  Type(grid, 1, 1, "0");
  EXPECT_FALSE(createGrid->isEnabled()) << "a Delta of 0";
  Type(grid, 1, 1, "0.5");
  Type(grid, 2, 2, "-1");
  EXPECT_TRUE(createGrid->isEnabled());

  EXPECT_FALSE(form->GridNameEdit()->isVisible());
  // Checking the box shows the name field, filled with "Traceline 1". The name typed over it
  // becomes the trace line's name.
  QTest::mouseClick(form->GridTraceLinesBox(), Qt::LeftButton);
  ASSERT_TRUE(form->GridNameEdit()->isVisible());
  EXPECT_EQ(form->GridNameEdit()->text(), "Traceline 1");
  form->GridNameEdit()->selectAll();
  QTest::keyClicks(form->GridNameEdit(), "Frame");
  QTest::mouseClick(createGrid, Qt::LeftButton);
  // A grid of 3 x 2 x 2 = 12 nodes takes labels 4 to 15.
  EXPECT_EQ(geometry.MaxLabel, 15) << "3 x 2 x 2 nodes after label 3";
  ASSERT_NE(geometry.Node(15), nullptr);
  EXPECT_DOUBLE_EQ(geometry.Node(15)->Y, 0.5);
  EXPECT_DOUBLE_EQ(geometry.Node(14)->Z, -1);
  ASSERT_EQ(geometry.TraceLines.size(), 1u);
  EXPECT_EQ(geometry.TraceLines[0].Name, "Frame");
  EXPECT_FALSE(createGrid->isEnabled()) << "until the table changes again";

  QPushButton* createCircle = form->CreateCircleButton();
  // "4x" is no number, so the button turns off. Backspace leaves "4", and the button turns on
  // again.
  Type(circle, 1, 0, "4x");
  EXPECT_FALSE(createCircle->isEnabled());
  QTest::keyClick(circle->indexWidget(circle->model()->index(1, 0)), Qt::Key_Backspace);
  EXPECT_TRUE(createCircle->isEnabled());
  Type(circle, 2, 0, "3");
  form->PlaneBox()->setFocus();
  QTest::keyClick(form->PlaneBox(), Qt::Key_Down);
  EXPECT_EQ(form->PlaneBox()->currentText(), "XZ");
  QTest::mouseClick(createCircle, Qt::LeftButton);
  // Four circle nodes take labels 16 to 19. Node 16 lies at Z = radius 2 in the XZ plane, with Y =
  // offset 3.
  EXPECT_EQ(geometry.MaxLabel, 19);
  EXPECT_NEAR(geometry.Node(16)->Z, 2, 1e-12) << "radius 2 in the XZ plane";
  EXPECT_DOUBLE_EQ(geometry.Node(16)->Y, 3) << "the offset";
  EXPECT_FALSE(createCircle->isEnabled());

  form->Pages()->setCurrentIndex(0);
  // 19 nodes and the entry row make 20 rows.
  EXPECT_EQ(form->NodeTable()->model()->rowCount(), 20) << "the generated nodes are listed";
  EXPECT_TRUE(Warnings().empty());
}

// A 5000 x 5000 grid leads to the warning "PointMaker.EditGrid" and adds no node. A 2 x 1 grid
// afterwards adds 2 x 1 x 2 = 4 nodes, up to label 7.
TEST_F(PointMakerFormTest, AGridTooLargeIsWarnedAboutAndTheWindowGoesOn) {
  form->Pages()->setCurrentIndex(2);
  QTableView* grid = form->GridTable();
  Type(grid, 0, 0, "5000");
  Type(grid, 0, 1, "5000");
  QTest::mouseClick(form->CreateGridButton(), Qt::LeftButton);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"PointMaker.EditGrid"});
  EXPECT_EQ(geometry.MaxLabel, 3) << "nothing added";
  Type(grid, 0, 0, "2");
  Type(grid, 0, 1, "1");
  QTest::mouseClick(form->CreateGridButton(), Qt::LeftButton);
  EXPECT_EQ(geometry.MaxLabel, 7);
}

// The button focuses the canvas every time it is clicked. Edits focus it only while the box is
// checked. Checking the box writes 1 to the project setting and focuses too.
TEST_F(PointMakerFormTest, AutoScaleFollowsTheProject) {
  EXPECT_FALSE(form->AutoScaleBox()->isChecked());
  QTest::mouseClick(form->AutoScaleButton(), Qt::LeftButton);
  EXPECT_EQ(focuses, 2);
  Type(form->NodeTable(), 0, 1, "3");
  EXPECT_EQ(focuses, 2) << "edits focus only with the box checked";
  QTest::mouseClick(form->AutoScaleBox(), Qt::LeftButton);
  EXPECT_EQ(scaleGeometry, 1);
  EXPECT_EQ(focuses, 3);
  Type(form->NodeTable(), 0, 1, "4");
  EXPECT_EQ(focuses, 4);

  // Deletes the form together with its canvas, then opens a new one that reads the setting again.
  form.reset();
  Open();
  EXPECT_TRUE(form->AutoScaleBox()->isChecked()) << "the project's setting at opening";
}

TEST_F(PointMakerFormTest, SaveKeepsTheEditsAndTheExportReadsBackEqual) {
  form->hide();
  ASSERT_TRUE(maker.CreateTraceLine("Edge", "1,2,3,"));
  int result = -1;
  // Runs once Execute's modal loop has started. It types node 4 as (0.25, -3, 1E3), sets node 1's
  // Y to 7, then presses "Save".
  QTimer::singleShot(0, form.get(), [&] {
    Type(form->NodeTable(), 3, 1, "0.25");
    Type(form->NodeTable(), 3, 2, "-3");
    Type(form->NodeTable(), 3, 3, "1E3");
    Type(form->NodeTable(), 0, 2, "7");
    QTest::mouseClick(form->SaveButton(), Qt::LeftButton);
  });
  result = form->Execute();
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(closes, 1);
  ASSERT_NE(geometry.Node(4), nullptr);
  EXPECT_DOUBLE_EQ(geometry.Node(4)->Z, 1000);

  TempFolder folder;
  const std::string file = folder.File("saved.unv");
  ASSERT_TRUE(maker.GeoExport(file));
  TUNVImport back;
  back.StartImport(file);
  ASSERT_EQ(back.MaxLabel, geometry.MaxLabel);
  // Exports to a UNV file in the temporary folder, imports it back, and compares every label and
  // coordinate with the edited geometry.
  for (int label = 1; label <= geometry.MaxLabel; ++label) {
    SCOPED_TRACE(label);
    const geometry::TNode* want = geometry.Node(label);
    const geometry::TNode* got = back.Node(label);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->Label, want->Label);
    EXPECT_DOUBLE_EQ(got->X, want->X);
    EXPECT_DOUBLE_EQ(got->Y, want->Y);
    EXPECT_DOUBLE_EQ(got->Z, want->Z);
  }
  EXPECT_DOUBLE_EQ(back.Node(1)->Y, 7);
  ASSERT_EQ(back.TraceLines.size(), 1u);
  EXPECT_EQ(back.TraceLines[0].Name, "Edge");
  ASSERT_EQ(back.TraceLines[0].Nodes.size(), 3u);
  EXPECT_EQ(back.TraceLines[0].Nodes[2]->Label, "3");
  EXPECT_TRUE(Warnings().empty());
}

// Every edit made in the window is undone except the new X of node 2: node 1 comes back, node 4
// goes, and the "Edge" trace line returns with its three entries.
TEST_F(PointMakerFormTest, CancelAndEscapeRestoreTheGeometryOfTheOpening) {
  form->hide();
  ASSERT_TRUE(maker.CreateTraceLine("Edge", "1,2,3,"));
  QTimer::singleShot(0, form.get(), [&] {
    QTableView* table = form->NodeTable();
    Type(table, 1, 1, "9");  // an old node's coordinate: stays changed
    Type(table, 3, 1, "4");
    Type(table, 3, 2, "4");
    Type(table, 3, 3, "4");
    ClickCell(table, 0, 1);
    QTest::mouseClick(form->DeleteNodeButton(), Qt::LeftButton);
    form->Pages()->setCurrentIndex(1);
    Type(form->TraceNamesTable(), 1, 0, "New");
    QApplication::processEvents();
    QTest::mouseClick(form->DeleteAllTracesButton(), Qt::LeftButton);
    form->Pages()->setCurrentIndex(0);
    // The first Escape closes an open cell, the next one cancels the window.
    QLineEdit* cell = Type(table, 1, 2, "5");
    QTest::keyClick(cell, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    QTest::keyClick(table, Qt::Key_Escape);
  });
  EXPECT_EQ(form->Execute(), QDialog::Rejected);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(geometry.MaxLabel, 3);
  ASSERT_NE(geometry.Node(1), nullptr);
  EXPECT_EQ(geometry.Node(1)->Label, "1");
  EXPECT_EQ(geometry.Node(4), nullptr);
  EXPECT_DOUBLE_EQ(geometry.Node(2)->X, 9);
  ASSERT_EQ(geometry.TraceLines.size(), 1u);
  EXPECT_EQ(geometry.TraceLines[0].Name, "Edge");
  EXPECT_EQ(geometry.TraceLines[0].Nodes.size(), 3u);

  // Opened again, the window takes a new snapshot; its Cancel button restores that one.
  QTimer::singleShot(0, form.get(), [&] {
    QTest::mouseClick(form->DeleteAllNodesButton(), Qt::LeftButton);
    QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(form->Execute(), QDialog::Rejected);
  EXPECT_EQ(geometry.MaxLabel, 3);
  EXPECT_DOUBLE_EQ(geometry.Node(2)->X, 9);
  EXPECT_EQ(closes, 2);
}

}  // namespace
}  // namespace appgeo

/*
 * Drives TPointMakerEditor through its node table, trace-line pages, grid and circle tables,
 * delete buttons and Cancel, and checks what each edit leaves in the shared TUNVImport by way of
 * TUNVPointMaker. The fixture creates nodes 1 and 3 (label 2 stays empty), computes the bounds and
 * opens the editor, so every test starts from the rows header, node 1, node 3 and an empty entry
 * row. Repaint and auto-focus callbacks are counted. Messages go to a scripted service, so a test
 * can also check that nothing was reported.
 */
#include "modalyx/geometry/point_maker_editor.hpp"

#include <gtest/gtest.h>

namespace geometry {
namespace {

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CreateNodes leaves the bounds as they are, so GetMaxMin runs before Show for the opened
    // editor to see MinX … MaxZ of both nodes.
    maker.CreateNodes("1;0;0;0");
    maker.CreateNodes("3;1;1.234567;2");
    maker.GetMaxMin();
    // The callbacks are set before Show because opening already asks for one auto-focus, which the
    // first test counts.
    editor.OnRepaint = [this] { ++repaints; };
    editor.OnAutoFocus = [this] { ++focuses; };
    editor.Show();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages.messages) texts.push_back(m.text);
    return texts;
  }

  TUNVImport geometry;
  common::ScriptedMessageService messages;
  // Members are built in declaration order, so geometry and messages exist before the maker, and
  // the maker exists before the editor that keeps references to it and to scaleGeometry.
  TUNVPointMaker maker{&geometry, messages};
  std::uint8_t scaleGeometry = 0;
  TPointMakerEditor editor{maker, messages, scaleGeometry};
  int repaints = 0;
  int focuses = 0;
};

TEST_F(EditorTest, NodeTableEntryRowCreatesNodesAndEditsRoundToTheShownDigits) {
  // Header, node 1, node 3 and the entry row; the missing label 2 gets no row.
  ASSERT_EQ(editor.NodeRowCount(), 4u);
  EXPECT_EQ(editor.NodeRow(0)[0], "     Node    ");
  // Coordinates are shown with four decimals, so 1.234567 appears as "1.2346".
  EXPECT_EQ(editor.NodeRow(2), (TPointMakerEditor::Row{"3", "1", "1.2346", "2"}));
  EXPECT_EQ(editor.NodeRow(3), TPointMakerEditor::Row{});

  // The entry row makes a node only once X, Y and Z all hold numbers; the new label is MaxLabel +
  // 1 = 4, and the bounds grow to take it.
  editor.EditPoints(3, 1, "5");
  editor.EditPoints(3, 3, "-7");
  EXPECT_EQ(geometry.MaxLabel, 3) << "two coordinates are not enough";
  editor.EditPoints(3, 2, "6");
  EXPECT_EQ(geometry.MaxLabel, 4);
  EXPECT_EQ(editor.NodeRow(3)[0], "4");
  EXPECT_EQ(editor.NodeRowCount(), 5u) << "a new entry row";
  EXPECT_DOUBLE_EQ(geometry.Node(4)->Z, -7);
  EXPECT_FLOAT_EQ(geometry.MaxX, 5.0f);
  EXPECT_FLOAT_EQ(geometry.MinZ, -7.0f);
  // After creation the former entry row is node 4's row, so further typing there edits node 4
  // instead of making node 5.
  editor.EditPoints(3, 2, "6.5");
  EXPECT_DOUBLE_EQ(geometry.Node(4)->Y, 6.5) << "typing on changes the new node";

  // Editing one cell writes the whole row back, so node 3 takes the shown Y of 1.2346 and loses
  // 1.234567.
  editor.EditPoints(2, 1, "1.5");
  EXPECT_DOUBLE_EQ(geometry.Node(3)->X, 1.5);
  EXPECT_DOUBLE_EQ(geometry.Node(3)->Y, 1.2346);

  // Only when the last of the three cells is cleared is node 3 deleted and its row removed.
  editor.EditPoints(2, 1, "");
  editor.EditPoints(2, 2, "");
  EXPECT_NE(geometry.Node(3), nullptr);
  editor.EditPoints(2, 3, "");
  EXPECT_EQ(geometry.Node(3), nullptr) << "a row without coordinates deletes its node";
  EXPECT_EQ(editor.NodeRowCount(), 4u);
  EXPECT_GT(repaints, 0);
  EXPECT_EQ(focuses, 1) << "only at opening while auto scale is off";
  // Turning auto scale on writes 1 into the shared scaleGeometry; the switch and the next edit
  // together raise the focus count from 1 to 3.
  editor.SetAutoScale(true);
  EXPECT_EQ(scaleGeometry, 1);
  editor.EditPoints(1, 1, "0.25");
  EXPECT_EQ(focuses, 3);
}

TEST_F(EditorTest, DeleteNodeButtonsAndCancel) {
  // Row 0 is the header, so selecting it selects the first node row and shows the delete button.
  editor.SelectNodeCell(0, 2);
  EXPECT_EQ(editor.SelectedRow, 1u) << "the header row selects row 1";
  EXPECT_TRUE(editor.DeleteNodeVisible);
  // Row 2 is node 3; once it is deleted, row 2 no longer exists and the selection falls back to
  // the last node row, 1.
  editor.SelectNodeCell(2, 1);
  editor.DeleteNodeClick();
  EXPECT_EQ(geometry.Node(3), nullptr);
  EXPECT_EQ(editor.SelectedRow, 1u) << "the last node row when the row is gone";
  // Deleting all nodes leaves only the header and the entry row.
  editor.DeleteAllNodesClick();
  EXPECT_EQ(geometry.MaxLabel, 0);
  EXPECT_EQ(editor.NodeRowCount(), 2u) << "header and entry row";

  // Cancel returns to the state the editor had at Show: nodes 1 and 3 and MaxLabel 3.
  editor.Cancel();
  EXPECT_EQ(geometry.MaxLabel, 3);
  EXPECT_NE(geometry.Node(1), nullptr);
  EXPECT_NE(geometry.Node(3), nullptr);
}

TEST_F(EditorTest, TraceLinePagesListsAndEntries) {
  // A line of pen lifts only is accepted here; PageChange then removes it.
  ASSERT_TRUE(maker.CreateTraceLine("Only lifts", "0,0,"));
  ASSERT_TRUE(maker.CreateTraceLine("Edge", "1,3,"));
  editor.PageChange();
  ASSERT_EQ(geometry.TraceLines.size(), 1u) << "trace lines of pen lifts only are removed";
  EXPECT_TRUE(editor.NamesVisible);
  EXPECT_EQ(editor.TraceNames, (std::vector<std::string>{"        TraceLines  ", "Edge", ""}));
  EXPECT_EQ(editor.TraceEntries, (std::vector<std::string>{"Edge", "1", "3", ""}));
  EXPECT_TRUE(editor.DeleteTraceVisible);

  // Typing into the empty entry row of the name list (index 2) creates trace line number 2, and a
  // new empty entry row is added, giving header, Edge, Second and entry.
  editor.EditTraceName(2, "Second");
  ASSERT_EQ(geometry.TraceLines.size(), 2u);
  EXPECT_EQ(geometry.TraceLines[1].Number, 2);
  EXPECT_EQ(editor.TraceNames.size(), 4u);
  EXPECT_FALSE(editor.DeleteTraceVisible) << "no entries yet";

  // Entry cells are numbered from 1 because TraceEntries[0] holds the name; label 2 does not
  // exist, so it is refused with a notice and not stored.
  editor.TraceNodeEdit(1, "3");
  editor.TraceNodeEdit(2, "1");
  editor.TraceNodeEdit(3, "2");
  EXPECT_EQ(editor.Notice, "Node number 2\n\r does not exist!");
  // The line now holds a pen lift for the cleared cell and node 1; the refused label 2 was never
  // added, so NodeCount is 2.
  editor.TraceNodeEdit(1, "");
  ASSERT_EQ(geometry.TraceLines[1].Nodes.size(), 2u);
  EXPECT_TRUE(geometry.TraceLines[1].Nodes[0]->IsPenLift()) << "a cleared cell lifts the pen";
  EXPECT_EQ(geometry.TraceLines[1].NodeCount, 2);
  // A valid entry clears the notice left by the refused one.
  editor.TraceNodeEdit(3, "3");
  EXPECT_TRUE(editor.Notice.empty());

  editor.EditTraceName(1, "Renamed");
  EXPECT_EQ(geometry.TraceLines[0].Name, "Renamed");
  // Index 2 of the name list is the second trace line; deleting it, the last one, moves the
  // selection to the line before, index 0.
  editor.SelectTraceLine(2);
  editor.DeleteTraceLineClick();
  EXPECT_EQ(editor.SelectedTrace, 0u) << "the last one removed: the one before";
  EXPECT_EQ(editor.TraceEntries.front(), "Renamed");
  // With no trace lines left, the entry list is hidden.
  editor.DeleteAllTraceLinesClick();
  EXPECT_TRUE(geometry.TraceLines.empty());
  EXPECT_FALSE(editor.EntriesVisible);
}

TEST_F(EditorTest, GridAndCircleTablesEnableCreate) {
  // Text that is not a number disables Create; row 0 holds the per-axis counts, and setting Y and
  // Z to 1 with the default X count makes a valid 2 × 1 × 1 grid.
  editor.EditGridCell(0, 1, "x");
  EXPECT_FALSE(editor.GridCreateEnabled);
  editor.EditGridCell(0, 1, "1");
  editor.EditGridCell(0, 2, "1");
  EXPECT_TRUE(editor.GridCreateEnabled);
  // A Delta of 0 disables Create, and "2,5" is read with a decimal comma as 2.5.
  editor.EditGridCell(1, 0, "0");
  EXPECT_FALSE(editor.GridCreateEnabled) << "a Delta of 0";
  editor.EditGridCell(1, 0, "2,5");
  EXPECT_TRUE(editor.GridCreateEnabled);
  EXPECT_EQ(editor.GridAxes[0].Delta, 2.5L);
  // An invalid cell keeps the last valid parameters; with the row-2 value 10 and Delta 2.5, the
  // second node along X lies at 12.5.
  editor.EditGridCell(2, 0, "bad");
  EXPECT_EQ(editor.GridAxes[0].Delta, 2.5L) << "the previous parameters stay";
  editor.EditGridCell(2, 0, "10");

  // The field is set directly, without the setter; checking the box is what passes the name to the
  // maker.
  editor.GridNameField = "Bars";
  editor.SetGridTraceLines(true);
  EXPECT_TRUE(maker.GridTraceLines);
  EXPECT_EQ(maker.GridTraceLineName, "Bars");
  // Two grid nodes follow label 3 (4 and 5), and the grid trace line takes the typed name.
  editor.CreateGridClick();
  EXPECT_FALSE(editor.GridCreateEnabled) << "until the next change of the table";
  EXPECT_EQ(geometry.MaxLabel, 5);
  EXPECT_DOUBLE_EQ(geometry.Node(5)->X, 12.5);
  ASSERT_EQ(geometry.TraceLines.size(), 1u);
  EXPECT_EQ(geometry.TraceLines[0].Name, "Bars");

  // Circle nodes 6 … 9 follow label 5; Create is disabled again until the next change.
  editor.EditCircleCell(1, "abc");
  EXPECT_FALSE(editor.CircleCreateEnabled);
  editor.EditCircleCell(1, "4");
  editor.SetPlane("XZ");
  EXPECT_TRUE(editor.CircleCreateEnabled);
  editor.CreateCircleClick();
  EXPECT_EQ(geometry.MaxLabel, 9);
  EXPECT_NEAR(geometry.Node(6)->Z, 2, 1e-12);
  EXPECT_FALSE(editor.CircleCreateEnabled);
  EXPECT_TRUE(Texts().empty());

  // Opening again unchecks the box but does not reset the maker's GridTraceLines.
  editor.Show();
  EXPECT_FALSE(editor.GridTraceLinesChecked) << "the box starts unchecked at every opening";
  EXPECT_TRUE(maker.GridTraceLines) << "the maker keeps its setting";
}

TEST_F(EditorTest, EntryRowCountsOnlyCoordinatesThatStillHoldNumbers) {
  // Only cells that still hold numbers count: after X is cleared, Y and Z alone do not create a
  // node.
  editor.EditPoints(3, 1, "5");
  editor.EditPoints(3, 1, "");
  editor.EditPoints(3, 2, "6");
  editor.EditPoints(3, 3, "7");
  EXPECT_EQ(geometry.MaxLabel, 3) << "X was cleared again";
  EXPECT_EQ(editor.NodeRowCount(), 4u);
  // A lone "-" does not count as a coordinate; "-5" does, and it creates node 4 and extends MinX.
  editor.EditPoints(3, 1, "-");
  EXPECT_EQ(geometry.MaxLabel, 3) << "a sign alone is no number yet";
  editor.EditPoints(3, 1, "-5");
  ASSERT_NE(geometry.Node(4), nullptr);
  EXPECT_DOUBLE_EQ(geometry.Node(4)->X, -5);
  EXPECT_DOUBLE_EQ(geometry.Node(4)->Y, 6);
  EXPECT_FLOAT_EQ(geometry.MinX, -5.0f);
  EXPECT_TRUE(Texts().empty());
}

// NodeTableFills counts how often the table is rebuilt from the geometry, so it shows whether an
// edit rebuilt the table or left it alone.
TEST_F(EditorTest, NodeRowsShowTheNodeAndKeepTypedTexts) {
  const std::uint64_t fills = editor.NodeTableFills;
  EXPECT_EQ(editor.NodeRow(1), (TPointMakerEditor::Row{"1", "0", "0", "0"}));
  EXPECT_TRUE(editor.IsNodeRow(2));
  EXPECT_FALSE(editor.IsNodeRow(3)) << "the entry row";
  // The typed "1," stays in the cell as typed, while the node receives the number 1.
  editor.EditPoints(2, 2, "1,");
  EXPECT_EQ(editor.NodeRow(2)[2], "1,") << "the text as typed";
  EXPECT_DOUBLE_EQ(geometry.Node(3)->Y, 1);
  EXPECT_EQ(editor.NodeTableFills, fills) << "an edit does not refill";
  // A row index beyond the table gives an empty row, not an error.
  EXPECT_EQ(editor.NodeRow(99), TPointMakerEditor::Row{}) << "beyond the table";
}

TEST_F(EditorTest, CancelAfterDeleteAllBringsBackCoordinateSystemsAndArrows) {
  // The coordinate system and the arrow are added after the fixture's Show, so Show is called
  // again to take them into the state that Cancel restores.
  geometry.CoordSystems.push_back(std::make_shared<TCoordinateSystem>());
  geometry.AddArrow(1, 3, 0);
  editor.Show();
  editor.DeleteAllNodesClick();
  EXPECT_TRUE(geometry.CoordSystems.empty());
  // Cancel brings back the coordinate systems, the arrows and the nodes that deleting all nodes
  // removed.
  editor.Cancel();
  EXPECT_EQ(geometry.CoordSystems.size(), 1u);
  EXPECT_EQ(geometry.Arrows.size(), 1u);
  EXPECT_NE(geometry.Node(3), nullptr);
}

TEST_F(EditorTest, AfterTheLastTraceLineIsDeletedANewOneCanBeTyped) {
  // PageChange fills the trace-line lists so that the delete button acts on the selected line.
  ASSERT_TRUE(maker.CreateTraceLine("Edge", "1,3,"));
  editor.PageChange();
  // After the only line is deleted, the names list keeps the header and an empty entry row.
  editor.DeleteTraceLineClick();
  EXPECT_TRUE(geometry.TraceLines.empty());
  EXPECT_EQ(editor.TraceNames, (std::vector<std::string>{"        TraceLines  ", ""}));
  EXPECT_FALSE(editor.EntriesVisible);
  // Typing into that entry row creates a new line and shows the entry list again.
  editor.EditTraceName(1, "New");
  ASSERT_EQ(geometry.TraceLines.size(), 1u);
  EXPECT_EQ(geometry.TraceLines[0].Name, "New");
  EXPECT_TRUE(editor.EntriesVisible);
}

TEST_F(EditorTest, GridNameTypedWhileTheBoxIsCheckedNamesTheTraceLine) {
  // While the box is unchecked, a typed name goes no further than the editor.
  editor.SetGridNameField("Ignored");
  EXPECT_TRUE(maker.GridTraceLineName.empty()) << "unchecked: the maker keeps its name";
  // Checking the box copies the name in the field to the maker.
  editor.SetGridTraceLines(true);
  EXPECT_EQ(maker.GridTraceLineName, "Ignored");
  // While the box is checked, each typed name reaches the maker at once.
  editor.SetGridNameField("Frame");
  editor.CreateGridClick();
  ASSERT_EQ(geometry.TraceLines.size(), 1u);
  EXPECT_EQ(geometry.TraceLines[0].Name, "Frame");
  // The default 2 × 2 × 2 grid adds 8 nodes after label 3, so labels 4 … 11.
  EXPECT_EQ(geometry.MaxLabel, 11) << "2 x 2 x 2 nodes after label 3";
}

}  // namespace
}  // namespace geometry

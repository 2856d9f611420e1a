// The channel grid's cells, its pick list and point-label editing, clicks and hints, on the
// replacement host's channels.
#include "modalyx/app/setup/frf_grid.hpp"

#include <gtest/gtest.h>

#include "setup_rig.hpp"

namespace appsetup {
namespace {

using testing::SetupRig;

// Every test starts from a setup grid of two excitations and two responses with a distinct point
// label on each entry, so each FRF cell's subscript shows which response and excitation it pairs.
class SetupGridTest : public SetupRig {
 protected:
  void SetUp() override {
    SetupRig::SetUp();
    // Vib 1 and Amp 1 excite; Amp 1 and Sine respond.
    Use({9, 11, 15});
    ASSERT_TRUE(setup.AssignChannels());
    ASSERT_TRUE(setup.AddExcButtonClick());
    // Labels pair with entries by position: 1Z+ and 2Y- go to the two excitations, 3X+ and 14Z- to
    // the two responses, and each label must be accepted or the fixture stops.
    const char* labels[] = {"1Z+", "2Y-", "3X+", "14Z-"};
    engine::TChListEntry* entries[] = {calc.ExcEntries[0].get(), calc.ExcEntries[1].get(),
                                       calc.RespEntries[0].get(), calc.RespEntries[1].get()};
    int i = 0;
    for (auto* entry : entries) ASSERT_TRUE(entry->SetModePoint(labels[i++]));
    // Tests that count edit and click reports reset these counters first.
    grid.OnTextChanged = [this] { ++textChanges; };
    grid.OnCellClicked = [this] { ++clicks; };
    // Built after the labels are set, so the point cells and FRF subscripts already show them.
    grid.UpdateGrid();
  }
  int textChanges = 0;
  int clicks = 0;
};

// The cases trace the layout: the first two columns and rows hold captions, names and point
// labels, so excitation k sits in column 2+k and response k in row 2+k; cell (2,2) pairs response
// 0 with excitation 0 as 3X+/1Z+, and column 4 lies past both excitations.
TEST_F(SetupGridTest, CellsFollowTheLayout) {
  struct Case {
    int col, row;
    CellKind kind;
    const char* text;
    const char* subscript;
    std::int32_t color, background;
    bool bold;
    CellEditor editor;
  };
  const std::int32_t bg = kGridBackground;
  const Case cases[] = {
      {0, 0, CellKind::kChannelCaption, "Channel", "", kColorBlack, bg, false, CellEditor::kNone},
      {1, 0, CellKind::kExcitationCaption, "Excitation", "", kColorBlack, bg, true,
       CellEditor::kNone},
      {0, 1, CellKind::kResponseCaption, "Response", "", kColorBlack, bg, true, CellEditor::kNone},
      {1, 1, CellKind::kPointCaption, "Point index", "", kColorBlack, bg, false, CellEditor::kNone},
      {2, 0, CellKind::kExcitationName, "Vib 1", "", Channel(9)->Color(), bg, false,
       CellEditor::kPickList},
      {3, 0, CellKind::kExcitationName, "Amp 1", "", Channel(11)->Color(), bg, false,
       CellEditor::kPickList},
      {0, 3, CellKind::kResponseName, "Sine", "", Channel(15)->Color(), bg, false,
       CellEditor::kPickList},
      {3, 1, CellKind::kExcitationPoint, "2Y-", "", kColorYellow, kColorBlack, false,
       CellEditor::kText},
      {1, 2, CellKind::kResponsePoint, "3X+", "", kColorYellow, kColorBlack, false,
       CellEditor::kText},
      {2, 2, CellKind::kFrf, "H", "3X+/1Z+", kColorBlack, bg, false, CellEditor::kNone},
      {3, 3, CellKind::kFrf, "H", "14Z-/2Y-", kColorBlack, bg, false, CellEditor::kNone},
      {4, 2, CellKind::kOutside, "", "", kColorBlack, bg, false, CellEditor::kNone},
  };
  // The two colours must differ, or a name cell could not be seen to take its own channel's
  // colour.
  ASSERT_NE(Channel(9)->Color(), Channel(11)->Color());
  for (const Case& c : cases) {
    const GridCell cell = grid.Cell(c.col, c.row);
    SCOPED_TRACE(::testing::Message() << "cell " << c.col << "," << c.row);
    EXPECT_EQ(cell.kind, c.kind);
    EXPECT_EQ(cell.text, c.text);
    EXPECT_EQ(cell.subscript, c.subscript);
    EXPECT_EQ(cell.textColor, c.color);
    EXPECT_EQ(cell.background, c.background);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.editor, c.editor);
  }
  // With the latch set, the corner caption becomes the overload notice on red.
  grid.OverloadLatch = true;
  EXPECT_EQ(grid.Cell(0, 0).text, "Overload");
  EXPECT_EQ(grid.Cell(0, 0).background, kColorRed);
}

// A live-mode grid on the same entries starts its selection on the first response's name cell and
// offers no editing: no pick list, and a typed label is refused, leaving the entry's label.
TEST_F(SetupGridTest, LiveModeShowsLabelsInBlackAndEditsNothing) {
  TFRFGrid live(calc, app, GridMode::kLive);
  live.UpdateGrid();
  EXPECT_EQ(live.Col(), 0);
  EXPECT_EQ(live.Row(), 2);
  const GridCell label = live.Cell(2, 1);
  EXPECT_EQ(label.text, "1Z+");
  EXPECT_EQ(label.textColor, kColorBlack);
  EXPECT_EQ(label.background, kGridBackground);
  EXPECT_EQ(label.editor, CellEditor::kNone);
  EXPECT_EQ(live.Cell(2, 0).editor, CellEditor::kNone);
  EXPECT_TRUE(live.GetItems(2, 0).empty());
  EXPECT_FALSE(live.SetEditText(2, 1, "5X+"));
  EXPECT_EQ(calc.ExcEntries[0]->GetModePoint(), "1Z+");
}

// Four columns and rows are two caption lines plus two entries; removing an excitation rebuilds to
// three columns, moves the selection to (1,2), clears the channel click and reports one click.
TEST_F(SetupGridTest, UpdateGridCountsAndResetsTheSelection) {
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.RowCount(), 4);
  grid.MouseUp(0, 3);
  grid.Select(0, 3);
  ASSERT_TRUE(grid.ChannelCellClicked);
  clicks = 0;
  ASSERT_TRUE(setup.RemoveExcButtonClick());  // UpdateGrid
  EXPECT_EQ(grid.ColCount(), 3);
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_FALSE(grid.ChannelCellClicked) << "the remembered click moves with the selection";
  EXPECT_EQ(clicks, 1);
}

// The pick list offers the host's used channels, not the grid's entries, and PickChannels matches
// the names by index; item 2 on Sine's row rebinds that response to Noise with a connection.
TEST_F(SetupGridTest, PickListOffersTheUsedChannelsInHostOrderAndBindsTheChoice) {
  Use({16, 2, 9});
  EXPECT_TRUE(grid.GetItems(1, 2).empty()) << "a point-label cell has no pick list";
  const auto names = grid.GetItems(0, 3);
  EXPECT_EQ(names, (std::vector<std::string>{"2Z+", "Vib 1", "Noise"}));
  ASSERT_EQ(grid.PickChannels.size(), 3u);
  EXPECT_EQ(grid.PickChannels[0]->Key(), Channel(2)->Key());

  ASSERT_TRUE(grid.PickListClick(0, 3, 2));
  const auto& entry = *calc.RespEntries[1];
  EXPECT_EQ(entry.Key, Channel(16)->Key());
  EXPECT_EQ(entry.Channel->Name(), "Noise");
  EXPECT_NE(entry.Connection, nullptr);
  EXPECT_EQ(entry.GetModePoint(), "14Z-") << "the point label stays";
  EXPECT_FALSE(grid.PickListClick(0, 3, 3)) << "no such item";
  EXPECT_FALSE(grid.PickListClick(1, 3, 0)) << "not a channel cell";
}

// A typed label is upper-cased, stored and reported once; an unknown direction letter, a missing
// number, an empty text or a leading letter is refused without a report.
TEST_F(SetupGridTest, TypedPointLabels) {
  EXPECT_TRUE(grid.SetEditText(1, 2, "21y-"));
  EXPECT_EQ(calc.RespEntries[0]->GetModePoint(), "21Y-");
  EXPECT_EQ(textChanges, 1);
  for (const char* text : {"21Q+", "Y+", "", "x1Z+"}) {
    EXPECT_FALSE(grid.SetEditText(1, 2, text)) << text;
    EXPECT_EQ(calc.RespEntries[0]->GetModePoint(), "21Y-") << text;
  }
  EXPECT_EQ(textChanges, 1);
  EXPECT_TRUE(grid.SetEditText(3, 1, "8X+"));
  EXPECT_EQ(calc.ExcEntries[1]->GetModePoint(), "8X+");
  EXPECT_FALSE(grid.SetEditText(2, 0, "8X+")) << "a channel-name cell";
  EXPECT_EQ(grid.GetEditText(3, 1), "8X+");
}

// Every click is remembered and reported once, but only name cells count as channel cells, and
// only they have a hint, the channel's range.
TEST_F(SetupGridTest, ClicksAndHints) {
  struct Case {
    int col, row;
    bool channel;
    const char* hint;
  };
  for (const Case c : {Case{0, 3, true, "Channel range: [-10, 10]"},
                       Case{2, 0, true, "Channel range: [-200, 200]"}, Case{2, 2, false, ""},
                       Case{1, 2, false, ""}, Case{0, 0, false, ""}}) {
    clicks = 0;
    grid.MouseUp(c.col, c.row);
    EXPECT_EQ(grid.ClickedCol, c.col);
    EXPECT_EQ(grid.ClickedRow, c.row);
    EXPECT_EQ(grid.ChannelCellClicked, c.channel) << c.col << "," << c.row;
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(grid.Hint(c.col, c.row), c.hint);
  }
}

}  // namespace
}  // namespace appsetup

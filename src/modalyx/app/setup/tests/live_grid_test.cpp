// The live grid of the Measure page: clicks that add items to and take them from the chosen
// display, the level bar of each channel cell and the overload latch, on the replacement
// host's channels.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "modalyx/app/setup/frf_grid.hpp"
#include "modalyx/engine/real_fft.hpp"
#include "modalyx/graphs/simple_vc.hpp"
#include "setup_rig.hpp"

namespace appsetup {
namespace {

using testing::SetupRig;

class LiveGridTest : public SetupRig {
 protected:
  void SetUp() override {
    SetupRig::SetUp();
    // Vib 1 and Amp 1 excite; Amp 1, Sine and Noise respond.
    Use({9, 11, 15, 16});
    ASSERT_TRUE(setup.AssignChannels());
    ASSERT_TRUE(setup.AddExcButtonClick());
    ASSERT_EQ(calc.ExcCount(), 2);
    ASSERT_EQ(calc.RespCount(), 3);
    display.Channels = [this] { return displayChannels; };
    display.MaxSelected = 8;
    live.OnDisplayChanged = [this] { ++displayChanges; };
    live.OnCellClicked = [this] { ++clicks; };
    live.UpdateGrid();
  }

  TFRFGrid live{calc, app, GridMode::kLive};
  graphs::TSimpleVC display;
  int displayChannels = 6;
  int displayChanges = 0;
  int clicks = 0;
};

TEST_F(LiveGridTest, AClickTogglesTheCellsItemInTheDisplay) {
  struct Case {
    DisplayItems shows;
    int col, row;
    int index;  // -1: the click changes nothing
  };
  const auto kExc = DisplayItems::kExcitations, kResp = DisplayItems::kResponses,
             kFrf = DisplayItems::kFrfs;
  const Case cases[] = {
      // FRF cell (c, r) with 3 responses: 3·(c−2) + (r−2).
      {kFrf, 2, 2, 0},
      {kFrf, 2, 4, 2},
      {kFrf, 3, 2, 3},
      {kFrf, 3, 4, 5},
      {kExc, 3, 0, 1},
      {kResp, 0, 4, 2},
      // Another kind of item than the display shows, no item, or beyond the grid.
      {kFrf, 3, 0, -1},
      {kFrf, 0, 3, -1},
      {kExc, 2, 2, -1},
      {kExc, 0, 2, -1},
      {kResp, 2, 0, -1},
      {kResp, 2, 3, -1},
      {kFrf, 1, 3, -1},
      {kFrf, 2, 1, -1},
      {kFrf, 0, 0, -1},
      {kFrf, 4, 2, -1},
      {kFrf, 2, 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "cell " << c.col << "," << c.row << " display " << static_cast<int>(c.shows));
    live.SetDisplay(&display, c.shows);
    display.SelChannels = {4};  // an item of another cell stays shown throughout
    display.SelCount = 1;
    displayChanges = 0;
    clicks = 0;
    EXPECT_EQ(live.DisplayIndexAt(c.col, c.row, c.shows), c.index);

    live.MouseUp(c.col, c.row);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(live.ClickedCol, c.col);
    EXPECT_EQ(live.ClickedRow, c.row);
    if (c.index < 0) {
      EXPECT_EQ(display.SelChannels, std::vector<std::int32_t>{4});
      EXPECT_EQ(displayChanges, 0);
      EXPECT_NE(live.Cell(c.col, c.row).relief, CellRelief::kSunken);
      continue;
    }
    EXPECT_EQ(display.SelChannels, (std::vector<std::int32_t>{4, c.index}));
    EXPECT_EQ(displayChanges, 1);
    GridCell cell = live.Cell(c.col, c.row);
    EXPECT_EQ(cell.relief, CellRelief::kSunken);
    EXPECT_EQ(cell.background, kColorSunkenCell);

    live.MouseUp(c.col, c.row);
    EXPECT_EQ(display.SelChannels, std::vector<std::int32_t>{4});
    EXPECT_EQ(displayChanges, 2);
    cell = live.Cell(c.col, c.row);
    EXPECT_EQ(cell.relief, CellRelief::kRaised);
    EXPECT_EQ(cell.background, kGridBackground);
  }
}

TEST_F(LiveGridTest, ClicksThatCannotChangeTheSelection) {
  // The FRF display lists only the first two FRFs yet (index 5 is beyond it).
  displayChannels = 2;
  live.SetDisplay(&display, DisplayItems::kFrfs);
  live.MouseUp(3, 4);
  EXPECT_EQ(display.SelCount, 0);
  EXPECT_EQ(displayChanges, 0);
  live.MouseUp(2, 3);
  EXPECT_EQ(display.SelChannels, std::vector<std::int32_t>{1});
  EXPECT_EQ(displayChanges, 1);

  // No display chosen: the click is still remembered.
  live.SetDisplay(nullptr, DisplayItems::kFrfs);
  live.MouseUp(2, 2);
  EXPECT_EQ(displayChanges, 1);
  EXPECT_EQ(live.ClickedCol, 2);
  EXPECT_EQ(live.Cell(2, 2).relief, CellRelief::kRaised);

  // The setup grid edits no display and draws no relief.
  grid.SetDisplay(&display, DisplayItems::kFrfs);
  grid.MouseUp(2, 2);
  EXPECT_EQ(display.SelChannels, std::vector<std::int32_t>{1});
  EXPECT_EQ(grid.Cell(2, 3).relief, CellRelief::kFlat);
  EXPECT_FALSE(grid.Cell(0, 3).levelBar);
}

// Paints the runs of a level bar into one row of pixels and names it run by run: "R56 K1 Y13"
// is 56 red, 1 black and 13 yellow pixels; "/Y" ends it when the cell is framed yellow.
std::string PixelRow(const LevelBarPaint& paint, int width) {
  std::vector<std::int32_t> row(static_cast<std::size_t>(width), -1);
  for (int k = 0; k < paint.runCount; ++k) {
    const BarRun& run = paint.runs[static_cast<std::size_t>(k)];
    for (int x = run.left; x < run.right; ++x) row[static_cast<std::size_t>(x)] = run.color;
  }
  const auto letter = [](std::int32_t color) {
    switch (color) {
      case kColorRed:
        return 'R';
      case kColorLime:
        return 'L';
      case kColorYellow:
        return 'Y';
      case kColorBlack:
        return 'K';
      default:
        return '?';
    }
  };
  std::ostringstream text;
  for (std::size_t x = 0; x < row.size();) {
    std::size_t end = x;
    while (end < row.size() && row[end] == row[x]) ++end;
    text << (x ? " " : "") << letter(row[x]) << end - x;
    x = end;
  }
  if (paint.framed) text << " /" << letter(paint.frameColor);
  return text.str();
}

TEST_F(LiveGridTest, LevelBarOfAChannelCell) {
  calc.EstablishConnections(app->Data());
  engine::TChListEntry& sine = *calc.RespEntries[1];  // cell (0, 3), range -10 … 10
  ASSERT_EQ(sine.Channel->Name(), "Sine");
  ASSERT_NE(sine.FFT, nullptr);
  constexpr float kNone = -3.4e38f;  // no block yet, no held level
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    double rangeMin, rangeMax;
    float blockMin, blockMax;
    float userRange;  // 0: none
    bool triggered;
    float holdBefore;
    const char* pixels;
    float holdAfter;
  };
  const Case cases[] = {
      {"user range exceeded", -10, 10, -5, 8, 5, false, kNone, "R56 K1 Y13 /Y", 80},
      {"within the user range", -10, 10, -2, 3, 5, false, kNone, "R21 K1 L13 Y35", 30},
      {"no user range", -10, 10, -2, 3, 0, false, kNone, "R21 K1 L48", 30},
      {"held from before", -10, 10, -2, 3, 0, false, 80, "R21 L35 K1 L13", 80},
      {"triggered drops the hold", -10, 10, -2, 3, 0, true, 80, "R21 K1 L48", 30},
      {"overload", -10, 10, -10, 9.95f, 0, false, kNone, "R69 K1 /R", 100},
      {"overload held", -10, 10, 0, 1, 5, false, 99.5f, "R7 L28 Y34 K1 /R", 99.5f},
      {"before the first block", -10, 10, kNone * -1, kNone, 0, false, kNone, "K1 L69", 0},
      {"asymmetric range", -5, 15, 3, 12.5f, 0, false, kNone, "R35 K1 L34", 50},
      {"no span above the centre", 0, 10, 1, 2, 0, false, 40, "L70", 40},
      {"unbounded block", -10, 10, -inf, inf, 0, false, 40, "L70", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sine.Channel->SetRange(c.rangeMin, c.rangeMax);
    sine.UserRange = c.userRange;
    sine.UserRangeSet = c.userRange != 0;
    calc.TrigType = c.triggered ? engine::kTriggered : engine::kFreeRun;
    sine.FFT->BlockMin = c.blockMin;
    sine.FFT->BlockMax = c.blockMax;
    sine.FFT->LevelHold = c.holdBefore;
    live.RefreshLive();
    const ChannelLevel* level = live.LevelAt(0, 3);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(PixelRow(PaintLevelBar(*level, 70, 1), 70), c.pixels);
    EXPECT_FLOAT_EQ(sine.FFT->LevelHold, c.holdAfter);
  }

  // A bar that cannot be had at all: an entry without its channel.
  auto channel = sine.Channel;
  sine.Channel = nullptr;
  live.RefreshLive();
  EXPECT_EQ(PixelRow(PaintLevelBar(*live.LevelAt(0, 3), 70, 1), 70), "L70");
  sine.Channel = channel;

  // Wider ticks stay inside the cell; only channel cells of the live grid have a bar.
  sine.FFT->BlockMin = -10;
  sine.FFT->BlockMax = 10;
  live.RefreshLive();
  EXPECT_EQ(PixelRow(PaintLevelBar(*live.LevelAt(0, 3), 70, 2), 70), "R68 K2 /R");
  const LevelBarPaint collapsed = PaintLevelBar(*live.LevelAt(0, 3), 0, 1);
  EXPECT_EQ(collapsed.runCount, 0) << "a cell without width";
  EXPECT_TRUE(collapsed.framed);
  EXPECT_TRUE(live.Cell(0, 3).levelBar);
  EXPECT_TRUE(live.Cell(3, 0).levelBar);
  for (auto [col, row] : {std::pair{2, 2}, {1, 3}, {2, 1}, {0, 0}, {0, 5}}) {
    EXPECT_EQ(live.LevelAt(col, row), nullptr) << col << "," << row;
  }
  EXPECT_EQ(grid.LevelAt(0, 3), nullptr);
}

TEST_F(LiveGridTest, LevelFollowsTheHostsBlocks) {
  calc.EstablishConnections(app->Data());
  calc.SetLines(project::LineCountForLines(100));
  calc.Reset(true);
  app->SetRunMode(2);
  live.RefreshLive();
  EXPECT_EQ(PixelRow(PaintLevelBar(*live.LevelAt(0, 3), 70, 1), 70), "K1 L69")
      << "before the first block";
  app->Advance(1.0);
  calc.Calculate();
  ASSERT_GT(calc.AvgCount, 0);
  live.RefreshLive();
  // The sine generator's amplitude 1 on its range -10 … 10 V.
  const ChannelLevel& sine = *live.LevelAt(0, 3);
  EXPECT_TRUE(sine.bar.computed);
  EXPECT_NEAR(sine.bar.level, 10, 0.5);
  EXPECT_FALSE(sine.bar.overload);
}

TEST_F(LiveGridTest, OverloadLatchHoldsUntilReset) {
  EXPECT_EQ(live.Cell(0, 0).text, "Channel");
  calc.Overloaded = 1;
  grid.RefreshLive();
  EXPECT_FALSE(grid.OverloadLatch) << "the setup grid latches nothing";
  live.RefreshLive();
  ASSERT_TRUE(live.OverloadLatch);
  calc.Overloaded = 0;  // the engine's flag clears with the next block
  live.RefreshLive();
  EXPECT_TRUE(live.OverloadLatch);
  const GridCell corner = live.Cell(0, 0);
  EXPECT_EQ(corner.text, "Overload");
  EXPECT_EQ(corner.background, kColorRed);

  calc.Overloaded = 1;
  live.ResetOverload();
  EXPECT_FALSE(live.OverloadLatch);
  EXPECT_EQ(calc.Overloaded, 0);
  live.RefreshLive();
  EXPECT_FALSE(live.OverloadLatch) << "the reset cleared the engine's flag too";
  EXPECT_EQ(live.Cell(0, 0).text, "Channel");
}

}  // namespace
}  // namespace appsetup

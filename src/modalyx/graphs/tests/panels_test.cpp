/*
 * Drives the graph panels through a recording painter and a test host. It checks x-axis and
 * multi-channel y-axis label text, label placement and line counts, and the editing of axis limits
 * typed into host prompts. It also checks title-panel icon hits and their absence in print mode,
 * right-panel zoom buttons, log grid colours and time-axis label formats. The tests set fields on
 * a panel, call SetBounds and then DrawData or MouseUp, and read back the recorded calls or the
 * changed fields. The y-axis column positions are read only after DrawData has run.
 */
#include "modalyx/graphs/panels.hpp"

#include <gtest/gtest.h>

#include "modalyx/graphs/recording_painter.hpp"
#include "test_host.hpp"

namespace graphs {
namespace {

TEST(XAxisDrawing, LabelsByFloatToStrConstAndPlacedAtTheirTicks) {
  RecordingPainter canvas;  // font −11: r = 2, characters 5 px wide
  TXAxis axis;
  axis.SetBounds({10, 100, 410, 118});
  axis.Min = 0;
  axis.Max = 0.02;
  axis.Divisions = 4;
  axis.FixedDecimals = false;
  axis.Decimals = 2;
  axis.DrawData(canvas, kModeScreen);
  const std::vector<DrawCall> texts = canvas.Of(CallKind::kText);
  // Four divisions give five labels. The first starts at its tick, the middle one is centred and
  // the last ends at its tick.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0].text, "0");
  EXPECT_EQ(texts[1].text, "5.0E-03");  // small values take the exponent format
  EXPECT_EQ(texts[4].text, "2.0E-02");
  EXPECT_EQ(texts[0].points[0], (Point{10, 104}));               // starts at its tick
  EXPECT_EQ(texts[2].points[0].x, 210 - 5 * 7 / 2);              // centred
  EXPECT_EQ(texts[4].points[0].x, 410 - 5 * 7);                  // ends at its tick
  // The line count is one axis bar, five major ticks and nine minor ticks in each of the four
  // divisions.
  EXPECT_EQ(canvas.Of(CallKind::kLine).size(), 1u + 5 + 4 * 9);  // bar, majors, minors
}

TEST(XAxisDrawing, FixedDecimalsAndLogWithZeroMinimum) {
  RecordingPainter canvas;
  TXAxis axis;
  axis.SetBounds({0, 0, 300, 18});
  axis.Max = 1000;
  axis.Divisions = 3;
  axis.Decimals = 1;
  axis.DrawData(canvas, kModeScreen);
  // Min is left at its default 0. With one fixed decimal, 1000/3 prints as 333.3.
  EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{"0.0", "333.3", "666.7", "1000.0"}));
  canvas.calls.clear();
  axis.LogScale = true;
  axis.DrawData(canvas, kModeScreen);
  // With a log scale and Min still 0, every label prints as 0.
  EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{"0", "0", "0", "0"}));
}

TEST(YAxisDrawing, ThreeChannelsShowOnlyBottomAndTopLabels) {
  RecordingPainter canvas;
  TMultiYAxis axis;
  axis.SetBounds({0, 20, 60, 220});
  axis.Count = 3;
  for (int j = 1; j <= 3; ++j) {
    axis.MinVal[j] = 0;
    axis.MaxVal[j] = 10 * j;
    axis.ChannelName[j] = "none";
  }
  axis.DrawData(canvas, kModeScreen);
  // With three channels, each column gets only its bottom and top label.
  EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{"0", "10", "0", "20", "0", "30"}));
  // columns: c = 11, r = 2 → channel j from 60 − 11j − 4 − 2j
  EXPECT_EQ(axis.ColumnLeft[1], 43);
  EXPECT_EQ(axis.ColumnRight[1], 54);
  EXPECT_EQ(axis.GetAxisAtPos(45), 1);
  EXPECT_EQ(axis.GetAxisAtPos(30), 2);
  // Position 2 lies left of every column, so it hits no channel.
  EXPECT_EQ(axis.GetAxisAtPos(2), 0);
}

TEST(YAxisDrawing, LabelsCaptionAndLabelNearZero) {
  RecordingPainter canvas;
  TMultiYAxis axis;
  axis.SetBounds({0, 0, 60, 400});
  axis.MinVal[1] = -1.00001;
  axis.MaxVal[1] = 0.99999;
  axis.Divisions = 2;
  axis.ChannelName[1] = "Amplitude";
  axis.ChannelUnits[1] = "g";
  axis.ChannelDecimals[1] = 4;
  axis.DrawData(canvas, kModeScreen);
  const std::vector<std::string> t = canvas.Texts();
  ASSERT_EQ(t.size(), 4u);
  // The middle of −1.00001..0.99999 snaps to a plain 0.
  EXPECT_EQ(t[1], "0");
  EXPECT_EQ(t[3], "Amplitude [g]");
  const DrawCall* top = canvas.FindText(t[2]);
  EXPECT_EQ(top->points[0].y, canvas.TextWidth(t[2]));                    // ends at the top
  EXPECT_EQ(canvas.Of(CallKind::kVerticalText)[0].points[0].y, 400 - 5);  // a space above bottom
  // HitTest returns 2 near the top and 3 near the bottom of the axis.
  EXPECT_EQ(axis.HitTest(50, 10), 2);
  EXPECT_EQ(axis.HitTest(50, 390), 3);
}

TEST(AxisEditing, TypedLimitsAreStoredAndGarbageIgnored) {
  testing::TestHost host;
  TXAxis axis;
  axis.Owner = &host;
  axis.Editable = true;
  axis.SetBounds({60, 180, 360, 198});
  int changes = 0;
  axis.OnAxisChange = [&](TXAxis&) { ++changes; };
  // The answers are used one per prompt. "abc" leaves Max at its default 1000 and fires no change.
  // "250" is stored and fires OnAxisChange once. nullopt cancels the edit.
  host.answers = {std::string("abc"), std::string("250"), std::nullopt};
  axis.MouseUp(MouseButton::kLeft, {}, 350, 190);  // right end edits Max
  EXPECT_EQ(axis.Max, 1000);
  axis.MouseUp(MouseButton::kLeft, {}, 350, 190);
  EXPECT_EQ(axis.Max, 250);
  EXPECT_EQ(changes, 1);
  axis.MouseUp(MouseButton::kLeft, {}, 70, 190);  // cancelled
  EXPECT_EQ(axis.Min, 0);
  axis.MouseUp(MouseButton::kLeft, {}, 200, 190);  // the middle asks nothing
  // Only the three clicks near the ends prompted; the middle click asked nothing.
  EXPECT_EQ(host.asked.size(), 3u);
}

TEST(AxisEditing, CtrlSetsTheLimitOfEveryShownChannel) {
  testing::TestHost host;
  host.cursor = kCursorEnterValue;
  RecordingPainter canvas;
  TMultiYAxis axis;
  axis.Owner = &host;
  axis.Count = 2;
  axis.SetBounds({0, 0, 60, 200});
  axis.DrawData(canvas, kModeScreen);
  // "2,5" is read as 2.5. With Ctrl held the value goes to every channel; without it only the
  // clicked channel's minimum changes.
  host.answers = {std::string("2,5"), std::string("7")};
  ShiftState ctrl;
  ctrl.ctrl = true;
  axis.MouseUp(MouseButton::kLeft, ctrl, axis.ColumnLeft[1] + 1, 5);
  EXPECT_EQ(axis.MaxVal[1], 2.5);
  EXPECT_EQ(axis.MaxVal[2], 2.5);
  axis.MouseUp(MouseButton::kLeft, {}, axis.ColumnLeft[2] + 1, 195);
  EXPECT_EQ(axis.MinVal[2], 7);
  EXPECT_EQ(axis.MinVal[1], 0);
}

TEST(TitleAndRightPanel, IconsAndZoomButtons) {
  TTopPanel top;
  top.SetBounds({0, 0, 300, 22});
  top.ShowIcons = true;
  top.AddIcon(PictureId::kEdit);
  top.AddIcon(PictureId::kZoom);
  std::vector<int> clicked;
  top.OnIconClick = [&](TTopPanel&, int i) { clicked.push_back(i); };
  top.MouseUp(MouseButton::kLeft, {}, 290, 10);
  // Icons are right-aligned: x = 290 hits icon 0, 260 hits icon 1 and 100 hits nothing.
  top.MouseUp(MouseButton::kLeft, {}, 260, 10);
  top.MouseUp(MouseButton::kLeft, {}, 100, 10);
  EXPECT_EQ(clicked, (std::vector<int>{0, 1}));
  RecordingPainter canvas;
  top.DrawData(canvas, kModeScreen);
  const auto icons = canvas.Of(CallKind::kPicture);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[1].points[0], (Point{300 - 26 - 27 + 1, 3}));
  canvas.calls.clear();
  // Print mode draws no icons.
  top.DrawData(canvas, kModePrint);
  EXPECT_TRUE(canvas.Of(CallKind::kPicture).empty());

  TRightPanel right;
  right.SetBounds({378, 22, 400, 200});
  std::vector<float> factors;
  right.OnZoom = [&](TRightPanel&, MouseButton, float f) { factors.push_back(f); };
  right.MouseUp(MouseButton::kLeft, {}, 385, 190);
  right.MouseUp(MouseButton::kLeft, {}, 385, 160);
  right.MouseUp(MouseButton::kLeft, {}, 385, 100);
  // The button at y = 190 zooms by 2 and the one at 160 by 0.5. A click at 100 produces no zoom.
  EXPECT_EQ(factors, (std::vector<float>{2.0f, 0.5f}));
}

TEST(Grid, LogXLinesAreColouredByDecade) {
  RecordingPainter canvas;
  TXYTicks grid;
  grid.SetBounds({0, 0, 200, 100});
  grid.XLog = true;
  grid.XMin = 1;
  grid.XMax = 100;
  // With YDivisions 0 only vertical lines are drawn. The decade line for 10 sits at x = 100 and
  // differs in colour from the minor lines.
  grid.YDivisions = 0;
  grid.DrawData(canvas, kModeScreen);
  const auto lines = canvas.Of(CallKind::kLine);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().color, Rgb(48, 48, 48));
  bool decade = false;
  for (const DrawCall& l : lines) decade |= l.points[0].x == 100 && l.color == kGray;
  EXPECT_TRUE(decade);
}

TEST(TimeAxis, LabelFormats) {
  // Format 0 takes seconds and prints signed h:mm:ss.mmm. Formats 1–4 take days, where the
  // fraction .75 is 18:00.
  EXPECT_EQ(TimeLabel(0, 3725.5), "1:02:05.500");
  EXPECT_EQ(TimeLabel(0, -2.25), "-0:00:02.250");
  EXPECT_EQ(TimeLabel(1, 45000.75), "15.03.2023 18:00:00");
  EXPECT_EQ(TimeLabel(2, 45000.75 + 1.5 / 86400), "18:00:01.500");
  EXPECT_EQ(TimeLabel(3, 45000.75), "074:18:00:00.000");
  EXPECT_EQ(TimeLabel(4, 45000.75), "18:00:00");
  RecordingPainter canvas;
  TXAxis axis;
  axis.SetBounds({0, 0, 300, 18});
  axis.TimeAxis = true;
  axis.TimeFormat = 4;
  axis.Min = 45000.75;
  axis.Max = 45000.75 + 3.0 / 24;
  // Three hours over three divisions give one label per hour.
  axis.Divisions = 3;
  axis.DrawData(canvas, kModeScreen);
  EXPECT_EQ(canvas.Texts(),
            (std::vector<std::string>{"18:00:00", "19:00:00", "20:00:00", "21:00:00"}));
}

}  // namespace
}  // namespace graphs

/*
 * Exercises the simple XY graph end to end. The fixture draws two identical three-point curves
 * into a 400×200 client with a recording painter. Tests then check plotted points, nearest-point
 * cursor search, XOR cursor drawing and removal, log-axis repair, marker-line dragging, Y
 * auto-scaling by a click on the axis, stream round trips with damaged input, the selection limit
 * and real pixels on a QImage. Mouse calls draw onto the overlay painter they are given, and the
 * host records the cursor shape set during MouseMove. Curves are addressed from index 1, and
 * SetCurve sets the length before the values.
 */
#include "modalyx/graphs/simple_graph.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "common/section_markers.hpp"
#include "modalyx/graphs/qt_painter.hpp"
#include "modalyx/graphs/recording_painter.hpp"
#include "qt_app.hpp"
#include "test_host.hpp"

namespace graphs {
namespace {

class SimpleGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph.AttachHost(&host);
    graph.XAxis.Min = 0;
    graph.XAxis.Max = 10;
    graph.CurveCount = 2;
    SetCurve(1, {0, 5, 10}, {0, 1, 0});
    SetCurve(2, {0, 5, 10}, {0, 1, 0});  // the same points: curve 1 must win
    graph.DrawData(canvas, client, kModeScreen);
  }
  void SetCurve(int i, std::vector<float> x, std::vector<float> y) {
    graph.Data[i]->SetDataLength(static_cast<int>(x.size()));
    graph.Data[i]->XValues = x;
    graph.Data[i]->YValues = y;
  }

  testing::TestHost host;
  RecordingPainter canvas;
  TSimpleGraph graph;
  Rect client{0, 0, 400, 200};
};

TEST_F(SimpleGraphTest, CurvesUseTheTransformsAndClamps) {
  const auto polylines = canvas.Of(CallKind::kPolyline);
  ASSERT_EQ(polylines.size(), 2u);
  // plot 60..378 × 22..182; Y −1..1
  EXPECT_EQ(polylines[0].points[0], (Point{60, 102}));
  EXPECT_EQ(polylines[0].points[1], (Point{219, 23}));  // max value at the top edge → top+1
  EXPECT_EQ(polylines[0].points[2], (Point{378, 102}));
}

TEST_F(SimpleGraphTest, NearestPointFirstCurveWinsAndShortCurvesAreIgnored) {
  // (215, 30) is closest to point 1 at (219, 23). Curve 2 has the same point, and the tie goes to
  // curve 1.
  graph.RecalcCursor(215, 30);
  EXPECT_EQ(graph.CursorCurve, 1);
  EXPECT_EQ(graph.CursorIndex, 1);
  // Curve 1 now has a single point and is skipped, so the search can only find curve 2. With
  // CurveCount 0 the result is 0.
  SetCurve(1, {9}, {1});  // a single point is not a curve
  graph.RecalcCursor(378, 23);
  EXPECT_EQ(graph.CursorCurve, 2);
  graph.CurveCount = 0;
  graph.RecalcCursor(200, 100);
  EXPECT_EQ(graph.CursorCurve, 0);
}

TEST_F(SimpleGraphTest, CursorTextAndRemoval) {
  RecordingPainter overlay;
  graph.MouseMove({}, 215, 30, overlay);
  const DrawCall* text = overlay.FindText("X: 5; Y: 1");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->points[0], (Point{68, 22 - 14 - 2}));
  // The cursor picture is drawn in XOR mode.
  EXPECT_EQ(overlay.Of(CallKind::kPicture)[0].pictureMode, PictureMode::kXor);
  overlay.calls.clear();
  graph.MouseMove({}, 300, 100, overlay);
  ASSERT_FALSE(overlay.Of(CallKind::kRestoreArea).empty());
  // Moving elsewhere restores the area under the old cursor before anything else is drawn.
  EXPECT_EQ(overlay.calls.front().kind, CallKind::kRestoreArea);  // old cursor removed first
}

TEST_F(SimpleGraphTest, LogXAxisWithZeroMinimumDrawsFromOneMillionth) {
  graph.XAxis.LogScale = true;
  graph.XAxis.Min = 0;
  graph.DrawData(canvas, client, kModeScreen);
  // The zero minimum of a log axis is lifted to 1e-6 during drawing.
  EXPECT_DOUBLE_EQ(graph.XAxis.Min, 1e-6);
}

TEST_F(SimpleGraphTest, MarkerLineDragStaysInsideThePlot) {
  // The position 0.5 maps to x = 60 + 318·0.5 = 219, so the mouse at 219 hits the line and sets
  // the resize cursor.
  TBVerLine& line = graph.AddVerLine();
  line.Position = 0.5f;
  line.Tolerance = 0.02f;
  RecordingPainter overlay;
  graph.MouseMove({}, 219, 100, overlay);
  EXPECT_EQ(host.cursor, kCursorSizeWE);
  graph.MouseDown(MouseButton::kLeft, {}, 219, 100, overlay);
  ASSERT_EQ(graph.DragLine, &line);
  int moved = 0;
  graph.OnLineMoved = [&](TBLine&) { ++moved; };
  ShiftState left;
  left.left = true;
  // While the left button is held, the position follows the mouse clamped to 0..1, and each move
  // fires OnLineMoved. MouseUp releases DragLine.
  graph.MouseMove(left, 1000, 100, overlay);
  EXPECT_FLOAT_EQ(line.Position, 1.0f);
  graph.MouseMove(left, -50, 100, overlay);
  EXPECT_FLOAT_EQ(line.Position, 0.0f);
  EXPECT_EQ(moved, 2);
  graph.MouseUp(MouseButton::kLeft, {}, 0, 100, overlay);
  EXPECT_EQ(graph.DragLine, nullptr);
}

TEST_F(SimpleGraphTest, AutoScaleByClickOnTheYAxis) {
  RecordingPainter overlay;
  // Curve 2 becomes the constant 4, which auto-scales to 1e-7..50. Curve 1 keeps 0..1.
  SetCurve(2, {0, 1}, {4, 4});
  graph.MouseMove({}, 30, 100, overlay);
  EXPECT_EQ(host.cursor, kCursorAutoScale);
  graph.MouseDown(MouseButton::kLeft, {}, 30, 100, overlay);
  EXPECT_DOUBLE_EQ(graph.YAxis.MinVal[1], 0);
  EXPECT_DOUBLE_EQ(graph.YAxis.MaxVal[1], 1);
  EXPECT_DOUBLE_EQ(graph.YAxis.MinVal[2], 1e-7);
  EXPECT_DOUBLE_EQ(graph.YAxis.MaxVal[2], 50);
}

TEST(SimpleGraphStream, RoundTripAndDamagedInputKeepsTheSettings) {
  TSimpleGraph a;
  a.Channels = [] { return 6; };
  a.AddChannelByIndex(2);
  a.AddChannelByIndex(5);
  // Channels reports 6, so index 9 is rejected.
  a.AddChannelByIndex(9);  // not available
  a.AutoScaleY = true;
  common::MemoryStream stream;
  // The reader skips this leading int32 while searching for the section.
  common::WriteInt32(stream, 77);  // data before the section is skipped
  a.WriteToStream(stream);
  const std::vector<std::uint8_t> bytes = stream.Data();
  EXPECT_EQ(bytes.size(), 4u + 7 + 4 + 4 + 8 + 7 + 4 + 1);
  EXPECT_EQ(bytes[4], 0x86);
  EXPECT_EQ(std::string(bytes.begin() + 5, bytes.begin() + 11), "SIMPVC");

  TSimpleGraph b;
  stream.Seek(0);
  b.ReadFromStream(stream);
  EXPECT_EQ(b.SelCount, 2);
  EXPECT_EQ(b.SelChannels, (std::vector<std::int32_t>{2, 5}));
  EXPECT_TRUE(b.AutoScaleY);

  // A truncated stream throws StreamError and leaves the previous settings in place. An empty
  // stream throws with "EOF detected".
  common::MemoryStream truncated(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1));
  EXPECT_THROW(b.ReadFromStream(truncated), common::StreamError);
  EXPECT_EQ(b.SelCount, 2);
  common::MemoryStream empty;
  try {
    b.ReadFromStream(empty);
    FAIL();
  } catch (const common::StreamError& e) {
    EXPECT_STREQ(e.what(), "EOF detected");
  }
  std::vector<std::uint8_t> huge = bytes;
  // An oversized SelCount makes the read throw, and SelChannels keeps its old contents.
  huge[15] = 0x7F;  // SelCount
  common::MemoryStream damaged(huge);
  EXPECT_THROW(b.ReadFromStream(damaged), common::StreamError);
  EXPECT_EQ(b.SelChannels, (std::vector<std::int32_t>{2, 5}));
}

TEST(Selection, MaxSelectedOverwritesTheLastSlot) {
  TSimpleGraph g;
  g.Channels = [] { return 10; };
  g.MaxSelected = 2;
  for (int i : {1, 3, 7}) g.AddChannelByIndex(i);
  // With MaxSelected 2 the third add overwrites the last slot. RemoveChannel returns the removed
  // position, or −1 when the channel is absent.
  EXPECT_EQ(g.SelChannels, (std::vector<std::int32_t>{1, 7}));
  EXPECT_EQ(g.RemoveChannel(1), 0);
  EXPECT_EQ(g.SelChannels, (std::vector<std::int32_t>{7}));
  EXPECT_EQ(g.RemoveChannel(4), -1);
}

// Pixels on an offscreen image: the curve is where the transform puts it, and the XOR-drawn
// cursor leaves the picture as it was once removed.
TEST(SimpleGraphPixels, CurveOnImageAndCursorRestore) {
  // A QApplication must exist before drawing text on a QImage.
  testing::EnsureApp();
  TSimpleGraph g;
  g.XAxis.Max = 10;
  g.CurveCount = 1;
  g.Data[1]->SetDataLength(2);
  g.Data[1]->XValues = {0, 10};
  g.Data[1]->YValues = {0, 0};
  g.Data[1]->Color = kRed;
  QImage image(400, 200, QImage::Format_RGB32);
  QPainter p(&image);
  QtPainter canvas(p, &image);
  g.PaintControl(canvas, {0, 0, 400, 200});
  // The y = 0 curve runs along row 102 in red, and row 120 stays black background.
  EXPECT_EQ(image.pixelColor(200, 102), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(200, 120), QColor(0, 0, 0));
  const QImage before = image.copy();
  g.DrawCursor(canvas, {200, 102});
  g.CursorCurve = 1;
  g.CursorIndex = 0;
  g.RecalcCursor(200, 102);
  g.DrawCursor(canvas, g.CursorPoint);
  EXPECT_NE(image, before);
  g.RemoveCursor(canvas);
  p.end();
  // After RemoveCursor the image must equal the saved copy pixel for pixel.
  EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace graphs

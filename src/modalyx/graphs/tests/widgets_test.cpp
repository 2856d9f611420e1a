// The Qt side: the graph window's picture, partial cursor updates, the white copy, the
// polyline shortening on real pixels, the visual-control base and the circle plot.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <random>

#include "host/channel.hpp"
#include "modalyx/graphs/graph_widget.hpp"
#include "modalyx/graphs/mod_circ_graph.hpp"
#include "modalyx/graphs/qt_painter.hpp"
#include "modalyx/graphs/recording_painter.hpp"
#include "modalyx/graphs/resources.hpp"
#include "modalyx/graphs/simple_graph.hpp"
#include "modalyx/graphs/visual_control.hpp"
#include "qt_app.hpp"

namespace graphs {
namespace {

QImage DrawPolyline(std::vector<Point> points, bool compact) {
  QImage image(200, 120, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  QtPainter canvas(p, &image);
  canvas.SetPen(kLime, 1, PenStyle::kSolid);
  const int n = compact ? CompactPolyline(points.data(), static_cast<int>(points.size()))
                        : static_cast<int>(points.size());
  canvas.Polyline(points.data(), n);
  return image;
}

TEST(Pixels, CompactedPolylineDrawsTheSamePixels) {
  testing::EnsureApp();
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> y(0, 119);
  std::vector<Point> points;
  for (int j = 0; j < 3000; ++j) points.push_back({j * 190 / 3000 + 5, y(rng)});
  std::vector<Point> copy = points;
  EXPECT_LT(CompactPolyline(copy.data(), static_cast<int>(copy.size())), 4 * 190);
  EXPECT_EQ(DrawPolyline(points, true), DrawPolyline(points, false));
}

TEST(Pixels, GridDashesOnTheImage) {
  testing::EnsureApp();
  QImage image(100, 60, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  QtPainter canvas(p, &image);
  TXYTicks grid;
  grid.SetBounds({0, 0, 100, 50});
  grid.XDivisions = 0;
  grid.YDivisions = 2;
  grid.DrawData(canvas, kModeScreen);
  p.end();
  const QColor gray(128, 128, 128);
  EXPECT_EQ(image.pixelColor(0, 25), gray);              // dash 0 covers 0 … 7.7
  EXPECT_EQ(image.pixelColor(8, 25), gray);              // rounded end of the dash
  EXPECT_EQ(image.pixelColor(10, 25), QColor(0, 0, 0));  // gap
  EXPECT_EQ(image.pixelColor(11, 25), gray);             // next period
  EXPECT_EQ(image.pixelColor(5, 24), QColor(0, 0, 0));
}

TEST(GraphWindow, CursorMovesWithoutARepaintAndTheCopyIsWhite) {
  testing::EnsureApp();
  TSimpleGraph graph;
  graph.XAxis.Max = 10;
  graph.CurveCount = 1;
  graph.Data[1]->SetDataLength(11);
  for (int i = 0; i <= 10; ++i) {
    graph.Data[1]->XValues[i] = static_cast<float>(i);
    graph.Data[1]->YValues[i] = 0.5f;
  }
  int paints = 0;
  graph.OnAfterDraw = [&](TSimpleGraph&, Painter&, std::uint8_t, const Rect&) { ++paints; };
  GraphWidget window(graph);
  window.resize(400, 200);
  const QImage first = window.Picture();
  EXPECT_EQ(paints, 1);
  QMouseEvent move(QEvent::MouseMove, QPointF(200, 60), QPointF(200, 60), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &move);
  const QImage withCursor = window.Picture();
  EXPECT_EQ(paints, 1);  // no full paint for the cursor
  EXPECT_NE(withCursor, first);
  EXPECT_EQ(graph.CursorCurve, 1);

  const QImage copy = window.GetWhiteGraph(false);
  EXPECT_EQ(copy.pixelColor(100, 150), QColor(255, 255, 255));  // plot background
  EXPECT_EQ(copy.pixelColor(graph.PlotLeft + 1, graph.PlotTop + 1), QColor(255, 255, 255));

  window.ValueInput = [](int, int, const std::string&) { return std::string("20"); };
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(390 - 22 - 5, 190), QPointF(390, 190),
                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &up);
  EXPECT_EQ(graph.XAxis.Max, 20);  // the X axis end was edited through the window
  window.Picture();
  EXPECT_EQ(paints, 3);  // the copy and the repaint after the edit
}

// A press reaches the graph first, then the window tells whether it was on the X axis.
TEST(GraphWindow, PressIsReportedAfterTheGraphWithTheXAxisFlag) {
  testing::EnsureApp();
  TSimpleGraph graph;
  graph.Focusable = true;
  GraphWidget window(graph);
  window.resize(400, 200);
  window.Picture();
  struct Press {
    QPoint position;
    bool onXAxis;
    bool graphActive;  // the graph had handled the press already
  };
  std::vector<Press> presses;
  QObject::connect(&window, &GraphWidget::mousePressed, [&](QPoint position, bool onXAxis) {
    presses.push_back({position, onXAxis, graph.Active});
  });
  const QPoint onAxis(graph.XAxis.Left + graph.XAxis.Width / 2,
                      graph.XAxis.Top + graph.XAxis.Height / 2);
  const QPoint inPlot((graph.PlotLeft + graph.PlotRight) / 2,
                      (graph.PlotTop + graph.PlotBottom) / 2);
  const QPoint belowAxis(onAxis.x(), graph.XAxis.Top + graph.XAxis.Height + 1);
  for (const QPoint& at : {onAxis, inPlot, belowAxis}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
  }
  ASSERT_EQ(presses.size(), 3u);
  EXPECT_EQ(presses[0].position, onAxis);
  EXPECT_TRUE(presses[0].onXAxis);
  EXPECT_TRUE(presses[0].graphActive);
  EXPECT_FALSE(presses[1].onXAxis);
  EXPECT_EQ(presses[1].position, inPlot);
  EXPECT_FALSE(presses[2].onXAxis);
}

TEST(GraphWindow, CursorsForEveryId) {
  testing::EnsureApp();
  for (int id : {1, 4, 7})
    for (qreal dpr : {1.0, 2.0}) {
      const QCursor c = CursorFor(id, dpr);
      EXPECT_EQ(c.shape(), Qt::BitmapCursor);
      EXPECT_FALSE(c.pixmap().isNull());
    }
  EXPECT_EQ(CursorFor(-7, 1).shape(), Qt::SizeVerCursor);
  EXPECT_EQ(PictureImage(PictureId::kZoomPlus, 2.0).width(),
            2 * PictureSize(PictureId::kZoomPlus).width());
  EXPECT_EQ(PictureName(PictureId::kCursor2), "CURSOR2");
}

class CountingControl : public TVisualControl {
 public:
  void SetupNoCh(std::int32_t count) override { counts.push_back(count); }
  void SetupChannel(std::int32_t index) override { channels.push_back(index); }
  void DoActivated() override { ++activations; }
  std::vector<int> counts, channels;
  int activations = 0;
};

TEST(VisualControl, RemovingAConnectionSetsUpTheRest) {
  CountingControl control;
  struct Conn : host::IChannelConnection {
    std::int32_t BlockMode() const override { return 0; }
    void SetBlockMode(std::int32_t) override {}
    std::int32_t Overlap() const override { return 0; }
    void SetOverlap(std::int32_t) override {}
    std::int32_t PumpCount() const override { return 0; }
    void SetPumpCount(std::int32_t) override {}
    std::int32_t BlockSize() const override { return 0; }
    void StartPump() override {}
    void StartPumpFromZero() override {}
    std::int32_t BlocksAvailable() const override { return 0; }
    void GetBlocks(std::int32_t, std::vector<float>&) override {}
  };
  for (int i = 0; i < 4; ++i) control.Connections.push_back(std::make_shared<Conn>());
  const auto* second = control.Connections[1].get();
  control.RemoveChannel(second);
  EXPECT_EQ(control.Connections.size(), 3u);
  EXPECT_EQ(control.counts, std::vector<int>{3});
  EXPECT_EQ(control.channels, (std::vector<int>{1, 2}));

  RecordingPainter canvas;
  control.MouseDown(MouseButton::kLeft, {}, 5, 5, canvas);
  control.MouseDown(MouseButton::kLeft, {}, 5, 5, canvas);
  EXPECT_EQ(control.activations, 1);
  control.PaintControl(canvas, {0, 0, 100, 50});
  EXPECT_EQ(canvas.Of(CallKind::kFrameRect).size(), 2u);  // the white double frame
  canvas.calls.clear();
  control.DrawData(canvas, {0, 0, 100, 50}, kModeNoFrame);
  EXPECT_TRUE(canvas.Of(CallKind::kFrameRect).empty());
}

TEST(CirclePlot, DrawsTheFitWithItsPoints) {
  project::TFRFData data;
  project::TFRFResult& r = data.AddItem();
  modal::TModalCircle& c = *r.Circle;
  c.SetFitCount(3);
  c.FitPoints = {{0, -1}, {1, -1}, {2, -1}};
  c.Fitter.CentreX = 1;
  c.Fitter.CentreY = -1;
  c.Fitter.Radius = 1;
  c.ResPointX = 1;
  c.ResPointY = -2;
  TModCircGraph graph;
  graph.Project = &data;
  RecordingPainter canvas;
  graph.Index = 0;
  graph.Paint(canvas, {0, 0, 200, 100});
  EXPECT_TRUE(canvas.Of(CallKind::kPolyline).empty()) << "no current fit: black only";
  c.FitValid = true;
  graph.Index = -1;
  graph.Paint(canvas, {0, 0, 200, 100});
  EXPECT_TRUE(canvas.Of(CallKind::kPolyline).empty());  // no row chosen: black only
  graph.Index = 0;
  graph.Paint(canvas, {0, 0, 200, 100});
  const auto ring = canvas.Of(CallKind::kPolyline);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].color, kBlue);
  EXPECT_EQ(ring[0].points.size(), 361u);
  EXPECT_EQ(ring[0].points[0], (Point{140, 50}));  // angle 0: (2, −1)
  const auto dots = canvas.Of(CallKind::kEllipse);
  ASSERT_EQ(dots.size(), 3u + 6 + 1);
  EXPECT_EQ(dots.back().color, kRed);
  EXPECT_EQ(dots.back().rect, (Rect{100 - 4, 90 - 4, 104, 94}));  // (1, −2)
  EXPECT_EQ(dots[3].color, Rgb(2, 147, 5));
  EXPECT_EQ(canvas.Of(CallKind::kLine).size(), 2u + 2);  // axes and two joins
}

}  // namespace
}  // namespace graphs

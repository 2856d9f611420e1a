// The canvas in its window, on real pixels: rings and trace lines of the plate where the
// drawing rules put them, pen lifts, the tool bar's sunken button, the animated plate, huge
// zooms that stay inside the picture, and the events the window forwards.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "canvas_rig.hpp"
#include "common/message_service.hpp"
#include "modalyx/app/geoview/canvas/geo_canvas_widget.hpp"
#include "modalyx/geometry/animation_shapes.hpp"
#include "modalyx/graphs/qt_painter.hpp"

namespace appgeo {
namespace {

using testing::ExpectedScreen;
using testing::FromBgr;
using testing::Pixel;
using testing::Rgb;
using testing::ViewSetting;

// The node and trace colours are kept as 0x00BBGGRR, so FromBgr turns them into the 0xRRGGBB that
// Rgb reads from the picture.
constexpr std::uint32_t kRing = FromBgr(kNodeColour);
constexpr std::uint32_t kTrace = FromBgr(kTraceColour);

// The four outermost pixels of a ring of radius 3 around p.
bool RingAt(const QImage& image, Pixel p) {
  // Rgb gives 0xFFFFFFFF for a point outside the image, and that never equals a 24-bit colour, so
  // a ring too close to an edge fails the check instead of reading past the picture.
  return Rgb(image, p.x - 3, p.y) == kRing && Rgb(image, p.x + 3, p.y) == kRing &&
         Rgb(image, p.x, p.y - 3) == kRing && Rgb(image, p.x, p.y + 3) == kRing;
}

// Each test gets a fresh window of 800 × 600 whose canvas draws the plate from the fixture; plate
// is declared before window, so it is destroyed after the window that points at it.
class CanvasWindowTest : public ::testing::Test {
 protected:
  CanvasWindowTest() {
    testing::LoadPlate(plate);
    window.Canvas().Geometry = &plate;
    // These are the sizes View hands to ExpectedScreen, so a resize here must change View as well.
    window.resize(800, 600);
  }
  TUNVGeoCanvas& Canvas() { return window.Canvas(); }
  // Zoom is left at 0, so ExpectedScreen works out the automatic zoom from the bounds, and the
  // expected pixels hold only while the canvas itself uses that automatic zoom.
  ViewSetting View() {
    ViewSetting v;
    v.alpha = Canvas().View.Alpha;
    v.beta = Canvas().View.Beta;
    v.gamma = Canvas().View.Gamma;
    v.offsetX = Canvas().View.OffsetX;
    v.offsetY = Canvas().View.OffsetY;
    v.viewWidth = 800;
    v.viewHeight = 600;
    return v;
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The event is sent synchronously, so the canvas state can be checked right after Send
    // returns; button is the button that changed, and buttons are the ones held, which is why
    // moves pass NoButton with the held buttons.
    QMouseEvent e(type, QPointF(at), window.mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QCoreApplication::sendEvent(&window, &e);
  }

  testing::AppInstance app;  // before any widget
  common::ScriptedMessageService messages;
  geometry::TUNVImport plate;
  GeoCanvasWidget window{messages};
};

TEST_F(CanvasWindowTest, RingsAndTraceLinesWhereTheRulesPutThem) {
  // ScreenX and ScreenY are only compared after Picture, because the paint is what fills them in.
  const QImage& image = window.Picture();
  ASSERT_EQ(image.width(), 800);
  const ViewSetting v = View();
  int nodes = 0;
  // Nodes is indexed by label and has empty slots, so null entries are skipped; the plate has 9 +
  // 1 + 9 + 1 = 20 nodes.
  for (std::size_t label = 1; label < plate.Nodes.size(); ++label) {
    const geometry::TNode* n = plate.Nodes[label].get();
    if (!n) continue;
    ++nodes;
    const Pixel p = ExpectedScreen(plate, v, n->X, n->Y, n->Z);
    EXPECT_EQ(n->ScreenX, p.x) << n->Label;
    EXPECT_EQ(n->ScreenY, p.y) << n->Label;
    EXPECT_TRUE(RingAt(image, p)) << "node " << n->Label << " at " << p.x << ", " << p.y;
  }
  EXPECT_EQ(nodes, 20);
  // The outline from node 1 to node 2 and from 110 to 15, in the middle of each segment.
  for (auto [a, b] : {std::pair{1, 2}, std::pair{110, 15}, std::pair{16, 11}}) {
    const geometry::TNode &na = *plate.Node(a), &nb = *plate.Node(b);
    const int mx = (na.ScreenX + nb.ScreenX) / 2, my = (na.ScreenY + nb.ScreenY) / 2;
    bool line = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) line |= Rgb(image, mx + dx, my + dy) == kTrace;
    EXPECT_TRUE(line) << a << "–" << b;
  }
  // The bottom-right corner lies far from the plate, so it must still show the background.
  EXPECT_EQ(Rgb(image, 790, 590), FromBgr(kBackground));
}

TEST_F(CanvasWindowTest, APenLiftLeavesAGapBetweenTheStrokes) {
  geometry::TUNVImport g;
  // Four nodes at x = 1 … 4 on the X axis; with the angles set to 0 the rotation leaves y at 0, so
  // every node lands on the same screen row and each midpoint lies on that row.
  for (int label = 1; label <= 4; ++label) testing::AddNode(g, label, label, 0, 0);
  // The 0 between labels 2 and 3 is the pen lift.
  testing::AddTraceLine(g, "lift", {1, 2, 0, 3, 4});
  Canvas().Geometry = &g;
  Canvas().View.Alpha = Canvas().View.Gamma = 0;
  const QImage& image = window.Picture();
  auto midpointHasLine = [&](int a, int b) {
    const int x = (g.Node(a)->ScreenX + g.Node(b)->ScreenX) / 2;
    const int y = g.Node(a)->ScreenY;
    // The row above is checked as well, because a horizontal line may fall on either side of the
    // truncated y.
    return Rgb(image, x, y) == kTrace || Rgb(image, x, y - 1) == kTrace;
  };
  EXPECT_TRUE(midpointHasLine(1, 2));
  EXPECT_FALSE(midpointHasLine(2, 3)) << "the pen was lifted between 2 and 3";
  EXPECT_TRUE(midpointHasLine(3, 4));
  // Node 2 still gets its ring, although the stroke ends there.
  EXPECT_TRUE(RingAt(image, {g.Node(2)->ScreenX, g.Node(2)->ScreenY}));
}

TEST_F(CanvasWindowTest, ToolBarShowsTheActiveModeSunkenWithoutAFullPaint) {
  window.Picture();
  // PaintCount counts full paints; a repaint of the tool bar alone must leave it unchanged.
  const int paints = window.PaintCount();
  // A sunken frame starts with a dark top-left line, a raised one with a white one.
  auto sunken = [&](int left) { return Rgb(window.Picture(), left + 1, 1) == 0x404040; };
  EXPECT_TRUE(sunken(0));
  EXPECT_FALSE(sunken(30));
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(&window, &shift);
  EXPECT_FALSE(sunken(0));
  EXPECT_TRUE(sunken(30)) << "Shift held shows translate";
  QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &shiftUp);
  // x = 75 falls on the button whose frame starts at 60.
  Send(QEvent::MouseButtonPress, {75, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(sunken(60));
  EXPECT_FALSE(sunken(0));
  EXPECT_EQ(window.PaintCount(), paints) << "only the tool bar was painted again";
  Send(QEvent::MouseButtonRelease, {75, 10}, Qt::LeftButton, Qt::NoButton);
  Send(QEvent::MouseButtonPress, {795, 10}, Qt::LeftButton, Qt::LeftButton);  // nodes only
  EXPECT_TRUE(Canvas().OnlyNodes);
  EXPECT_TRUE(sunken(770));
  // Only nodes mode changes how the plate looks, so it costs exactly one full paint.
  EXPECT_EQ(window.PaintCount(), paints + 1);
}

// The plate moved in Z in proportion to X: at phase 0, π/2 and the largest deflection every
// ring stands where the drawing rules put the displaced node, and resetting the animation
// gives back every coordinate exactly.
TEST_F(CanvasWindowTest, AnimatedPlateDrawsTheDisplacedNodes) {
  // Every node gets a Z shape with Re = X and Im = X/2, so the deflection grows with X and the
  // outer columns move the most.
  geometry::TAnimation animation;
  std::vector<std::array<double, 3>> original(plate.Nodes.size());
  double largest = 0;
  for (std::size_t label = 1; label < plate.Nodes.size(); ++label) {
    const geometry::NodeRef& n = plate.Nodes[label];
    if (!n) continue;
    original[label] = {n->X, n->Y, n->Z};
    geometry::TAnim a;
    a.Point = static_cast<std::int32_t>(label);
    a.Direction = 'Z';
    a.Sign = '+';
    a.Re = static_cast<float>(n->X);
    a.Im = static_cast<float>(0.5 * n->X);
    a.Node = n;
    a.X = n->X;
    a.Y = n->Y;
    a.Z = n->Z;
    // For X = 0.4: Re = 0.4 and Im = 0.2, so the magnitude is about 0.447.
    const double magnitude = std::hypot(double(a.Re), double(a.Im));
    if (magnitude > largest) {
      largest = magnitude;
      // With phase = atan2(Re, Im), sin = Re/m and cos = Im/m, so Re·sin + Im·cos = m, the full
      // magnitude of the node with the largest shape.
      animation.MaxShapePhase = std::atan2(a.Re, a.Im);
    }
    animation.Anims.push_back(a);
  }
  const double extent = std::max({double(plate.MaxX) - plate.MinX, double(plate.MaxY) - plate.MinY,
                                  double(plate.MaxZ) - plate.MinZ});
  // This maps the largest magnitude onto the largest extent of the bounds, so by the formula below
  // the node that moves most shifts by extent × 3 × 0.05 = 0.15 × extent.
  animation.AnimScaleFactor = static_cast<float>(extent / largest);
  const float animScale = 3.0f;
  Canvas().AnimScale = animScale;

  const ViewSetting v = View();
  // At phase 0 the deflection is Im, at π/2 it is Re, and at MaxShapePhase it is the full
  // magnitude.
  for (float phase : {0.0f, std::numbers::pi_v<float> / 2, animation.MaxShapePhase}) {
    geometry::DrawAnimation(animation, phase, animScale);
    // DrawAnimation moves the coordinates of the nodes, and Refresh makes the next Picture draw
    // them again.
    window.Refresh();
    const QImage& image = window.Picture();
    int moved = 0;
    for (const geometry::TAnim& a : animation.Anims) {
      const double d = (a.Re * std::sin(double(phase)) + a.Im * std::cos(double(phase))) *
                       animation.AnimScaleFactor * animScale * 0.05;
      const Pixel p = ExpectedScreen(plate, v, a.X, a.Y, a.Z + d);
      const Pixel rest = ExpectedScreen(plate, v, a.X, a.Y, a.Z);
      EXPECT_TRUE(RingAt(image, p)) << "node " << a.Point << " at phase " << phase;
      // A shift of more than 6 pixels, twice the ring radius, keeps the displaced ring off the
      // rest position's test pixels; nodes that move less are not tested for having left.
      if (std::abs(p.y - rest.y) > 6) {
        ++moved;
        EXPECT_FALSE(RingAt(image, rest)) << "node " << a.Point << " still at rest";
      }
    }
    EXPECT_GE(moved, 8) << "the outer columns move visibly at phase " << phase;
  }
  geometry::ResetAnimation(animation);
  for (std::size_t label = 1; label < plate.Nodes.size(); ++label)
    if (const geometry::TNode* n = plate.Nodes[label].get()) {
      // memcmp compares the bit patterns, so only the same doubles pass; a value that merely
      // rounds to an equal number, or −0 in place of 0, fails.
      EXPECT_EQ(std::memcmp(&n->X, &original[label][0], sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(&n->Y, &original[label][1], sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(&n->Z, &original[label][2], sizeof(double)), 0);
    }
}

// Zooms up to a million pixels per unit and beyond: the paint ends and writes nothing outside
// the picture, at ratio 1 (direct writes) and 2 (Qt's drawing).
TEST_F(CanvasWindowTest, HugeZoomPaintsInsideThePicture) {
  // Labels, trace names and an arrow are switched on so that text and arrow drawing also run at
  // the huge zooms.
  Canvas().ShowLabels = true;
  Canvas().ShowTraceNames = true;
  plate.AddArrow(8, 2, 0x00FF00);
  for (qreal dpr : {1.0, 2.0})
    for (float zoom : {1e4f, 1e6f, 1e9f}) {
      Canvas().View.Zoom = zoom;
      Canvas().View.Alpha = 0;
      Canvas().View.Gamma = 30;
      // The physical image is 400 × 300 times the ratio, with a 16-pixel band around it, while
      // Paint gets the logical size.
      testing::GuardedImage guarded(static_cast<int>(400 * dpr), static_cast<int>(300 * dpr), 16,
                                    dpr);
      {
        QPainter p(&guarded.Image());
        graphs::QtPainter painter(p, &guarded.Image());
        // The painters go out of scope before the band is checked, so whatever Qt still has
        // pending is written by then.
        Canvas().Paint(painter, 400, 300);
      }
      EXPECT_EQ(guarded.TouchedGuardPixels(), 0) << zoom << " at " << dpr;
      // The line 8–13 through the centre is drawn.
      int trace = 0;
      const QImage& image = guarded.Image();
      for (int x = 0; x < image.width(); ++x)
        for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y)
          trace += Rgb(image, x, y) == kTrace;
      EXPECT_GT(trace, 0) << zoom << " at " << dpr;
    }
  // The same through the wheel, far beyond what a geometry needs.
  Canvas().View.Zoom = 1e6f;
  for (int i = 0; i < 200; ++i) {
    QWheelEvent wheel(QPointF(200, 200), window.mapToGlobal(QPointF(200, 200)), QPoint(),
                      QPoint(0, 1200), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Each step is sent on its own and synchronously, so the zoom has grown 200 times before the
    // check.
    QCoreApplication::sendEvent(&window, &wheel);
  }
  EXPECT_GT(Canvas().View.Zoom, 1e9f);
  EXPECT_FALSE(window.Picture().isNull());
}

TEST_F(CanvasWindowTest, EventsReachTheCanvas) {
  window.Picture();
  // The focus policy and the font are checked after the first picture, so whatever set them has
  // already happened by then.
  EXPECT_EQ(window.focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(window.font().family(), "Arial");

  // A left drag rotates from the first move on; the right button does not drag.
  Send(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseMove, {310, 300}, Qt::NoButton, Qt::LeftButton);
  Send(QEvent::MouseMove, {330, 290}, Qt::NoButton, Qt::LeftButton);
  // The angle starts at 45 and the change is measured from the first move at (310, 300), not from
  // the press: x goes from 310 to 330, so Gamma = 45 − 20 = 25, and y goes from 300 to 290, so
  // Alpha = 55.
  EXPECT_EQ(Canvas().View.Gamma, 45 + 310 - 330);
  EXPECT_EQ(Canvas().View.Alpha, 45 + 300 - 290);
  Send(QEvent::MouseButtonRelease, {330, 290}, Qt::LeftButton, Qt::NoButton);
  Send(QEvent::MouseButtonPress, {300, 300}, Qt::RightButton, Qt::RightButton);
  Send(QEvent::MouseMove, {310, 300}, Qt::NoButton, Qt::RightButton);
  Send(QEvent::MouseMove, {350, 350}, Qt::NoButton, Qt::RightButton);
  Send(QEvent::MouseButtonRelease, {350, 350}, Qt::RightButton, Qt::NoButton);
  // After the right-button drag Gamma is still the 25 of the left drag.
  EXPECT_EQ(Canvas().View.Gamma, 25);

  // Shift held pans in rotate mode.
  Send(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  Send(QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  Send(QEvent::MouseMove, {320, 310}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  Send(QEvent::MouseButtonRelease, {320, 310}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  // The pan is measured from the first move at (300, 300) to (320, 310), and the offsets start at
  // 0, so they end at 20 and 10.
  EXPECT_EQ(Canvas().View.OffsetX, 20);
  EXPECT_EQ(Canvas().View.OffsetY, 10);

  // The context menu is the owner's.
  QSignalSpy menu(&window, &QWidget::customContextMenuRequested);
  QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(100, 100),
                            window.mapToGlobal(QPoint(100, 100)));
  QCoreApplication::sendEvent(&window, &context);
  EXPECT_EQ(menu.count(), 1);

  // Wheel and keys; an auto-repeated release changes nothing.
  const float zoom = Canvas().View.Zoom;
  QWheelEvent wheel(QPointF(200, 200), window.mapToGlobal(QPointF(200, 200)), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&window, &wheel);
  // One wheel step of 120 adds 120/6000 of the zoom, so the zoom is multiplied by 1.02.
  EXPECT_FLOAT_EQ(Canvas().View.Zoom, zoom + 120 * zoom / 6000);
  // The last argument marks the release as auto-repeated, and Speed must stay at 1.
  QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(&window, &repeated);
  EXPECT_FLOAT_EQ(Canvas().Speed, 1.0f);
  QKeyEvent right(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &right);
  EXPECT_FLOAT_EQ(Canvas().Speed, 1.1f);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &up);
  EXPECT_FLOAT_EQ(Canvas().AnimScale, 1.1f);
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &ctrl);
  EXPECT_EQ(Canvas().ShiftState, kCtrlHeld) << "the Ctrl key of the event counts as held";

  // The hover hint becomes the tool tip.
  QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  QCoreApplication::sendEvent(&window, &ctrlUp);
  EXPECT_EQ(Canvas().ShiftState, 0);
  Canvas().HoverHints = true;
  // Picture fills in the screen position of node 5 that the hover positions below rely on.
  window.Picture();
  const geometry::TNode& n5 = *plate.Node(5);
  Send(QEvent::MouseMove, {n5.ScreenX + 1, n5.ScreenY}, Qt::NoButton, Qt::NoButton);
  // A point one pixel off node 5 gives the node's label followed by its three coordinates.
  EXPECT_EQ(window.toolTip(), "5 (0.2 ; -0.15 ; 0)");
  Send(QEvent::MouseMove, {n5.ScreenX + 40, n5.ScreenY + 40}, Qt::NoButton, Qt::NoButton);
  // A point 40 pixels away in x and y clears the tool tip.
  EXPECT_EQ(window.toolTip(), "");
}

TEST_F(CanvasWindowTest, WithoutAGeometryOnlyTheToolBarIsDrawn) {
  Canvas().Geometry = nullptr;
  const QImage& image = window.Picture();
  // The point (400, 15) lies inside the tool bar band.
  EXPECT_EQ(Rgb(image, 400, 15), FromBgr(kToolBarColour));
  for (int y = 31; y < 600; y += 7)
    for (int x = 0; x < 800; x += 7) ASSERT_EQ(Rgb(image, x, y), FromBgr(kBackground));
}

}  // namespace
}  // namespace appgeo

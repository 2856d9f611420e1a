/*
 * Tests the view and the animation of the geometry. TGeoProjection maps coordinates to integer
 * screen points with an automatic zoom and a pan, and trace lines split into strokes. The tests
 * also cover the pointer's hover text and zoom, and the arrow shapes drawn for measurement
 * directions. The animation tests build two nodes and a set of FRF results.
 * CalculateAnimationShapes takes one complex value per node at a frequency line, DrawAnimation
 * moves the nodes for a phase and an amplitude, and ResetAnimation puts them back. The tests call
 * PrepareRotation after changing the angles and before rotating or projecting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "modalyx/geometry/animation_shapes.hpp"
#include "modalyx/geometry/projection.hpp"

namespace geometry {
namespace {

// Stores the node under its label and widens the bounds, so the automatic zoom and the animation
// extent take it into account.
void AddNode(TUNVImport& g, std::int32_t label, double x, double y, double z) {
  auto node = std::make_shared<TNode>();
  node->Label = std::to_string(label);
  node->X = x;
  node->Y = y;
  node->Z = z;
  g.StoreNode(label, node);
  g.ExtendBounds(x, y, z);
}

TEST(TGeoProjection, ProjectsWithAutomaticZoomAndTruncatesTowardsZero) {
  TUNVImport g;
  AddNode(g, 1, 0, 0, 0);
  AddNode(g, 2, 2, 1, 0);
  TGeoProjection view;
  view.Alpha = view.Beta = view.Gamma = 0;
  view.ViewWidth = 300;
  view.ViewHeight = 200;
  view.PrepareRotation();
  // The X span is 2 and the width 300, so zoom = 300 / 2 / 3 = 50. The point lands at x = (2 − 1)
  // · 50 + 150 = 200 and y = (1 − 0.5) · 50 + 100 = 125.
  const ScreenPoint p = view.Project(g, 2, 1, 0);
  EXPECT_FLOAT_EQ(view.Zoom, 50.0f) << "width / span X / 3";
  EXPECT_EQ(view.BaseZoom, view.Zoom);
  EXPECT_EQ(p.x, 200);
  EXPECT_EQ(p.y, 125) << "screen y grows with geometry y";
  view.OffsetX = -160;
  // (1.5 − 1) · 50 + 150 = 175, and 175 − 160 = 15.
  EXPECT_EQ(view.Project(g, 1.5, 0.5, 0).x, 15) << "the pan is added after centring";
  view.OffsetX = -171;
  // (1.01 − 1) · 50 + 150 − 171 = −20.5, and the cast truncates towards zero.
  EXPECT_EQ(view.Project(g, 1.01, 0.5, 0).x, -20) << "-20.5 truncates to -20";
}

TEST(TGeoProjection, DefaultAnglesFollowTheRotationFormulas) {
  TGeoProjection view;  // 45, 0, 45
  view.PrepareRotation();
  const Point3L r = view.Rotation({1, 2, 3});
  const long double h = std::sqrt(0.5L);
  EXPECT_NEAR(double(r[0]), double((1 * h - 2 * h) * 1 - 3 * 0), 1e-6);
  EXPECT_NEAR(double(r[1]), double((1 * h + 2 * h) * h - 3 * h), 1e-6);
  EXPECT_NEAR(double(r[2]), double((3 * h + 2 * h) * 1 + 0), 1e-6);
  view.Alpha = view.Gamma = 0;
  view.PrepareRotation();
  // With all angles zero, the 15-unit X axis of the axis cross lands at canvas point (40, 55).
  const ScreenPoint axis = view.TransCoordSystemToCanvas({15, 0, 0});
  EXPECT_EQ(axis.x, 40);
  EXPECT_EQ(axis.y, 55);
}

TEST(TGeoProjection, AutoFocusScalesTheScreenBoxFromTheCorner) {
  TUNVImport g;
  AddNode(g, 1, 0, 0, 0);
  AddNode(g, 3, 2, 0, 0);
  TGeoProjection view;
  view.Alpha = view.Beta = view.Gamma = 0;
  view.OffsetX = 40;
  view.AutoFocus(g, 300, 200);
  // AutoFocus clears the pan before it measures the nodes.
  EXPECT_EQ(view.OffsetX, 0);
  // Automatic zoom 50 puts the nodes at x 100 and 200; the box from 0 is 200 × 100.
  EXPECT_FLOAT_EQ(view.Zoom, 50.0f * 0.9f * 300.0f / 200.0f);
  EXPECT_FLOAT_EQ(view.BaseZoom, 50.0f);
  // The zoom becomes 50 · 0.9 · 1.5 = 67.5, and node 3 sits 67.5 right of the centre 150,
  // truncated to 67.
  EXPECT_EQ(g.Node(3)->ScreenX, 150 + 67);

  // A wide, short view: fitting the width alone would push the nodes out at top and bottom.
  TUNVImport plate;
  AddNode(plate, 1, 0, 0, 0);
  AddNode(plate, 2, 1, 1, 0);
  TGeoProjection wide;
  wide.Alpha = wide.Beta = wide.Gamma = 0;
  // On a 900 × 200 view with a unit square, the height is the binding limit, so the zoom must fit
  // both sides.
  wide.AutoFocus(plate, 900, 200);
  for (int label : {1, 2}) {
    EXPECT_GE(plate.Node(label)->ScreenY, 0) << label;
    EXPECT_LT(plate.Node(label)->ScreenY, 200) << label;
  }

  TUNVImport empty;
  TGeoProjection other;
  other.AutoFocus(empty, 300, 200);
  // With no nodes there is no box to fit, and the zoom stays 0.
  EXPECT_EQ(other.Zoom, 0.0f) << "an empty geometry keeps the automatic zoom";
}

TEST(TraceLineStrokes, PenLiftsAndUnknownEntriesSplitStrokes) {
  TUNVImport g;
  for (int label = 1; label <= 5; ++label) AddNode(g, label, label, 0, 0);
  TTraceLine line;
  // A 0 lifts the pen, and 9 is not in the geometry, so both end a stroke; the trailing 0 closes
  // the last stroke, {5}.
  for (int label : {1, 2, 0, 3, 4, 9, 5, 0}) line.Nodes.push_back(g.NodeRefAt(label));
  const auto strokes = TraceLineStrokes(line);
  ASSERT_EQ(strokes.size(), 3u);
  EXPECT_EQ(strokes[0], (std::vector<const TNode*>{g.Node(1), g.Node(2)}));
  EXPECT_EQ(strokes[1], (std::vector<const TNode*>{g.Node(3), g.Node(4)}));
  EXPECT_EQ(strokes[2], (std::vector<const TNode*>{g.Node(5)}));
}

TEST(CanvasPointer, HoverTextZoomDragAndWheel) {
  TUNVImport g;
  AddNode(g, 7, 1.5, -2, 0);
  g.Node(7)->ScreenX = 100;
  g.Node(7)->ScreenY = 50;
  std::string text;
  // The node is at (100, 50): 4 pixels off in x misses, while 3 off in x and in y hits.
  EXPECT_FALSE(PointsOnMouseOver(g, 104, 50, text));
  ASSERT_TRUE(PointsOnMouseOver(g, 103, 47, text));
  // The hover text is the label followed by the coordinates, and HoverLabel takes back the part
  // before the first blank.
  EXPECT_EQ(text, "7 (1.5 ; -2 ; 0)");
  EXPECT_EQ(HoverLabel(text), "7");

  TGeoProjection view;
  view.ZoomByMouse(2, 100, 70);
  EXPECT_FLOAT_EQ(view.Zoom, 4);
  // A wheel step of 120 raises the zoom by 2 %: 4 · 1.02 = 4.08.
  view.ZoomByWheel(120);
  EXPECT_FLOAT_EQ(view.Zoom, 4.08f);
  view.ZoomByMouse(2, 100, 200);
  // This drag would take the zoom below 0.1, so it is held at that floor.
  EXPECT_FLOAT_EQ(view.Zoom, 0.1f) << "never below 0.1";
}

TEST(ArrowPoints, AlongTheSignedAxisAndTheNodeSystem) {
  TGeoProjection view;
  view.Alpha = view.Beta = view.Gamma = 0;
  view.PrepareRotation();
  // Direction 1 is +X: the tip is 15 out, and the head points sit back at 11, 2.5 to each side,
  // truncated to ±2.
  const ArrowShape x = ArrowPoints(view, 1, nullptr);
  EXPECT_EQ(x.tip.x, 15);
  EXPECT_EQ(x.h1.x, 11);
  EXPECT_EQ(x.h1.y, 2) << "2.5 off along Y, truncated";
  EXPECT_EQ(x.h2.y, -2);
  EXPECT_EQ(x.h3.y, 0);
  // Direction −2 builds the +Y arrow and negates every point, so the tip goes to (0, −15) and h1.x
  // goes to −2.
  const ArrowShape minusY = ArrowPoints(view, -2, nullptr);
  EXPECT_EQ(minusY.tip.x, 0);
  EXPECT_EQ(minusY.tip.y, -15);
  EXPECT_EQ(minusY.h1.x, -2) << "the whole arrow is negated";
  TCoordinateSystem turned;
  const float rows[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  std::copy(&rows[0][0], &rows[0][0] + 9, &turned.Matrix[0][0]);
  // With the node's system given, the arrow follows the system's first row, 0 1 0, and turns from
  // X onto global Y.
  EXPECT_EQ(ArrowPoints(view, 1, &turned).tip.y, 15) << "local X is global Y";
}

project::TFRFResult& AddResult(project::TFRFData& data, std::int32_t exc, std::int32_t resp,
                               char direction, char sign, float re, float im) {
  project::TFRFResult& r = data.AddItem();
  r.Excitation.point = exc;
  r.Response.point = resp;
  r.Response.direction = direction;
  r.Response.sign = sign;
  r.FreqStep = 2.0f;
  r.SetSize(10, false);
  r.Re[5] = re;
  r.Im[5] = im;
  return r;
}

// Node 1 sits at the origin and node 2 at x = 4, so the geometry extent the deflections scale with
// is 4.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddNode(geometry, 1, 0, 0, 0);
    AddNode(geometry, 2, 4, 0, 0);
  }
  TUNVImport geometry;
  project::TFRFData results;
  TAnimation animation;
};

TEST_F(AnimationTest, ANodeMeasuredInThreeDirectionsMovesAlongTheSum) {
  AddResult(results, 1, 2, 'X', '+', 1, 0);
  AddResult(results, 1, 2, 'Y', '+', 2, 0);
  AddResult(results, 1, 2, 'Z', '-', 1.5f, 0);
  CalculateAnimationShapes(animation, geometry, results, false, 10.2f);
  ASSERT_EQ(animation.Anims.size(), 3u);
  // All three values are real, so the largest one peaks at phase π/2.
  EXPECT_FLOAT_EQ(animation.MaxShapePhase, std::numbers::pi_v<float> / 2);
  // Extent 4 over the largest magnitude 2 gives a scale factor of 2.
  EXPECT_FLOAT_EQ(animation.AnimScaleFactor, 4.0f / 2.0f);

  DrawAnimation(animation, animation.MaxShapePhase, 1.0f);
  const TNode* n = geometry.Node(2);
  // At phase π/2 and amplitude 1, each component moves value · 2 · 0.05, so X gains 1 · 0.1 = 0.1.
  EXPECT_NEAR(n->X, 4 + 0.1, 1e-6);
  EXPECT_NEAR(n->Y, 0.2, 1e-6) << "5 % of the extent for the largest entry";
  EXPECT_NEAR(n->Z, -0.15, 1e-6) << "the sign - reverses the direction";
  DrawAnimation(animation, animation.MaxShapePhase, 2.0f);
  EXPECT_NEAR(n->Y, 0.4, 1e-6) << "drawn from the saved position, not added up";

  // Rebuilding while the shape is shown starts from the undisplaced node.
  CalculateAnimationShapes(animation, geometry, results, false, 10.2f);
  EXPECT_DOUBLE_EQ(n->X, 4);
  EXPECT_DOUBLE_EQ(animation.Anims[0].X, 4);
  DrawAnimation(animation, 0, 1.0f);
  EXPECT_NEAR(n->Y, 0, 1e-6) << "no imaginary part: no deflection at phase 0";
  ResetAnimation(animation);
  EXPECT_DOUBLE_EQ(n->X, 4);
  EXPECT_DOUBLE_EQ(n->Z, 0);
}

// Node 2 gets a system whose first row points along global Y, so its X deflection is drawn along
// Y.
TEST_F(AnimationTest, RovingSideModesAndCoordinateSystems) {
  auto cs = std::make_shared<TCoordinateSystem>();
  const float rotated[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  std::copy(&rotated[0][0], &rotated[0][0] + 9, &cs->Matrix[0][0]);
  geometry.Node(2)->CoordSystem = cs;
  // The excitation roves over nodes 1 and 2; the response stays at 9 (not in the geometry).
  AddResult(results, 1, 9, 'Z', '+', 0, 1).Excitation.direction = 'Z';
  project::TFRFResult& r = AddResult(results, 2, 9, 'Z', '+', 3, 4);
  r.Excitation.direction = 'X';
  CalculateAnimationShapes(animation, geometry, results, false, 10);
  ASSERT_EQ(animation.Anims.size(), 2u);
  // The shapes follow the roving excitation point, so entry 1 belongs to node 2 and not to the
  // response node 9.
  EXPECT_EQ(animation.Anims[1].Point, 2);
  // The largest value, 3 + 4i, peaks at phase atan2(3, 4).
  EXPECT_FLOAT_EQ(animation.MaxShapePhase, std::atan2(3.0f, 4.0f));
  DrawAnimation(animation, 0, 1);
  // d = 4 · (4 / 5) · 0.05 along the first row of the node's system, i.e. global Y.
  EXPECT_NEAR(geometry.Node(2)->X, 4, 1e-6);
  EXPECT_NEAR(geometry.Node(2)->Y, 0.16, 1e-6);

  // The real mode clears the imaginary parts and the imaginary mode clears the real parts, leaving
  // Im = 4 for node 2.
  animation.AnimMode = kAnimReal;
  CalculateAnimationShapes(animation, geometry, results, false, 10);
  EXPECT_FLOAT_EQ(animation.Anims[1].Im, 0);
  EXPECT_FLOAT_EQ(animation.Anims[0].Re, 0);
  animation.AnimMode = kAnimImaginary;
  CalculateAnimationShapes(animation, geometry, results, false, 10);
  EXPECT_FLOAT_EQ(animation.Anims[1].Re, 0);
  EXPECT_FLOAT_EQ(animation.Anims[1].Im, 4);
}

TEST_F(AnimationTest, NoComputableShapeGivesZeroDisplacement) {
  AddResult(results, 1, 2, 'X', '+', 0, 0);
  AddResult(results, 1, 1, 'X', '+', 0, 0);
  for (const float frequency : {10.0f, 100.0f, -8.0f}) {
    CalculateAnimationShapes(animation, geometry, results, false, frequency);
    // With no shape the scale factor is 0, and drawing leaves node 2 in place and keeps node 1
    // finite.
    EXPECT_EQ(animation.AnimScaleFactor, 0.0f);
    DrawAnimation(animation, 1.0f, 1.0f);
    EXPECT_DOUBLE_EQ(geometry.Node(2)->X, 4);
    EXPECT_TRUE(std::isfinite(geometry.Node(1)->X));
  }
  results.GetFRFResult(0).Re[5] = 1;
  CalculateAnimationShapes(animation, geometry, results, false, 100.0f);
  EXPECT_EQ(animation.Anims[0].Re, 0) << "line 50 lies outside the result";
}

TEST_F(AnimationTest, CircleFitModeUsesTheResonancePoint) {
  project::TFRFResult& r = AddResult(results, 1, 2, 'X', '+', 1, 0);
  // With valid points and a valid fit, the resonance point replaces the FRF value, and the
  // frequency 0 plays no part.
  r.Circle->PointsValid = true;
  r.Circle->FitValid = true;
  r.Circle->ResPointX = 0.5f;
  r.Circle->ResPointY = -2;
  CalculateAnimationShapes(animation, geometry, results, true, 0);
  EXPECT_FLOAT_EQ(animation.Anims[0].Re, 0.5f);
  EXPECT_FLOAT_EQ(animation.Anims[0].Im, -2);
  r.Circle->FitValid = false;
  CalculateAnimationShapes(animation, geometry, results, true, 10);
  EXPECT_FLOAT_EQ(animation.Anims[0].Re, 1)
      << "without a current fit (an older one stays in the fields) the FRF value is taken";
}

TEST(NextAnimPhase, AdvancesByTheTimerStepAndWraps) {
  // One timer step at speed 1 advances the phase by 0.25132741 radians.
  EXPECT_FLOAT_EQ(NextAnimPhase(0, 1), 0.25132741f);
  // Passing 2π wraps the phase back by one full turn.
  EXPECT_NEAR(NextAnimPhase(6.2f, 1), 6.2f + 0.25132741f - 2 * std::numbers::pi_v<float>, 1e-5);
  // A speed whose step exceeds a full turn still leaves the phase within one turn.
  for (float speed : {30.0f, 250.0f, 1.0e6f}) {
    const float phase = NextAnimPhase(1.0f, speed);
    EXPECT_GE(phase, 0.0f) << speed;
    EXPECT_LE(phase, 2 * std::numbers::pi_v<float>) << speed;
  }
}

}  // namespace
}  // namespace geometry

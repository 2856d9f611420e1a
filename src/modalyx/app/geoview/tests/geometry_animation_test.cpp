/*
 * Drives GeometryAnimation against a recording AnimationView and a GeoRig geometry whose four
 * nodes rest on a 2 × 1 rectangle at z 0. The checks cover button states, timer starts and stops,
 * node deflections while animating and at the maximum shape, and that every stop puts the nodes
 * back. The fixture supplies circle-fit mode and frequency through lambdas over its own fields, so
 * a test can change them between calls.
 */
#include "modalyx/app/geoview/geometry_animation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geoview_rig.hpp"

namespace appgeo {
namespace {

using testing::GeoRig;

// Keeps the arguments of the last call of each kind, and counts timer starts and repaints.
class RecordingAnimationView : public AnimationView {
 public:
  void ShowAnimateButton(bool r, bool e) override {
    running = r;
    animateEnabled = e;
  }
  void ShowMaxShapeButton(bool s, bool e) override {
    maxShown = s;
    maxEnabled = e;
  }
  void StartTimer() override {
    timer = true;
    ++starts;
  }
  void StopTimer() override { timer = false; }
  void RepaintCanvas() override { ++repaints; }
  float Speed() const override { return speed; }
  float AnimScale() const override { return scale; }

  bool running = false, animateEnabled = false, maxShown = false, maxEnabled = false;
  bool timer = false;
  int starts = 0, repaints = 0;
  float speed = 1, scale = 1;
};

class GeometryAnimationTest : public ::testing::Test {
 protected:
  // Animation is declared last, so rig and view already exist when it takes them.
  GeometryAnimationTest()
      : animation(view, ShapeSource{&rig.geometry, &rig.project->Results,
                                    [this] { return circleFit; }, [this] { return frequency; }}) {}

  double Z(int label) const { return rig.geometry.Node(label)->Z; }
  void ExpectAtRest() const {
    const double xy[4][2] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    for (int label = 1; label <= 4; ++label) {
      const geometry::TNode& n = *rig.geometry.Node(label);
      EXPECT_EQ(n.X, xy[label - 1][0]) << label;
      EXPECT_EQ(n.Y, xy[label - 1][1]) << label;
      EXPECT_EQ(n.Z, 0.0) << label;
    }
  }

  GeoRig rig;
  RecordingAnimationView view;
  bool circleFit = false;
  float frequency = 10;
  GeometryAnimation animation;
};

TEST_F(GeometryAnimationTest, AnimateTicksAndStopPutsEveryNodeBack) {
  rig.AddResults(0, 1);  // imaginary: the largest deflection at phase 0
  animation.ResultsChanged();
  EXPECT_TRUE(view.animateEnabled);
  animation.AnimateButtonClick();
  EXPECT_TRUE(view.running);
  EXPECT_TRUE(view.timer);
  EXPECT_FALSE(view.maxEnabled) << "\"Max shape\" is disabled while animating";

  animation.Tick();  // phase 0: d = Im · factor · 0.05, factor = extent 2 / largest 3
  EXPECT_NEAR(Z(4), 1 * (2.0 / 3.0) * 0.05, 1e-6);
  // 3 · 2/3 · 0.05 = 0.1, which is 5 % of the extent 2. Node 4 gets a third of that, about 0.033.
  EXPECT_NEAR(Z(2), 3 * (2.0 / 3.0) * 0.05, 1e-6) << "5 % of the extent at the largest entry";
  EXPECT_FLOAT_EQ(animation.Animation().AnimPhase, geometry::kAnimPhaseStep);
  // After 41 ticks the phase has wrapped, so it stays within one turn.
  for (int i = 0; i < 40; ++i) animation.Tick();
  EXPECT_LE(animation.Animation().AnimPhase, 2 * std::numbers::pi_v<float>);

  animation.AnimateButtonClick();  // "Stop"
  EXPECT_FALSE(view.running);
  EXPECT_FALSE(view.timer);
  EXPECT_TRUE(view.maxEnabled);
  ExpectAtRest();
  const int repaints = view.repaints;
  animation.Tick();
  EXPECT_EQ(view.repaints, repaints) << "a late tick after Stop draws nothing";
  ExpectAtRest();
}

TEST_F(GeometryAnimationTest, MaxShapeAndResetAndTheModes) {
  rig.AddResults(3, 4);
  animation.MaxShapeButtonClick();
  EXPECT_TRUE(view.maxShown);
  EXPECT_FALSE(view.animateEnabled);
  // At the max-shape phase the largest entry deflects by its full 5 % of the extent.
  EXPECT_NEAR(Z(2), 0.05 * 2, 1e-5);
  EXPECT_NEAR(Z(1), 0.05 * 2 / 3, 1e-5);
  animation.AnimateButtonClick();
  EXPECT_FALSE(view.timer) << "Animate is disabled while the maximum shape is shown";

  animation.AnimItemClick(geometry::kAnimReal);
  EXPECT_EQ(animation.Mode(), geometry::kAnimReal);
  EXPECT_NEAR(Z(2), 0.05 * 2, 1e-5) << "the real part alone is redrawn at its own maximum";

  // Doubling the scale doubles the deflection, so node 2 moves from 0.1 to 0.2.
  view.scale = 2;  // the SCALE selector
  animation.AnimScaleChanged();
  EXPECT_NEAR(Z(2), 2 * 0.05 * 2, 1e-5) << "the shown shape follows the amplitude factor";

  animation.MaxShapeButtonClick();  // "Reset"
  EXPECT_FALSE(view.maxShown);
  EXPECT_TRUE(view.animateEnabled);
  ExpectAtRest();
}

TEST_F(GeometryAnimationTest, StopAndResetBeforeAnEditLeavesTheEditAlone) {
  rig.AddResults(0, 1);
  animation.AnimateButtonClick();
  animation.Tick();
  animation.StopAndReset();
  ExpectAtRest();
  EXPECT_TRUE(animation.Animation().Anims.empty()) << "entries of the old geometry are dropped";
  // With the entries dropped, a later tick leaves the edited value untouched.
  rig.geometry.Node(2)->Z = 7;  // the edit
  animation.Tick();
  EXPECT_EQ(Z(2), 7);

  rig.geometry.Node(2)->Z = 0;
  animation.MaxShapeButtonClick();
  EXPECT_NE(Z(2), 0.0);
  animation.StopAndReset();
  ExpectAtRest();
  EXPECT_FALSE(view.maxShown);
}

TEST_F(GeometryAnimationTest, ShapesChangedRestartsARunningAnimationWithTheNewFrequency) {
  rig.AddResults(0, 1);
  animation.AnimateButtonClick();
  for (int i = 0; i < 5; ++i) animation.Tick();
  frequency = 3;  // a line where the values are a tenth
  animation.ShapesChanged();
  EXPECT_EQ(animation.Animation().AnimPhase, 0.0f);
  // The first click started the timer once, and the restart started it a second time.
  EXPECT_EQ(view.starts, 2);
  EXPECT_TRUE(view.timer);
  animation.Tick();
  // The rebuilt entries are ten times smaller, with Im 0.3 instead of 3.0, yet scaling to the
  // largest entry keeps the deflection at 0.1.
  EXPECT_NEAR(Z(2), 0.05 * 2, 1e-5) << "the largest entry of the new shape still gets 5 %";
  EXPECT_NEAR(animation.Animation().Anims[1].Im, 0.3f, 1e-6);

  animation.AnimateButtonClick();
  animation.MaxShapeButtonClick();
  frequency = 10;
  animation.ShapesChanged();
  // With the animation stopped and the maximum shape shown, ShapesChanged rebuilds the shape
  // without starting the timer.
  EXPECT_NEAR(animation.Animation().Anims[1].Im, 3.0f, 1e-6) << "the shown shape is rebuilt";
  EXPECT_FALSE(view.timer);
}

TEST_F(GeometryAnimationTest, WithoutResultsNothingStartsAndClearingResultsStops) {
  animation.ResultsChanged();
  EXPECT_FALSE(view.animateEnabled);
  EXPECT_FALSE(view.maxEnabled);
  animation.AnimateButtonClick();
  animation.MaxShapeButtonClick();
  EXPECT_FALSE(view.timer);
  EXPECT_FALSE(view.maxShown);

  rig.AddResults(0, 1);
  animation.AnimateButtonClick();
  animation.Tick();
  // Emptying the results and reporting it must stop a running animation and restore the nodes.
  rig.project->Results.Clear();
  animation.ResultsChanged();
  EXPECT_FALSE(view.timer);
  EXPECT_FALSE(view.animateEnabled);
  ExpectAtRest();
}

}  // namespace
}  // namespace appgeo

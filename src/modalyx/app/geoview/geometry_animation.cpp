/*
 * Drives the mode animation through two states that never hold together. In the running state the
 * view's timer calls Tick, which draws one phase and advances it. In the maximum-shape state one
 * still drawing is made at MaxShapePhase. Shapes are rebuilt by CalculateShapes from the source's
 * geometry and results, with the fit mode and frequency read at that moment. Leaving either state
 * resets the animation, and the button handlers end with ShowButtons so captions and enabled
 * states follow running_ and maxShape_.
 */
#include "modalyx/app/geoview/geometry_animation.hpp"

namespace appgeo {

GeometryAnimation::GeometryAnimation(AnimationView& view, ShapeSource source)
    : view_(view), source_(std::move(source)) {}

bool GeometryAnimation::HasResults() const {
  // A null geometry pointer, a null results pointer or zero results all count as having no
  // results.
  return source_.geometry && source_.results && source_.results->Count() > 0;
}

void GeometryAnimation::CalculateShapes() {
  // A missing callback counts as no circle fit and as frequency 0.
  const bool fit = source_.circleFitMode && source_.circleFitMode();
  const float frequency = source_.selectedFrequency ? source_.selectedFrequency() : 0.0f;
  geometry::CalculateAnimationShapes(animation_, *source_.geometry, *source_.results, fit,
                                     frequency);
}

void GeometryAnimation::AnimateButtonClick() {
  if (running_) {
    StopRunning();
    view_.RepaintCanvas();
    ShowButtons();
    return;
  }
  // Starting is refused while the maximum shape is shown, which keeps the two states apart.
  if (!HasResults() || maxShape_) return;
  CalculateShapes();
  animation_.AnimPhase = 0;
  running_ = true;
  view_.StartTimer();
  ShowButtons();
}

void GeometryAnimation::MaxShapeButtonClick() {
  if (maxShape_) {
    LeaveMaxShape();
    view_.RepaintCanvas();
    ShowButtons();
    return;
  }
  if (!HasResults() || running_) return;
  maxShape_ = true;
  CalculateShapes();
  // MaxShapePhase is set by CalculateShapes, so the shapes must be built before this drawing.
  geometry::DrawAnimation(animation_, animation_.MaxShapePhase, view_.AnimScale());
  view_.RepaintCanvas();
  ShowButtons();
}

void GeometryAnimation::AnimItemClick(geometry::TAnimMode mode) {
  // Reset first, so that every node stands at its own position before the mode changes; without
  // results the old entries are dropped.
  geometry::ResetAnimation(animation_);
  animation_.AnimMode = mode;
  if (!HasResults()) {
    animation_.Anims.clear();
    return;
  }
  CalculateShapes();
  if (maxShape_) geometry::DrawAnimation(animation_, animation_.MaxShapePhase, view_.AnimScale());
  view_.RepaintCanvas();
}

void GeometryAnimation::Tick() {
  if (!running_) return;
  geometry::DrawAnimation(animation_, animation_.AnimPhase, view_.AnimScale());
  // The phase advances only after drawing, so the first tick after a start draws phase 0.
  animation_.AnimPhase = geometry::NextAnimPhase(animation_.AnimPhase, view_.Speed());
  view_.RepaintCanvas();
}

void GeometryAnimation::StopAndReset() {
  // Read before the two helpers clear the flags; the canvas is repainted only if something was
  // shown.
  const bool changed = running_ || maxShape_;
  StopRunning();
  LeaveMaxShape();
  // The entries refer to nodes of this geometry; after an edit or a reload they would
  // point at nodes that are gone or moved.
  animation_.Anims.clear();
  if (changed) view_.RepaintCanvas();
  ShowButtons();
}

void GeometryAnimation::ShapesChanged() {
  if (!HasResults()) {
    StopAndReset();
    return;
  }
  if (maxShape_) {
    CalculateShapes();
    geometry::DrawAnimation(animation_, animation_.MaxShapePhase, view_.AnimScale());
    view_.RepaintCanvas();
  } else if (running_) {
    // Inside the running state this repeats a stop and a fresh start: reset, new shapes, phase 0.
    // When neither state is on, nothing is rebuilt here.
    view_.StopTimer();
    geometry::ResetAnimation(animation_);
    CalculateShapes();
    animation_.AnimPhase = 0;
    view_.StartTimer();
    view_.RepaintCanvas();
  }
}

void GeometryAnimation::ResultsChanged() {
  if (!HasResults()) {
    StopAndReset();
    return;
  }
  ShowButtons();
}

void GeometryAnimation::AnimScaleChanged() {
  if (!maxShape_) return;
  geometry::DrawAnimation(animation_, animation_.MaxShapePhase, view_.AnimScale());
  view_.RepaintCanvas();
}

void GeometryAnimation::StopRunning() {
  // Does nothing when not running, so StopAndReset can call both helpers unconditionally.
  if (!running_) return;
  running_ = false;
  view_.StopTimer();
  geometry::ResetAnimation(animation_);
}

void GeometryAnimation::LeaveMaxShape() {
  if (!maxShape_) return;
  maxShape_ = false;
  geometry::ResetAnimation(animation_);
}

void GeometryAnimation::ShowButtons() {
  const bool results = HasResults();
  // Each button is enabled only with results and while the other state is off.
  view_.ShowAnimateButton(running_, results && !maxShape_);
  view_.ShowMaxShapeButton(maxShape_, results && !running_);
}

}  // namespace appgeo

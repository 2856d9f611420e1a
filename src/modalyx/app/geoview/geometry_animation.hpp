// The mode animation on the geometry canvas as the analysis page drives it: "Animate"/"Stop",
// "Max shape"/"Reset", the animation mode, the 40 ms tick, and the restarts when the fit or
// the selected frequency changes. The window gives it a view for its buttons, its timer and
// the canvas; the shapes come from the results through ShapeSource.
#pragma once

#include <functional>

#include "modalyx/geometry/animation_shapes.hpp"
#include "modalyx/geometry/unv_import.hpp"
#include "modalyx/project/frf_result.hpp"

namespace appgeo {

class AnimationView {
 public:
  virtual ~AnimationView() = default;
  // "Animate" reads "Stop" while running; "Max shape" reads "Reset" while the shape is shown.
  virtual void ShowAnimateButton(bool running, bool enabled) = 0;
  virtual void ShowMaxShapeButton(bool shown, bool enabled) = 0;
  virtual void StartTimer() = 0;  // a tick every 40 ms
  virtual void StopTimer() = 0;
  virtual void RepaintCanvas() = 0;
  // The canvas's selectors.
  virtual float Speed() const = 0;      // Hz
  virtual float AnimScale() const = 0;  // amplitude factor
};

// What the shapes are built from, read at the moment they are built.
struct ShapeSource {
  const geometry::TUNVImport* geometry = nullptr;
  const project::TFRFData* results = nullptr;
  std::function<bool()> circleFitMode;
  std::function<float()> selectedFrequency;
};

class GeometryAnimation {
 public:
  GeometryAnimation(AnimationView& view, ShapeSource source);

  // "Animate" / "Stop". Without results nothing happens.
  void AnimateButtonClick();
  // "Max shape" / "Reset". Without results nothing happens.
  void MaxShapeButtonClick();
  // The drop-down: "Complex", "Real", "Imaginary".
  void AnimItemClick(geometry::TAnimMode mode);
  // One timer tick: draws the current phase and advances it.
  void Tick();

  // Stops a running animation and leaves the maximum-shape view, so that every node stands
  // at its own position again: before the geometry is edited, cleared or reloaded, and when
  // the analysis page is left.
  void StopAndReset();
  // The fit or the display changed: a running animation starts again at phase 0 with new
  // shapes; a shown maximum shape is drawn anew.
  void ShapesChanged();
  // Buttons enabled only with results.
  void ResultsChanged();
  // The amplitude factor changed: a shown maximum shape is drawn at the new size (a running
  // animation takes it at its next tick).
  void AnimScaleChanged();

  bool Running() const { return running_; }
  bool MaxShapeShown() const { return maxShape_; }
  geometry::TAnimMode Mode() const { return animation_.AnimMode; }
  const geometry::TAnimation& Animation() const { return animation_; }

 private:
  bool HasResults() const;
  void CalculateShapes();
  void StopRunning();
  void LeaveMaxShape();
  void ShowButtons();

  AnimationView& view_;
  ShapeSource source_;
  geometry::TAnimation animation_;
  bool running_ = false;
  bool maxShape_ = false;
};

}  // namespace appgeo

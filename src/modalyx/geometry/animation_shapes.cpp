/*
 * Turns stored FRF results into a mode-shape animation on the geometry nodes.
 * CalculateAnimationShapes picks the roving side of the results. It takes each result's complex
 * value at the selected line, or its circle-fit resonance point, links it to that point's node and
 * saves the node's position. DrawAnimation then moves the nodes in place, always starting from the
 * saved positions through ResetAnimation. NextAnimPhase advances the phase for each timer tick.
 */
#include "modalyx/geometry/animation_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace geometry {

namespace {

constexpr float kTwoPi = 6.283185307179586477f;

// True when the excitation point changes more than the response point over the results.
bool ExcitationRoves(const project::TFRFData& results) {
  const project::TFRFResult& first = results.GetFRFResult(0);
  // de and dr are the largest label distances from the first result's excitation and response
  // points. With excitation always 1 and responses 2 to 5, de = 0 and dr = 3, so the response side
  // roves. A tie also picks the response side.
  std::int64_t de = 0, dr = 0;
  for (std::int32_t i = 0; i < results.Count(); ++i) {
    const project::TFRFResult& r = results.GetFRFResult(i);
    de = std::max<std::int64_t>(
        de, std::llabs(std::int64_t{first.Excitation.point} - r.Excitation.point));
    dr = std::max<std::int64_t>(dr,
                                std::llabs(std::int64_t{first.Response.point} - r.Response.point));
  }
  return dr < de;
}

// The value a result contributes at the selected frequency; 0 outside the result.
void ValueOf(const project::TFRFResult& r, bool circleFitMode, float frequency, TAnim& a) {
  const modal::TModalCircle* circle = r.Circle.get();
  if (circleFitMode && circle && circle->FitValid) {
    a.Re = circle->ResPointX;
    a.Im = circle->ResPointY;
    return;
  }
  a.Re = a.Im = 0;
  // The negated comparison also rejects a NaN step.
  if (!(r.FreqStep > 0)) return;
  const double line = std::nearbyint(double(frequency) / r.FreqStep);
  const auto size = static_cast<double>(std::min(r.Re.size(), r.Im.size()));
  if (!(line >= 0 && line < size)) return;
  a.Re = r.Re[static_cast<std::size_t>(line)];
  a.Im = r.Im[static_cast<std::size_t>(line)];
}

}  // namespace

void CalculateAnimationShapes(TAnimation& animation, const TUNVImport& geometry,
                              const project::TFRFData& results, bool circleFitMode,
                              float selectedFrequency) {
  // This must come before the clear, because the saved positions live in the entries being
  // discarded.
  ResetAnimation(animation);
  animation.Anims.clear();
  animation.AnimScaleFactor = 0;
  animation.MaxShapePhase = 0;
  if (results.Count() == 0) return;
  const bool excitation = ExcitationRoves(results);
  double largest = 0;
  for (std::int32_t i = 0; i < results.Count(); ++i) {
    const project::TFRFResult& r = results.GetFRFResult(i);
    const project::FunctionEnd& end = excitation ? r.Excitation : r.Response;
    TAnim a;
    a.Point = end.point;
    a.Direction = end.direction;
    a.Sign = end.sign;
    ValueOf(r, circleFitMode, selectedFrequency, a);
    // Filtering before the magnitude test means the largest entry is chosen by the component that
    // will be drawn.
    if (animation.AnimMode == kAnimReal) a.Im = 0;
    if (animation.AnimMode == kAnimImaginary) a.Re = 0;
    if (!std::isfinite(a.Re) || !std::isfinite(a.Im)) a.Re = a.Im = 0;
    const double magnitude = std::hypot(double(a.Re), double(a.Im));
    if (magnitude > largest) {
      largest = magnitude;
      // atan2(Re, Im) is the drawing phase at which Re·sin φ + Im·cos φ peaks, so MaxShapePhase is
      // the phase at which the largest entry is fully deflected.
      animation.MaxShapePhase = static_cast<float>(std::atan2(a.Re, a.Im));
    }
    a.Node = geometry.NodeRefAt(a.Point);
    if (a.Node) {
      a.X = a.Node->X;
      a.Y = a.Node->Y;
      a.Z = a.Node->Z;
    }
    animation.Anims.push_back(std::move(a));
  }
  const double extent =
      std::max({double(geometry.MaxX) - geometry.MinX, double(geometry.MaxY) - geometry.MinY,
                double(geometry.MaxZ) - geometry.MinZ, 0.0});
  // DrawAnimation adds a factor of 0.05. With an extent of 2 and a largest value of 0.5 the factor
  // is 4, so at animScale 1 the largest entry moves 0.5 · 4 · 0.05 = 0.1, a twentieth of the
  // extent. The 0.0 in the max keeps inverted bounds from giving a negative scale.
  animation.AnimScaleFactor = largest > 0 ? static_cast<float>(extent / largest) : 0.0f;
}

void ResetAnimation(TAnimation& animation) {
  for (TAnim& a : animation.Anims) {
    if (!a.Node) continue;
    a.Node->X = a.X;
    a.Node->Y = a.Y;
    a.Node->Z = a.Z;
  }
}

void DrawAnimation(TAnimation& animation, float phase, float animScale) {
  ResetAnimation(animation);
  for (TAnim& a : animation.Anims) {
    a.DX = a.DY = a.DZ = 0;
    if (!a.Node) continue;
    const double s = a.Sign == '-' ? -1 : 1;
    const double d = (a.Re * std::sin(double(phase)) + a.Im * std::cos(double(phase))) *
                     animation.AnimScaleFactor * animScale * s * 0.05;
    // Any direction other than X or Y is drawn along Z.
    const int axis = a.Direction == 'X' ? 0 : a.Direction == 'Y' ? 1 : 2;
    // A node with its own coordinate system moves along the global direction given by the axis row
    // of its matrix.
    if (const TCoordinateSystem* cs = a.Node->CoordSystem.get()) {
      a.DX = d * cs->Matrix[axis][0];
      a.DY = d * cs->Matrix[axis][1];
      a.DZ = d * cs->Matrix[axis][2];
    } else {
      (axis == 0 ? a.DX : axis == 1 ? a.DY : a.DZ) = d;
    }
  }
  // Displacements are added in a second pass, so entries on the same node sum their motion.
  for (const TAnim& a : animation.Anims) {
    if (!a.Node) continue;
    a.Node->X += a.DX;
    a.Node->Y += a.DY;
    a.Node->Z += a.DZ;
  }
}

float NextAnimPhase(float phase, float speed) {
  // At a speed of 1 Hz, one turn takes 25 ticks.
  phase += speed * kAnimPhaseStep;
  // One subtraction is not enough at high speeds (a step above a full turn), and a phase
  // that only grows loses precision in single floats.
  if (phase > kTwoPi) phase = std::fmod(phase, kTwoPi);
  // A negative speed or a non-finite result restarts the phase at 0.
  if (!std::isfinite(phase) || phase < 0) phase = 0;
  return phase;
}

}  // namespace geometry

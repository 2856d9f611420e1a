// The projection of the geometry canvas: view angles, pan and zoom that turn a geometry
// point into a screen point, the automatic zoom and the auto-focus that fits the nodes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "modalyx/geometry/unv_import.hpp"

namespace geometry {

using Point3L = std::array<long double, 3>;

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

class TGeoProjection {
 public:
  // Caches the cosines and sines of the three view angles (call before projecting).
  void PrepareRotation();
  // Moves a point so that the centre of the geometry bounds is the origin.
  Point3L Translate(const TUNVImport& geometry, const Point3L& p) const;
  Point3L Rotation(const Point3L& p) const;
  // Multiplies by Zoom, choosing it first when it is 0.
  Point3L Scale(const TUNVImport& geometry, const Point3L& p);
  Point3L TranslateToCenter(const Point3L& p) const;
  Point3L TranslateByMouse(const Point3L& p) const;
  // A geometry point on the screen (screen y grows downwards, z is dropped).
  ScreenPoint Project(const TUNVImport& geometry, double x, double y, double z);
  // A point of the orientation triad: rotated without zoom and moved to (25, 55).
  ScreenPoint TransCoordSystemToCanvas(const Point3L& p) const;
  // Writes ScreenX, ScreenY of nodes 1 … MaxLabel, as a paint does.
  void ProjectNodes(TUNVImport& geometry);
  // Centres the view in a control of the given size and zooms so that the nodes fill it.
  void AutoFocus(TUNVImport& geometry, std::int32_t width, std::int32_t height);

  // Mouse and wheel: the zoom of a zoom drag from its start, and one wheel step.
  void ZoomByMouse(float startZoom, std::int32_t startY, std::int32_t y);
  void ZoomByWheel(std::int32_t delta);

  std::int32_t Alpha = 45;
  std::int32_t Beta = 0;
  std::int32_t Gamma = 45;
  float CosA = 0, CosB = 0, CosG = 0, SinA = 0, SinB = 0, SinG = 0;
  std::int32_t OffsetX = 0;
  std::int32_t OffsetY = 0;
  std::int32_t ViewWidth = 0;
  std::int32_t ViewHeight = 0;
  float Zoom = 0;  // pixels per geometry unit; 0 = choose at the next projection
  float BaseZoom = 0;
};

// The strokes a trace line is drawn with: runs of nodes between pen lifts (label "0"; an
// entry whose label was unknown lifts the pen too).
std::vector<std::vector<const TNode*>> TraceLineStrokes(const TTraceLine& line);

// The first node 1 … MaxLabel whose screen point lies within 3 pixels of (x, y):
// text = label + " (" + X + " ; " + Y + " ; " + Z + ")". False when there is none.
bool PointsOnMouseOver(const TUNVImport& geometry, std::int32_t x, std::int32_t y,
                       std::string& text);
// The node label of a hover text (the text before " (").
std::string HoverLabel(const std::string& hoverText);

// A measurement arrow in screen offsets from its node: tip T and head points H1 … H4
// (H1, H2 ± the first other axis, H3, H4 ± the second), turned into global axes by the
// node's coordinate system when it has one, then rotated with the view without zoom.
struct ArrowShape {
  ScreenPoint tip, h1, h2, h3, h4;
};
ArrowShape ArrowPoints(const TGeoProjection& view, std::int16_t direction,
                       const TCoordinateSystem* system);

}  // namespace geometry

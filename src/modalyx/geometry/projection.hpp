// The projection of the geometry canvas: view angles, pan and zoom that turn a geometry
// point into a screen point, the automatic zoom and the auto-focus that fits the nodes.
#pragma once

#include <array>
#include <cstdint>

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

}  // namespace geometry

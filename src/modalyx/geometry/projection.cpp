/*
 * Maps geometry coordinates to canvas pixels. A point is centred on the bounds, rotated by Alpha,
 * Beta and Gamma, scaled by Zoom, moved to the view centre and then by the mouse offset, and
 * truncated to 32-bit integers. PrepareRotation must run before Rotation is used; ProjectNodes
 * does this first. A Zoom of 0 means the next Scale derives it from the bounds, and AutoFocus uses
 * that to fit every node into the view. Free helpers split trace lines into strokes, find the node
 * under the mouse, cut its label from the hover text and build arrow heads.
 */
#include "modalyx/geometry/projection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/number_format.hpp"

namespace geometry {

namespace {

constexpr long double kDegree = 3.1415926535897932385L / 180;

// NaN becomes 0. Other values are clamped into the int32 range so the cast is defined, then
// truncated toward zero, so -3.7 gives -3.
std::int32_t ScreenCoordinate(long double v) {
  constexpr long double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr long double kHigh = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::trunc(std::clamp(v, kLow, kHigh)));
}

}  // namespace

void TGeoProjection::PrepareRotation() {
  CosA = static_cast<float>(std::cos(Alpha * kDegree));
  SinA = static_cast<float>(std::sin(Alpha * kDegree));
  CosB = static_cast<float>(std::cos(Beta * kDegree));
  SinB = static_cast<float>(std::sin(Beta * kDegree));
  CosG = static_cast<float>(std::cos(Gamma * kDegree));
  SinG = static_cast<float>(std::sin(Gamma * kDegree));
}

// The bounds are summed in long double, so MaxX + MinX cannot overflow a float.
Point3L TGeoProjection::Translate(const TUNVImport& g, const Point3L& p) const {
  return {p[0] - ((long double)g.MaxX + g.MinX) / 2, p[1] - ((long double)g.MaxY + g.MinY) / 2,
          p[2] - ((long double)g.MaxZ + g.MinZ) / 2};
}

Point3L TGeoProjection::Rotation(const Point3L& p) const {
  const long double x = p[0], y = p[1], z = p[2];
  // Project keeps only the first two components; the third is dropped there.
  return {(x * CosG - y * SinG) * CosB - z * SinB, (x * SinG + y * CosG) * CosA - z * SinA,
          (z * CosA + y * SinA) * CosB + x * SinB};
}

Point3L TGeoProjection::Scale(const TUNVImport& g, const Point3L& p) {
  // With Zoom 0, a third of the view spans the larger extent. For example, ViewWidth 600, spanX 10
  // and spanY 5 give Zoom 20. If both spans are 0, Zoom stays 0 and is derived again on the next
  // call.
  if (Zoom == 0) {
    // An empty geometry has inverted bounds; it has no span either.
    const long double spanX = std::max<long double>((long double)g.MaxX - g.MinX, 0);
    const long double spanY = std::max<long double>((long double)g.MaxY - g.MinY, 0);
    if (spanY > spanX) {
      Zoom = static_cast<float>(ViewHeight / spanY / 3);
    } else {
      Zoom = spanX > 0 ? static_cast<float>(ViewWidth / spanX / 3) : 0.0f;
    }
    BaseZoom = Zoom;
  }
  return {p[0] * Zoom, p[1] * Zoom, p[2] * Zoom};
}

Point3L TGeoProjection::TranslateToCenter(const Point3L& p) const {
  return {p[0] + ViewWidth / 2.0L, p[1] + ViewHeight / 2.0L, p[2]};
}

Point3L TGeoProjection::TranslateByMouse(const Point3L& p) const {
  return {p[0] + OffsetX, p[1] + OffsetY, p[2]};
}

ScreenPoint TGeoProjection::Project(const TUNVImport& g, double x, double y, double z) {
  const Point3L p =
      TranslateByMouse(TranslateToCenter(Scale(g, Rotation(Translate(g, {x, y, z})))));
  return {ScreenCoordinate(p[0]), ScreenCoordinate(p[1])};
}

ScreenPoint TGeoProjection::TransCoordSystemToCanvas(const Point3L& p) const {
  const Point3L r = Rotation(p);
  // Rotation only, with no centring or zoom, and a fixed offset of (25, 55) pixels from the canvas
  // origin.
  return {ScreenCoordinate(r[0] + 25), ScreenCoordinate(r[1] + 55)};
}

void TGeoProjection::ProjectNodes(TUNVImport& g) {
  PrepareRotation();
  for (std::size_t label = 1; label < g.Nodes.size(); ++label) {
    TNode* node = g.Nodes[label].get();
    if (!node) continue;
    const ScreenPoint s = Project(g, node->X, node->Y, node->Z);
    node->ScreenX = s.x;
    node->ScreenY = s.y;
  }
}

void TGeoProjection::AutoFocus(TUNVImport& g, std::int32_t width, std::int32_t height) {
  // Zoom 0 makes the first projection derive a base zoom from the bounds.
  OffsetX = OffsetY = 0;
  ViewWidth = width;
  ViewHeight = height;
  Zoom = 0;
  ProjectNodes(g);
  // The min and max start at 0, so the box always contains (0, 0).
  std::int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (std::size_t label = 1; label < g.Nodes.size(); ++label) {
    const TNode* node = g.Nodes[label].get();
    if (!node) continue;
    minX = std::min(minX, node->ScreenX);
    maxX = std::max(maxX, node->ScreenX);
    minY = std::min(minY, node->ScreenY);
    maxY = std::max(maxY, node->ScreenY);
  }
  const double extentX = double(maxX) - minX, extentY = double(maxY) - minY;
  if (extentX <= 0 && extentY <= 0) return;
  // The box is measured from the corner (0, 0), as the view is centred. Taking only the
  // larger extent's side lets a wide, short view (the analysis page's geometry panel) push
  // nodes out at the top and bottom; both sides must hold the box.
  double factor = extentY < extentX ? width / extentX : height / extentY;
  if (extentX > 0) factor = std::min(factor, width / extentX);
  if (extentY > 0) factor = std::min(factor, height / extentY);
  // With 10% margin: for width 800 and extentX 400, factor is 2 and Zoom is multiplied by 1.8.
  Zoom = static_cast<float>(Zoom * 0.9 * factor);
  ProjectNodes(g);
}

void TGeoProjection::ZoomByMouse(float startZoom, std::int32_t startY, std::int32_t y) {
  // Dragging up by 30 pixels doubles the start zoom, and Zoom never goes below 0.1.
  Zoom = std::max(startZoom * (1 + (startY - y) / 30.0f), 0.1f);
}

// Each unit of delta changes Zoom by 1/6000 of itself, so a delta of 120 adds 2%.
void TGeoProjection::ZoomByWheel(std::int32_t delta) { Zoom += delta * Zoom / 6000; }

std::vector<std::vector<const TNode*>> TraceLineStrokes(const TTraceLine& line) {
  std::vector<std::vector<const TNode*>> strokes;
  bool penDown = false;
  for (const NodeRef& node : line.Nodes) {
    // A null node or pen lift ends the stroke, and repeated lifts open no empty stroke. For
    // example, A, B, lift, C gives [A, B] and [C].
    if (!node || node->IsPenLift()) {
      penDown = false;
      continue;
    }
    if (!penDown) strokes.emplace_back();
    strokes.back().push_back(node.get());
    penDown = true;
  }
  return strokes;
}

bool PointsOnMouseOver(const TUNVImport& g, std::int32_t x, std::int32_t y, std::string& text) {
  for (std::size_t label = 1; label < g.Nodes.size(); ++label) {
    const TNode* n = g.Nodes[label].get();
    // The first node in label order within 3 pixels on both axes wins.
    if (!n || std::abs(n->ScreenX - x) > 3 || std::abs(n->ScreenY - y) > 3) continue;
    text = n->Label + " (" + common::FormatGeneralLocal(n->X) + " ; " +
           common::FormatGeneralLocal(n->Y) + " ; " + common::FormatGeneralLocal(n->Z) + ")";
    return true;
  }
  return false;
}

std::string HoverLabel(const std::string& hoverText) {
  // Without " (" the whole text comes back, since substr up to npos takes everything.
  return hoverText.substr(0, hoverText.find(" ("));
}

ArrowShape ArrowPoints(const TGeoProjection& view, std::int16_t direction,
                       const TCoordinateSystem* system) {
  // Direction ±1, ±2 or ±3 picks X, Y or Z, and the sign flips the head. Other values are clamped,
  // so 0 acts as +1.
  const int axis = std::clamp(std::abs(direction), 1, 3) - 1;
  const int first = axis == 0 ? 1 : 0;
  const int second = axis == 2 ? 1 : 2;
  const double sign = direction < 0 ? -1 : 1;
  auto point = [&](double along, double offFirst, double offSecond) {
    Vec3 p{};
    p[axis] = along * sign;
    p[first] = offFirst * sign;
    p[second] = offSecond * sign;
    if (system) p = RotateMatrix(*system, p);
    const Point3L r = view.Rotation({p[0], p[1], p[2]});
    return ScreenPoint{ScreenCoordinate(r[0]), ScreenCoordinate(r[1])};
  };
  // The tip lies 15 units along the axis, and four points lie at 11 units, offset ±2.5 on each of
  // the two other axes.
  return {point(15, 0, 0), point(11, 2.5, 0), point(11, -2.5, 0), point(11, 0, 2.5),
          point(11, 0, -2.5)};
}

}  // namespace geometry

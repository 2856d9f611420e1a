/*
 * Draws a 3D node geometry into a painter and handles the tool bar, mouse, wheel and keys that
 * steer its view. Paint sets the client size, prepares the rotation, draws the axis triad and
 * cube, projects the nodes into their ScreenX/ScreenY fields, then draws trace lines, nodes and
 * arrows from those points. It next builds a hover grid from the same points and paints the tool
 * bar over the top strip. The grid counts as valid only while gridGeometry_ equals Geometry; Paint
 * and AutoFocus clear it, and hover lookup falls back to a full search when it is invalid. Drags
 * change View from start values captured at the first move, and repainting is left to the owner's
 * callbacks.
 */
#include "modalyx/app/geoview/canvas/geo_canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/number_format.hpp"
#include "modalyx/graphs/graph_math.hpp"

namespace appgeo {

namespace {

using geometry::TNode;
using graphs::Point;
using graphs::Rect;

// Example: an 800×600 view gives (800+16+7)/8 = 102 columns and (600+16+7)/8 = 77 rows.
constexpr int kHoverCell = 8;         // pixels per cell of the hover grid
constexpr int kGridMargin = 8;        // the grid reaches this far beyond the view
// Where trusts the integer screen point only when both coordinates are below this; otherwise it
// projects again in long double.
constexpr int kSafeScreen = 1 << 29;  // screen coordinates below this are the true ones
// Upper bound DoMouseWheel accepts for View.Zoom.
constexpr float kLargestZoom = 1e12f;

// The right and bottom edges lie one past the ring, so radius 3 at (10,10) gives {7,7,14,14}.
Rect RingRect(int x, int y, int radius) {
  return {x - radius, y - radius, x + radius + 1, y + radius + 1};
}

std::string NodeDescription(const TNode& n) {
  return n.Label + " (" + common::FormatGeneralLocal(n.X) + " ; " +
         common::FormatGeneralLocal(n.Y) + " ; " + common::FormatGeneralLocal(n.Z) + ")";
}

// Only called with points already clipped to the view or inside it.
Point ToScreen(double x, double y) {
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

}  // namespace

// Example: at scale 1.5, Px(30) = 45.
int TUNVGeoCanvas::Px(double pixels) const {
  return static_cast<int>(std::lround(pixels * uiScale_));
}

void TUNVGeoCanvas::SetClientSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
}

// A zero or negative scale falls back to 1.0, so Px never collapses sizes or flips their sign.
void TUNVGeoCanvas::SetUiScale(double scale) { uiScale_ = scale > 0 ? scale : 1.0; }

void TUNVGeoCanvas::Repaint() {
  if (OnRepaint) OnRepaint();
}

// Without a tool-bar callback, the whole canvas is repainted instead.
void TUNVGeoCanvas::RepaintToolBar() {
  if (OnRepaintToolBar)
    OnRepaintToolBar();
  else
    Repaint();
}

bool TUNVGeoCanvas::NearView(double x, double y, double margin) const {
  return x >= -margin && y >= -margin && x <= width_ + margin && y <= height_ + margin;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TUNVGeoCanvas::Paint(graphs::Painter& p, int width, int height) {
  SetClientSize(width, height);
  View.PrepareRotation();
  p.FillRect({0, 0, width_, height_}, kBackground);
  // Cleared before anything is drawn, so a paint without Geometry leaves the grid marked invalid.
  gridGeometry_ = nullptr;
  if (Geometry) {
    // A view that was reset is centred in the size it is first painted in.
    if (View.ViewWidth == 0 && View.ViewHeight == 0) {
      View.ViewWidth = width_;
      View.ViewHeight = height_;
    }
    DrawCoordinateSystem(p);
    // Writes the ScreenX/ScreenY values read by DrawNodes, DrawArrows, Where and BuildHoverGrid,
    // so it must come before all of them.
    View.ProjectNodes(*Geometry);
    if (!OnlyNodes) DrawTraceLines(p);
    DrawNodes(p);
    if (ShowArrows) DrawArrows(p);
    BuildHoverGrid();
  }
  // Painted last so the tool bar covers anything projected into the top strip.
  PaintToolBar(p, width_);
}

void TUNVGeoCanvas::DrawCoordinateSystem(graphs::Painter& p) {
  const long double s = uiScale_;
  // Extra shift that moves the triad along with the UI scale; at scale 2, dx = 50 − 25 = 25 and dy
  // = 110 − 55 = 55.
  const int dx = Px(25) - 25, dy = Px(55) - 55;
  auto at = [&](long double x, long double y, long double z) {
    const geometry::ScreenPoint q = View.TransCoordSystemToCanvas({x * s, y * s, z * s});
    return Point{q.x + dx, q.y + dy};
  };
  const Point origin = at(0, 0, 0);
  const Point ends[3] = {at(15, 0, 0), at(0, 15, 0), at(0, 0, 15)};
  p.SetPen(kTraceColour, 1);
  const Point axes[6] = {origin, ends[0], origin, ends[1], origin, ends[2]};
  // Six points drawn as three separate segments, one per axis.
  p.Lines(axes, 3);
  p.SetFont({"Arial", -Px(11), false});
  p.SetTextColor(kTriadLabelColour);
  // Each label is centred a little beyond the end of its axis, so that it stays clear of the
  // cube and the other axes.
  const char* names[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    const Point e = ends[i];
    const double dx = e.x - origin.x, dy = e.y - origin.y;
    const double length = std::hypot(dx, dy);
    const double away = Px(7);
    // Example: an axis end 20 px right of the origin with away = 7 puts the label centre 7 px
    // further right; a zero-length axis keeps the centre on its end.
    const int cx = e.x + (length > 0 ? static_cast<int>(std::lround(dx / length * away)) : 0);
    const int cy = e.y + (length > 0 ? static_cast<int>(std::lround(dy / length * away)) : 0);
    const int w = p.TextWidth(names[i]), h = p.TextHeight(names[i]);
    const Rect box{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    // Filling with the background first hides any line passing under the label.
    p.FillRect(box, kBackground);
    p.TextOut(box.left, box.top, names[i]);
  }
  DrawCoordinateCube(p);
}

void TUNVGeoCanvas::DrawCoordinateCube(graphs::Painter& p) {
  // Half the triad's axis length of 15, scaled.
  const long double edge = 7.5L * uiScale_;
  const int dx = Px(25) - 25, dy = Px(55) - 55;
  Point corner[8];
  // Bits 1, 2 and 4 of the index choose whether the corner sits at the edge length along x, y and
  // z.
  for (int i = 0; i < 8; ++i) {
    const geometry::ScreenPoint q =
        View.TransCoordSystemToCanvas({(i & 1) ? edge : 0, (i & 2) ? edge : 0, (i & 4) ? edge : 0});
    corner[i] = {q.x + dx, q.y + dy};
  }
  Point edges[24];
  int n = 0;
  // Each corner is joined to the corner that differs in one clear bit; 8 corners × 3 bits with
  // half of them clear gives 12 edges, or 24 points.
  for (int i = 0; i < 8; ++i)
    for (int bit : {1, 2, 4})
      if (!(i & bit)) {
        edges[n++] = corner[i];
        edges[n++] = corner[i | bit];
      }
  p.SetPen(kTraceColour, 1);
  p.Lines(edges, 12);
}

// The screen point of a node as the last projection left it; where ScreenX, ScreenY had to be
// cut to the integer range, the point is projected again without rounding, so that lines to
// it keep their direction.
TUNVGeoCanvas::ScreenPointD TUNVGeoCanvas::Where(const TNode& node) {
  if (std::abs(node.ScreenX) < kSafeScreen && std::abs(node.ScreenY) < kSafeScreen)
    return {double(node.ScreenX), double(node.ScreenY)};
  // The same projection chain without rounding to int, so a point far off screen still gives the
  // true direction of lines to it.
  const geometry::Point3L q = View.TranslateByMouse(View.TranslateToCenter(
      View.Scale(*Geometry, View.Rotation(View.Translate(*Geometry, {node.X, node.Y, node.Z})))));
  return {double(q[0]), double(q[1])};
}

// Trace lines, stroke by stroke. Each segment that leaves the view is cut to it (a few
// pixels beyond the edges) before its ends become integers, so that no zoom can make the
// drawing slow or overflow; segments within the view keep the nodes' screen points.
void TUNVGeoCanvas::DrawTraceLines(graphs::Painter& p) {
  const double margin = Px(4);
  const double left = -margin, top = -margin, right = width_ + margin, bottom = height_ + margin;
  auto inside = [&](const ScreenPointD& q) {
    return q.x >= left && q.x <= right && q.y >= top && q.y <= bottom;
  };
  // Draws the collected run only when it has at least two points, then empties it.
  auto flush = [&] {
    if (run_.size() >= 2) p.Polyline(run_.data(), static_cast<int>(run_.size()));
    run_.clear();
  };
  p.SetPen(kTraceColour, 2);
  if (ShowTraceNames) {
    p.SetFont({"Arial", -Px(11), false});
    p.SetTextColor(kTraceColour);
  }
  for (const geometry::TTraceLine& line : Geometry->TraceLines) {
    const int nameWidth = ShowTraceNames ? p.TextWidth(line.Name) : 0;
    const int nameHeight = ShowTraceNames ? p.TextHeight(line.Name) : 0;
    for (const std::vector<const TNode*>& stroke : geometry::TraceLineStrokes(line)) {
      run_.clear();
      ScreenPointD previous = Where(*stroke.front());
      for (std::size_t i = 0; i < stroke.size(); ++i) {
        const ScreenPointD current = i == 0 ? previous : Where(*stroke[i]);
        if (i > 0) {
          const bool fromInside = inside(previous), toInside = inside(current);
          // Both ends inside: the run is extended, first adding the previous point if the run is
          // empty.
          if (fromInside && toInside) {
            if (run_.empty()) run_.push_back(ToScreen(previous.x, previous.y));
            run_.push_back(ToScreen(current.x, current.y));
          } else {
            double ax = previous.x, ay = previous.y, bx = current.x, by = current.y;
            if (graphs::ClipSegment(ax, ay, bx, by, left, top, right, bottom)) {
              // Entering from outside, or with no run yet, the old run is drawn and a new one
              // starts at the clipped entry point; leaving the view ends the run at the clipped
              // exit point.
              if (!fromInside || run_.empty()) {
                flush();
                run_.push_back(ToScreen(ax, ay));
              }
              run_.push_back(ToScreen(bx, by));
              if (!toInside) flush();
            } else {
              // The segment misses the view entirely, so the run is broken there.
              flush();
            }
          }
        }
        if (ShowTraceNames) {
          // At i == 0, previous equals current, so the name is placed once at the first node and
          // then at each segment's midpoint, 2 px up and left.
          const double mx = std::trunc((previous.x + current.x) / 2) - 2;
          const double my = std::trunc((previous.y + current.y) / 2) - 2;
          // The name is drawn only if its box can overlap the view.
          if (mx < width_ && my < height_ && mx + nameWidth > 0 && my + nameHeight > 0) {
            flush();  // the name comes after the lines drawn so far
            p.TextOut(static_cast<int>(mx), static_cast<int>(my), line.Name);
            // After the flush, the run restarts at the current node so the next segment stays
            // joined to it.
            if (i > 0 && inside(current)) run_.push_back(ToScreen(current.x, current.y));
          }
        }
        previous = current;
      }
      flush();
    }
  }
}

void TUNVGeoCanvas::DrawNodes(graphs::Painter& p) {
  const int radius = Px(kNodeRadius);
  const int labelOffset = Px(4);
  p.SetPen(kNodeColour, 1);
  if (ShowLabels) {
    p.SetFont({"Arial", -Px(11), false});
    p.SetTextColor(kLabelColour);
  }
  const int textHeight = ShowLabels ? p.TextHeight("0") : 0;
  const auto& nodes = Geometry->Nodes;
  // Slot 0 of Nodes is never drawn, and empty slots are skipped; BuildHoverGrid walks the nodes
  // the same way.
  for (std::size_t label = 1; label < nodes.size(); ++label) {
    const TNode* n = nodes[label].get();
    if (!n) continue;
    const int x = n->ScreenX, y = n->ScreenY;
    if (NearView(x, y, radius + 1)) p.Ellipse(RingRect(x, y, radius), 0, false);
    if (ShowLabels) {
      // Adding the offset in long long avoids int overflow for screen points near the int limit.
      const long long tx = static_cast<long long>(x) + labelOffset;
      const long long ty = static_cast<long long>(y) + labelOffset;
      if (tx >= width_ || ty >= height_ || ty + textHeight <= 0) continue;
      // The label's width is measured only when it starts left of the view and might still reach
      // into it.
      if (tx < 0 && tx + p.TextWidth(n->Label) <= 0) continue;
      p.TextOut(static_cast<int>(tx), static_cast<int>(ty), n->Label);
    }
  }
}

void TUNVGeoCanvas::DrawArrows(graphs::Painter& p) {
  const int ring = Px(kArrowRingRadius);
  for (const geometry::TArrow& arrow : Geometry->Arrows) {
    const TNode* n = Geometry->Node(arrow.Node);
    if (!n) continue;
    const int x = n->ScreenX, y = n->ScreenY;
    // Arrows whose node lies more than 20 scaled pixels outside the view are skipped.
    if (!NearView(x, y, Px(20))) continue;
    p.SetPen(arrow.Colour, 1);
    p.Ellipse(RingRect(x, y, ring), 0, false);
    const geometry::ArrowShape shape =
        geometry::ArrowPoints(View, arrow.Direction, n->CoordSystem.get());
    // The shape points are offsets from the node, scaled by the UI factor.
    auto at = [&](const geometry::ScreenPoint& q) { return Point{x + Px(q.x), y + Px(q.y)}; };
    const Point t = at(shape.tip), h1 = at(shape.h1), h2 = at(shape.h2), h3 = at(shape.h3),
                h4 = at(shape.h4);
    // A shaft from the node to the tip, then the head outline tip–h1–h4–tip–h2–h3–tip.
    const Point chain[8] = {{x, y}, t, h1, h4, t, h2, h3, t};
    p.Polyline(chain, 8);
    const Point cross[4] = {h1, h3, h2, h4};
    p.Lines(cross, 2);
  }
}

// A held Ctrl shows zoom and a held Shift shows translate, overriding ToolMode; Ctrl wins when
// both are held, in the same order MouseMove uses.
std::uint8_t TUNVGeoCanvas::ShownToolMode() const {
  if (ShiftState & kCtrlHeld) return kZoomMode;
  if (ShiftState & kShiftHeld) return kTranslateMode;
  return ToolMode;
}

void TUNVGeoCanvas::PaintToolBar(graphs::Painter& p, int width) {
  const int bar = Px(kToolBarHeight), button = Px(30);
  p.FillRect({0, 0, width, bar}, kToolBarColour);
  p.FillRect({0, bar - 1, width, bar}, 0x909090);
  const std::uint8_t mode = ShownToolMode();
  DrawToolButton(p, 0, graphs::PictureId::kUnvRotate, mode == kRotateMode);
  DrawToolButton(p, button, graphs::PictureId::kUnvTranslate, mode == kTranslateMode);
  DrawToolButton(p, 2 * button, graphs::PictureId::kUnvZoom, mode == kZoomMode);
  if (ShowEditorButton) DrawToolButton(p, 3 * button, graphs::PictureId::kUnvEditor, false);
  // Right-aligned buttons; their positions must stay in step with the ranges in HitToolBar.
  DrawToolButton(p, width - button, graphs::PictureId::kUnvPoints, OnlyNodes);
  DrawToolButton(p, width - 2 * button, graphs::PictureId::kUnvLines, ShowLabels);
  DrawToolButton(p, width - 3 * button, graphs::PictureId::kUnvArrows, ShowArrows);
  if (ShowSelectors) {
    // The SPEED box spans width − 180 to width − 120 (scaled), so its button starts where
    // HitToolBar's speedButton lies; SCALE is 90 px further left.
    DrawSelector(p, width - Px(180), "SPEED", common::FormatGeneralLocal(Speed, 3) + " Hz");
    DrawSelector(p, width - Px(270), "SCALE", common::FormatGeneralLocal(AnimScale, 3) + " x");
  }
}

void TUNVGeoCanvas::DrawToolButton(graphs::Painter& p, int left, graphs::PictureId picture,
                                   bool sunken) {
  const int bar = Px(kToolBarHeight), button = Px(30);
  const Rect r{left + 1, 1, left + button - 1, bar - 2};
  if (sunken) p.FillRect(r, 0xBEBEBE);
  p.Frame3D(r, sunken, 1);
  // A sunken button's picture moves one pixel down and right.
  const int shift = sunken ? 1 : 0;
  p.DrawPicture(picture, left + (button - p.PictureWidth(picture)) / 2 + shift,
                (bar - 1 - p.PictureHeight(picture)) / 2 + shift,
                graphs::PictureMode::kTransparent);
}

// A 60-pixel box with the caption on grey and the value below it, and a 25-pixel button cut
// by the diagonal (x − left) + y = 30 into "+" (upper left) and "-" (lower right), the line
// the hit test uses.
void TUNVGeoCanvas::DrawSelector(graphs::Painter& p, int left, const char* caption,
                                 const std::string& value) {
  const int top = Px(3), bottom = Px(kToolBarHeight) - Px(3);
  const int boxRight = left + Px(60), strip = top + Px(10);
  p.FillRect({left, top, boxRight, strip}, 0x808080);
  p.FillRect({left, strip, boxRight, bottom}, 0xFFFFFF);
  p.SetFont({"Arial", -Px(8), false});  // 6 points
  p.SetTextColor(0xFFFFFF);
  p.TextOut(left + (Px(60) - p.TextWidth(caption)) / 2, top + (Px(10) - p.TextHeight(caption)) / 2,
            caption);
  p.SetFont({"Arial", -Px(11), true});
  p.SetTextColor(0x000000);
  p.TextOut(left + (Px(60) - p.TextWidth(value)) / 2,
            strip + (bottom - strip - p.TextHeight(value)) / 2, value);
  p.Frame3D({left - 1, top - 1, boxRight + 1, bottom + 1}, true, 1);

  const int b = boxRight;  // left of the button
  p.FillRect({b, top, b + Px(25), bottom}, 0xEAEAEA);
  p.Frame3D({b, top, b + Px(25), bottom}, false, 1);
  p.SetPen(0x606060, 1);
  // The part of the diagonal inside the button (its last row is bottom − 1).
  p.Line(b + Px(30) - (bottom - 1), bottom - 1, b + Px(25) - 1, Px(30) - Px(25) + 1);
  const int plusX = b + Px(8), plusY = top + Px(7);
  // The half-thickness is at least 1, so the signs never vanish at small scales.
  const int arm = Px(3), half = std::max(1, Px(1));
  p.FillRect({plusX - arm, plusY - half, plusX + arm + 1, plusY + half}, 0x000000);
  p.FillRect({plusX - half, plusY - arm, plusX + half, plusY + arm + 1}, 0x000000);
  const int minusX = b + Px(18), minusY = bottom - Px(6);
  p.FillRect({minusX - arm, minusY - half, minusX + arm + 1, minusY + half}, 0x000000);
}

// ---------------------------------------------------------------------------------------------
// Hover

void TUNVGeoCanvas::BuildHoverGrid() {
  gridGeometry_ = nullptr;
  const auto& nodes = Geometry->Nodes;
  // Ceiling division over the view plus the margin on both sides.
  gridColumns_ = (width_ + 2 * kGridMargin + kHoverCell - 1) / kHoverCell;
  gridRows_ = (height_ + 2 * kGridMargin + kHoverCell - 1) / kHoverCell;
  const std::size_t cells = static_cast<std::size_t>(gridColumns_) * gridRows_;
  // Counting sort into cell ranges: counts go into slot c+1, and the prefix sum turns them into
  // start offsets; counts [2,0,1] become [0,2,2,3].
  gridStart_.assign(cells + 1, 0);
  // Returns −1 for nodes outside the grid; long long keeps the added margin from overflowing.
  auto cellOf = [&](const TNode& n) -> long long {
    const long long x = static_cast<long long>(n.ScreenX) + kGridMargin;
    const long long y = static_cast<long long>(n.ScreenY) + kGridMargin;
    if (x < 0 || y < 0 || x >= static_cast<long long>(gridColumns_) * kHoverCell ||
        y >= static_cast<long long>(gridRows_) * kHoverCell)
      return -1;
    return (y / kHoverCell) * gridColumns_ + x / kHoverCell;
  };
  for (std::size_t label = 1; label < nodes.size(); ++label)
    if (const TNode* n = nodes[label].get()) {
      const long long cell = cellOf(*n);
      if (cell >= 0) ++gridStart_[static_cast<std::size_t>(cell) + 1];
    }
  for (std::size_t c = 0; c < cells; ++c) gridStart_[c + 1] += gridStart_[c];
  gridEntries_.resize(static_cast<std::size_t>(gridStart_[cells]));
  // The next free slot of each cell, starting at that cell's start offset.
  gridFill_.assign(gridStart_.begin(), gridStart_.end() - 1);
  for (std::size_t label = 1; label < nodes.size(); ++label)
    if (const TNode* n = nodes[label].get()) {
      const long long cell = cellOf(*n);
      // Labels are visited in ascending order, so each cell's entries stay sorted by label.
      if (cell >= 0)
        gridEntries_[static_cast<std::size_t>(gridFill_[static_cast<std::size_t>(cell)]++)] = {
            static_cast<std::int32_t>(label), n->ScreenX, n->ScreenY, n};
    }
  // Set only after the grid is complete, marking it as built for this Geometry.
  gridGeometry_ = Geometry;
}

bool TUNVGeoCanvas::PointsOnMouseOver(int x, int y, std::string& text) const {
  if (!Geometry) return false;
  const long long gx0 = static_cast<long long>(x) - kHoverTolerance + kGridMargin;
  const long long gy0 = static_cast<long long>(y) - kHoverTolerance + kGridMargin;
  const long long gx1 = static_cast<long long>(x) + kHoverTolerance + kGridMargin;
  const long long gy1 = static_cast<long long>(y) + kHoverTolerance + kGridMargin;
  // The grid is used only if it was built for this Geometry and the whole tolerance square lies
  // inside it.
  const bool inGrid = gridGeometry_ == Geometry && gx0 >= 0 && gy0 >= 0 &&
                      gx1 < static_cast<long long>(gridColumns_) * kHoverCell &&
                      gy1 < static_cast<long long>(gridRows_) * kHoverCell;
  // Screen points written by anything but this canvas's paint: look at every node.
  if (!inGrid) return geometry::PointsOnMouseOver(*Geometry, x, y, text);
  const HoverEntry* best = nullptr;
  // Scans every cell the tolerance square overlaps.
  for (long long row = gy0 / kHoverCell; row <= gy1 / kHoverCell; ++row)
    for (long long column = gx0 / kHoverCell; column <= gx1 / kHoverCell; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * gridColumns_ + column);
      for (std::int32_t i = gridStart_[cell]; i < gridStart_[cell + 1]; ++i) {
        const HoverEntry& e = gridEntries_[static_cast<std::size_t>(i)];
        // A square tolerance: each axis is checked separately.
        if (std::abs(e.x - x) > kHoverTolerance || std::abs(e.y - y) > kHoverTolerance) continue;
        // Among nodes within tolerance, the lowest label is chosen.
        if (best && best->label < e.label) continue;
        // A node deleted since the paint is no longer in its slot.
        if (static_cast<std::size_t>(e.label) >= Geometry->Nodes.size() ||
            Geometry->Nodes[static_cast<std::size_t>(e.label)].get() != e.node)
          continue;
        best = &e;
      }
    }
  if (!best) return false;
  text = NodeDescription(*best->node);
  return true;
}

std::string TUNVGeoCanvas::HintText() const {
  if (HoverText.empty()) return {};
  // In delete mode the hint becomes the deletion prompt.
  return DeleteMode ? "Click To Delete Node " + HoverText : HoverText;
}

void TUNVGeoCanvas::UpdateHover(int x, int y) {
  std::string text;
  HoverText = PointsOnMouseOver(x, y, text) ? text : std::string();
}

// ---------------------------------------------------------------------------------------------
// View

void TUNVGeoCanvas::AutoFocus(int width, int height) {
  if (Geometry) {
    // The tool bar is drawn over the top strip: the nodes are fitted into the area below
    // it, or a short panel hides its topmost nodes under the buttons.
    const int bar = std::clamp(Px(kToolBarHeight), 0, std::max(0, height - 1));
    View.AutoFocus(*Geometry, width, height - bar);
    // Moves the fitted picture down below the bar.
    View.OffsetY = bar;
    View.ProjectNodes(*Geometry);
  } else {
    View.OffsetX = View.OffsetY = 0;
    View.ViewWidth = width;
    View.ViewHeight = height;
    View.Zoom = 0;
  }
  gridGeometry_ = nullptr;  // the screen points were rewritten without a paint
  Repaint();
}

void TUNVGeoCanvas::ResetView() {
  // Zero view sizes make the next Paint adopt the size it paints in.
  View.Alpha = 45;
  View.Beta = 0;
  View.Gamma = 45;
  View.OffsetX = View.OffsetY = 0;
  View.Zoom = 0;
  View.ViewWidth = View.ViewHeight = 0;
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

ToolBarHit TUNVGeoCanvas::HitToolBar(int x, int y) const {
  // Any point outside the bar's height hits nothing.
  if (y < 0 || y >= Px(kToolBarHeight)) return ToolBarHit::kNone;
  const int b = Px(30), w = width_;
  if (x < b) return ToolBarHit::kRotate;
  if (x < 2 * b) return ToolBarHit::kTranslate;
  if (x < 3 * b) return ToolBarHit::kZoom;
  // Without the editor button, this slot falls through to the right-hand checks.
  if (x < 4 * b && ShowEditorButton) return ToolBarHit::kEditor;
  if (x > w - b) return ToolBarHit::kOnlyNodes;
  if (x > w - 2 * b) return ToolBarHit::kLabels;
  if (x > w - 3 * b && x < w - 2 * b) return ToolBarHit::kArrows;
  if (!ShowSelectors) return ToolBarHit::kNone;
  // The diagonal test matches the line drawn in DrawSelector: the upper-left half is "+" and the
  // lower-right half is "-".
  const int speedButton = w - Px(120), scaleButton = w - Px(210);
  if (x > speedButton && x < w - Px(90))
    return (x - speedButton) + y < Px(30) ? ToolBarHit::kSpeedPlus : ToolBarHit::kSpeedMinus;
  if (x > scaleButton && x < w - Px(180))
    return (x - scaleButton) + y < Px(30) ? ToolBarHit::kScalePlus : ToolBarHit::kScaleMinus;
  return ToolBarHit::kNone;
}

void TUNVGeoCanvas::ToolBarClick(ToolBarHit hit) {
  // Lowering clamps at kLowestSpeedOrScale; raising has no cap.
  auto lower = [](float& value) { value = std::max(value - 0.1f, kLowestSpeedOrScale); };
  switch (hit) {
    case ToolBarHit::kNone:
      return;
    case ToolBarHit::kRotate:
    case ToolBarHit::kTranslate:
    case ToolBarHit::kZoom:
      ToolMode = hit == ToolBarHit::kRotate      ? kRotateMode
                 : hit == ToolBarHit::kTranslate ? kTranslateMode
                                                 : kZoomMode;
      // A mode change affects only the tool bar, while the toggles below change the drawing and
      // repaint everything.
      RepaintToolBar();
      return;
    case ToolBarHit::kEditor:
      if (OnEditor) OnEditor(*this);
      return;
    case ToolBarHit::kOnlyNodes:
      OnlyNodes = !OnlyNodes;
      Repaint();
      return;
    case ToolBarHit::kLabels:
      ShowLabels = !ShowLabels;
      Repaint();
      return;
    case ToolBarHit::kArrows:
      ShowArrows = !ShowArrows;
      Repaint();
      return;
    case ToolBarHit::kSpeedPlus:
      Speed += 0.1f;
      break;
    case ToolBarHit::kSpeedMinus:
      lower(Speed);
      break;
    case ToolBarHit::kScalePlus:
      AnimScale += 0.1f;
      break;
    case ToolBarHit::kScaleMinus:
      lower(AnimScale);
      break;
  }
  RepaintToolBar();
  // Only scale changes are reported to the owner.
  if ((hit == ToolBarHit::kScalePlus || hit == ToolBarHit::kScaleMinus) && OnAnimScaleChanged) {
    OnAnimScaleChanged();
  }
}

void TUNVGeoCanvas::MouseDown(CanvasButton button, std::uint8_t shift, int x, int y) {
  // The right button belongs to the owner's context menu.
  if (button != CanvasButton::kLeft) return;
  // Modifiers held at the click update the mode shown in the tool bar.
  if (shift != ShiftState) {
    ShiftState = shift;
    RepaintToolBar();
  }
  // Clicks in the tool bar never start a drag.
  if (y < Px(kToolBarHeight)) {
    ToolBarClick(HitToolBar(x, y));
    return;
  }
  // In delete mode, a click on a node deletes it; a click elsewhere arms a drag as usual.
  if (DeleteMode && Geometry) {
    std::string text;
    if (PointsOnMouseOver(x, y, text)) {
      HoverText = text;
      DeleteHoveredNode();
      return;
    }
  }
  // Armed with no mode chosen: the first move with the left button held picks the mode and records
  // the start values.
  drag_.armed = true;
  drag_.rotating = drag_.translating = drag_.zooming = false;
}

void TUNVGeoCanvas::MouseStartRotate(int x, int y) {
  drag_.startX = x;
  drag_.startY = y;
  drag_.alpha0 = View.Alpha;
  drag_.gamma0 = View.Gamma;
  drag_.rotating = true;
  drag_.translating = drag_.zooming = false;
}

void TUNVGeoCanvas::StartTranslateByMouse(int x, int y) {
  drag_.startX = x;
  drag_.startY = y;
  drag_.offset0X = View.OffsetX;
  drag_.offset0Y = View.OffsetY;
  drag_.translating = true;
  drag_.rotating = drag_.zooming = false;
}

void TUNVGeoCanvas::StartZoomByMouse(int x, int y) {
  drag_.startX = x;
  drag_.startY = y;
  drag_.zoom0 = View.Zoom;
  drag_.zooming = true;
  drag_.rotating = drag_.translating = false;
}

void TUNVGeoCanvas::MouseMove(std::uint8_t shift, bool leftHeld, int x, int y) {
  // After a key change, the next move starts a fresh drag from the current point instead of
  // jumping from the old baseline.
  if (drag_.resetAtNextMove) {
    drag_.rotating = drag_.translating = drag_.zooming = false;
    drag_.resetAtNextMove = false;
  }
  if (leftHeld && drag_.armed) {
    bool changed = false;
    // Ctrl beats Shift, which beats ToolMode; in delete mode no rotation happens.
    if ((shift & kCtrlHeld) || ToolMode == kZoomMode) {
      if (!drag_.zooming) StartZoomByMouse(x, y);
      const float before = View.Zoom;
      View.ZoomByMouse(drag_.zoom0, drag_.startY, y);
      changed = View.Zoom != before;
    } else if ((shift & kShiftHeld) || ToolMode == kTranslateMode) {
      if (!drag_.translating) StartTranslateByMouse(x, y);
      // Offset = start offset + mouse travel; starting at 10 and moving from x = 100 to x = 130
      // gives 40.
      const std::int32_t ox = drag_.offset0X + x - drag_.startX;
      const std::int32_t oy = drag_.offset0Y + y - drag_.startY;
      changed = ox != View.OffsetX || oy != View.OffsetY;
      View.OffsetX = ox;
      View.OffsetY = oy;
    } else if (!DeleteMode) {
      if (!drag_.rotating) MouseStartRotate(x, y);
      // Dragging right by 10 px lowers Gamma by 10; dragging down lowers Alpha.
      const std::int32_t gamma = drag_.gamma0 + drag_.startX - x;
      const std::int32_t alpha = drag_.alpha0 + drag_.startY - y;
      changed = gamma != View.Gamma || alpha != View.Alpha;
      View.Gamma = gamma;
      View.Alpha = alpha;
    }
    if (changed) Repaint();
    return;
  }
  // Hover is updated only when no drag is under way.
  if (HoverHints || DeleteMode) UpdateHover(x, y);
}

void TUNVGeoCanvas::MouseUp(CanvasButton button, std::uint8_t, int, int) {
  if (button != CanvasButton::kLeft) return;
  drag_.armed = false;
  drag_.rotating = drag_.translating = drag_.zooming = false;
}

void TUNVGeoCanvas::DoMouseWheel(int delta) {
  const float before = View.Zoom;
  View.ZoomByWheel(delta);
  // A zoom of 0 would mean "automatic"; a step that leaves the usable range is dropped.
  if (!(View.Zoom > 0) || !(View.Zoom <= kLargestZoom)) {
    View.Zoom = before;
    return;
  }
  if (View.Zoom != before) Repaint();
}

void TUNVGeoCanvas::KeyDown(CanvasKey, std::uint8_t shift) {
  // Repeats with unchanged modifiers do nothing.
  if (shift == ShiftState) return;
  ShiftState = shift;
  drag_.resetAtNextMove = true;
  RepaintToolBar();
}

void TUNVGeoCanvas::KeyUp(CanvasKey key, std::uint8_t shift, bool autoRepeat) {
  // Auto-repeat releases are ignored, so a held arrow key steps once per real release.
  if (autoRepeat) return;
  bool changed = shift != ShiftState;
  ShiftState = shift;
  auto lower = [](float& value) { value = std::max(value - 0.1f, kLowestSpeedOrScale); };
  switch (key) {
    case CanvasKey::kRight:
      Speed += 0.1f;
      changed = true;
      break;
    case CanvasKey::kLeft:
      lower(Speed);
      changed = true;
      break;
    case CanvasKey::kUp:
      AnimScale += 0.1f;
      changed = true;
      break;
    case CanvasKey::kDown:
      lower(AnimScale);
      changed = true;
      break;
    default:
      break;
  }
  // Any key release restarts the drag baseline at the next move.
  drag_.resetAtNextMove = true;
  if (changed) RepaintToolBar();
  if ((key == CanvasKey::kUp || key == CanvasKey::kDown) && OnAnimScaleChanged) {
    OnAnimScaleChanged();
  }
}

// ---------------------------------------------------------------------------------------------
// Delete mode

void TUNVGeoCanvas::DeleteHoveredNode() {
  using common::MessageAnswer;
  using common::MessageButtons;
  using common::MessageKind;
  // Any answer but Yes leaves delete mode without deleting.
  if (messages_.Show(MessageKind::kWarning, "Delete Node " + HoverText + "?",
                     MessageButtons::kYesNo) != MessageAnswer::kYes) {
    DeleteMode = false;
    return;
  }
  const std::string label = geometry::HoverLabel(HoverText);
  // OnBeforeEdit runs before the change and OnGeometryEdited after it; both run even when Maker is
  // null and nothing is deleted.
  if (OnBeforeEdit) OnBeforeEdit();
  if (Maker) Maker->DeleteNodes(label);
  // The node is gone, so its hover text is cleared.
  HoverText.clear();
  if (OnGeometryEdited) OnGeometryEdited();
  Repaint();
  // The second question decides whether delete mode stays on.
  if (messages_.Show(MessageKind::kInformation, "Select another?", MessageButtons::kYesNo) !=
      MessageAnswer::kYes)
    DeleteMode = false;
}

}  // namespace appgeo

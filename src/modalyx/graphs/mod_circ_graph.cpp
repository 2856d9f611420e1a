/*
 * Draws a fitted modal circle for the selected FRF result on a black panel. MakeCircleMap turns
 * the circle's centre, radius and the panel size into a mapping from complex values to pixels. The
 * fit is then drawn in this order: axes through the origin, the circle, the fit points joined by
 * lines, neighbour points, and the resonance point last so it lies on top.
 */
#include "modalyx/graphs/mod_circ_graph.hpp"

#include <array>
#include <cmath>

#include "common/error_report.hpp"
#include "modalyx/graphs/graph_math.hpp"
#include "modalyx/graphs/panels.hpp"

namespace graphs {

namespace {
constexpr Color kFitGreen = Rgb(2, 147, 5);

void Dot(Painter& canvas, Point p, Color color) {
  canvas.SetPen(color);
  canvas.Ellipse({p.x - 4, p.y - 4, p.x + 4, p.y + 4}, color, false);
}
}  // namespace

void TModCircGraph::DrawFit(Painter& canvas, const modal::TModalCircle& circle, int w, int h) {
  const double xc = circle.Fitter.CentreX, yc = circle.Fitter.CentreY;
  const double r = circle.Fitter.Radius;
  // No mapping can be made for this circle and size, so nothing but the black fill is shown.
  const auto map = MakeCircleMap(xc, yc, r, w, h);
  if (!map) return;
  const Point origin = map->Map(0, 0);
  canvas.SetPen(kGray);
  canvas.Line(0, origin.y, w, origin.y);
  canvas.Line(origin.x, 0, origin.x, h);
  // With 361 points, angle 360° repeats angle 0°, so the polyline closes the ring.
  std::array<Point, 361> ring;
  for (int k = 0; k <= 360; ++k) {
    const double a = k * M_PI / 180;
    ring[k] = map->Map(xc + r * std::cos(a), yc + r * std::sin(a));
  }
  canvas.SetPen(kBlue);
  canvas.Polyline(ring.data(), static_cast<int>(ring.size()));
  canvas.SetPen(kWhite);
  for (std::size_t i = 1; i < circle.FitPoints.size(); ++i) {
    const Point a = map->Map(circle.FitPoints[i - 1].real(), circle.FitPoints[i - 1].imag());
    const Point b = map->Map(circle.FitPoints[i].real(), circle.FitPoints[i].imag());
    canvas.Line(a.x, a.y, b.x, b.y);
  }
  for (const modal::Complex& p : circle.FitPoints) Dot(canvas, map->Map(p.real(), p.imag()), kLime);
  for (const modal::Complex& p : circle.Neighbours)
    Dot(canvas, map->Map(p.real(), p.imag()), kFitGreen);
  Dot(canvas, map->Map(circle.ResPointX, circle.ResPointY), kRed);
}

void TModCircGraph::Paint(Painter& canvas, const Rect& client) {
  try {
    canvas.FillRect(client, kBlack);
    // The black fill comes first, so any early return still leaves a cleared panel. An Index
    // outside 0 … Count − 1 draws nothing.
    if (Project == nullptr || Project->Count() == 0 || Index < 0 || Index >= Project->Count())
      return;
    const modal::TModalCircle& circle = *Project->GetFRFResult(Index).Circle;
    // The circle is drawn only when it has been calculated, has a valid fit and has plotting
    // enabled.
    if (!circle.Calculated || !circle.FitValid || !circle.PlotEnabled) return;
    DrawFit(canvas, circle, client.Width(), client.Height());
  } catch (const std::exception& e) {
    // Errors are reported with the method name and do not leave Paint.
    common::HandleException(e, "TModCircGraph.Paint");
  }
}

}  // namespace graphs

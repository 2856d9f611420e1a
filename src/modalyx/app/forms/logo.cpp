/*
 * Draws a wire-frame picture of a plate bent in its first mode. A 7-by-5 grid is projected
 * obliquely, drawn once flat and dashed and once bent and solid, then marked with a dot at every
 * grid point. Project maps grid indices and a bend amplitude to a point in the area. The painter's
 * state is saved and restored around all drawing.
 */
#include "modalyx/app/forms/logo.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <numbers>

namespace appforms {

namespace {

constexpr int kColumns = 7;
constexpr int kRows = 5;

// Oblique view of grid point (i, j) of a plate bent as sin(πx)·sin(πy/2)-like first mode.
QPointF Project(const QRectF& area, int i, int j, double amplitude) {
  const double x = static_cast<double>(i) / (kColumns - 1);
  const double y = static_cast<double>(j) / (kRows - 1);
  // The deflection is zero on all four edges and reaches 1 at the centre point i=3, j=2, where
  // x=0.5 and y=0.5.
  const double w = std::sin(std::numbers::pi * x) * std::cos(std::numbers::pi * (y - 0.5));
  const double px = area.left() + area.width() * (0.08 + 0.62 * x + 0.26 * y);
  // Each step back in j shifts a point right by 0.26 and up by 0.42 of the area over the full
  // depth. The bend then lifts it by amplitude times w, so 0.22 raises the centre by 22% of the
  // area height.
  const double py = area.top() + area.height() * (0.72 - 0.42 * y - amplitude * w);
  return {px, py};
}

}  // namespace

void PaintModeShapePicture(QPainter& painter, const QRectF& bounds, const QColor& ink) {
  // Keep a 2:1 shape, centred in the given area.
  QRectF area = bounds;
  // For example, 300x100 bounds become 200x100, while 200x150 become 200x100.
  if (area.width() > 2 * area.height()) {
    area.setWidth(2 * area.height());
  } else {
    area.setHeight(area.width() / 2);
  }
  area.moveCenter(bounds.center());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The stroke scales with the picture height but is never thinner than one pixel.
  const double line = std::max(1.0, area.height() / 120.0);
  QColor faint = ink;
  faint.setAlphaF(0.35);
  // The plate at rest, then bent.
  for (const auto& [amplitude, colour, width] :
       {std::tuple{0.0, faint, line}, std::tuple{0.22, ink, 1.6 * line}}) {
    painter.setPen(QPen(colour, width, amplitude == 0.0 ? Qt::DashLine : Qt::SolidLine));
    for (int j = 0; j < kRows; ++j) {
      QPainterPath row(Project(area, 0, j, amplitude));
      for (int i = 1; i < kColumns; ++i) row.lineTo(Project(area, i, j, amplitude));
      painter.drawPath(row);
    }
    for (int i = 0; i < kColumns; ++i) {
      QPainterPath column(Project(area, i, 0, amplitude));
      for (int j = 1; j < kRows; ++j) column.lineTo(Project(area, i, j, amplitude));
      painter.drawPath(column);
    }
  }
  // Test points on the bent plate.
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  for (int j = 0; j < kRows; ++j) {
    for (int i = 0; i < kColumns; ++i) {
      painter.drawEllipse(Project(area, i, j, 0.22), 2 * line, 2 * line);
    }
  }
  painter.restore();
}

}  // namespace appforms

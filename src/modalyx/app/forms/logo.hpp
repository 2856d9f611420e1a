// The program's picture: a plate drawn as a grid of test points, bent in its first bending mode.
// Shown on the empty page and in the about window.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace appforms {

// Paints the picture into `area` (keeping its proportions) in `ink` on a transparent ground.
void PaintModeShapePicture(QPainter& painter, const QRectF& area, const QColor& ink);

}  // namespace appforms

/*
 * Wraps the QPainter for the graphs code, sets the print font for the resolution and hands the
 * lines to PrintSummary with a 200-unit margin.
 */
#include "modalyx/app/analysis/qt_print.hpp"

#include "modalyx/app/analysis/summary_layout.hpp"
#include "modalyx/graphs/qt_painter.hpp"

namespace appanalysis {

int PrintSummaryOn(QPainter& painter, QSize pageSize, int dotsPerInch,
                   const std::vector<std::string>& lines, const std::function<void()>& newPage) {
  graphs::QtPainter canvas(painter);
  canvas.SetFont(PrintFont(dotsPerInch));
  return PrintSummary(canvas, lines, {pageSize.width(), pageSize.height(), 200}, newPage);
}

}  // namespace appanalysis

// Printing the settings summary on a Qt paint device: what the window program's printer
// service calls with the painter of its QPrinter.
#pragma once

#include <QPainter>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

namespace appanalysis {

// Prints `lines` with PrintSummary on the page painted by `painter` (a QPrinter's, a PDF
// writer's or an image's): pageSize in device units, Arial 10 pt at dotsPerInch, the frame
// and the first line 200 units from the page edges. newPage starts the next page (for a
// QPrinter: printer.newPage()). Returns the number of pages.
int PrintSummaryOn(QPainter& painter, QSize pageSize, int dotsPerInch,
                   const std::vector<std::string>& lines, const std::function<void()>& newPage);

}  // namespace appanalysis

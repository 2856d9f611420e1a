// How the settings summary is laid out: on the white preview page of the analysis page and on
// printer pages. Both draw through graphs::Painter, so the same rules serve the screen, a
// printer and the tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "modalyx/graphs/painter.hpp"

namespace appanalysis {

using TextWidthFn = std::function<int(std::string_view)>;

// Splits a line wider than `width` at the proportional character position
// (characters · width / text width, at least one character) and continues the rest on the
// next line, again split when still too wide. With `fitted` the position moves back until the
// part fits (proportional fonts). Characters are UTF-8 code points; an empty or fitting line
// comes back unchanged.
std::vector<std::string> SplitToWidth(const std::string& line, int width,
                                      const TextWidthFn& textWidth, bool fitted = false);

// The preview page: `rows` are the lines after splitting, row i drawn at
// (margin, margin + i · lineHeight); the page is pageWidth wide and tall enough for all rows.
struct PreviewLayout {
  std::vector<std::string> rows;
  int pageWidth = 300;
  int margin = 20;
  int lineHeight = 0;
  int PageHeight() const { return 2 * margin + static_cast<int>(rows.size()) * lineHeight; }
};

PreviewLayout LayoutPreview(const std::vector<std::string>& lines, int pageWidth, int margin,
                            int lineHeight, const TextWidthFn& textWidth);

// White page with black text at the painter's current font.
void DrawPreviewPage(graphs::Painter& canvas, const PreviewLayout& layout);

// A printer page in printer units.
struct PrintPage {
  int width = 0;
  int height = 0;
  int margin = 200;
};

// Prints the lines with the painter's current font: line k of a page at (margin,
// margin + k · text height), every page framed at `margin` from its edges. A line wider than
// the frame continues on the next line (split so that it fits); when the next line would end
// below the bottom of the frame, newPage is called and printing goes on from the top of the
// new page (a page takes at least one line). Returns the number of pages printed on.
int PrintSummary(graphs::Painter& canvas, const std::vector<std::string>& lines,
                 const PrintPage& page, const std::function<void()>& newPage);

// Arial 10 pt at a printer resolution, as a font for PrintSummary.
graphs::FontSpec PrintFont(int dotsPerInch);

}  // namespace appanalysis

/*
 * Breaks summary lines into rows that fit a width and draws them on a preview page or across
 * printer pages through graphs::Painter. SplitToWidth is the shared rule. LayoutPreview splits
 * once up front and DrawPreviewPage only draws the stored rows, while PrintSummary splits as it
 * prints and starts new pages through the caller's callback. Widths come from a caller's callback
 * or from the painter, so no font is assumed.
 */
#include "modalyx/app/analysis/summary_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace appanalysis {

namespace {

constexpr graphs::Color kPaper = 0xFFFFFF;
constexpr graphs::Color kInk = 0x000000;

// Byte offsets of the code points of a UTF-8 text, with the text's size at the end.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a code point; every other byte starts one. For example,
    // "aé" (bytes 61 C3 A9) gives 0, 1 and then the size 3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(text.size());
  return starts;
}

}  // namespace

std::vector<std::string> SplitToWidth(const std::string& line, int width,
                                      const TextWidthFn& textWidth, bool fitted) {
  std::vector<std::string> rows;
  std::string_view rest = line;
  for (;;) {
    const int w = textWidth(rest);
    const std::vector<std::size_t> starts = CharacterStarts(rest);
    const auto characters = static_cast<long long>(starts.size() - 1);
    // A rest that fits, is empty, or is a single character ends the loop, so an over-wide lone
    // character stays on its own row.
    if (w <= width || characters <= 1) break;
    // The guess is proportional: 50 characters, a width of 200 and a measured 400 give 25. The
    // clamp keeps at least one character on each side, so the loop always advances.
    long long at = std::clamp<long long>(characters * std::max(width, 0) / w, 1, characters - 1);
    // Fitted mode backs off one character at a time until the part fits or one character is left.
    while (fitted && at > 1 &&
           textWidth(rest.substr(0, starts[static_cast<std::size_t>(at)])) > width) {
      --at;
    }
    rows.emplace_back(rest.substr(0, starts[static_cast<std::size_t>(at)]));
    rest.remove_prefix(starts[static_cast<std::size_t>(at)]);
  }
  rows.emplace_back(rest);
  return rows;
}

PreviewLayout LayoutPreview(const std::vector<std::string>& lines, int pageWidth, int margin,
                            int lineHeight, const TextWidthFn& textWidth) {
  PreviewLayout layout;
  layout.pageWidth = pageWidth;
  layout.margin = margin;
  layout.lineHeight = lineHeight;
  const int textWidthLimit = pageWidth - 2 * margin;
  for (const std::string& line : lines) {
    for (std::string& row : SplitToWidth(line, textWidthLimit, textWidth))
      layout.rows.push_back(std::move(row));
  }
  return layout;
}

void DrawPreviewPage(graphs::Painter& canvas, const PreviewLayout& layout) {
  canvas.FillRect({0, 0, layout.pageWidth, layout.PageHeight()}, kPaper);
  canvas.SetTextColor(kInk);
  int y = layout.margin;
  for (const std::string& row : layout.rows) {
    // Empty rows still advance y, keeping blank lines.
    if (!row.empty()) canvas.TextOut(layout.margin, y, row);
    y += layout.lineHeight;
  }
}

int PrintSummary(graphs::Painter& canvas, const std::vector<std::string>& lines,
                 const PrintPage& page, const std::function<void()>& newPage) {
  const int m = page.margin;
  const int bottom = page.height - m;
  // The line height is at least 1, so the page arithmetic never collapses.
  const int lineHeight = std::max(1, canvas.TextHeight("Ag"));
  const TextWidthFn width = [&canvas](std::string_view text) { return canvas.TextWidth(text); };
  auto frame = [&] {
    canvas.SetPen(kInk, 1, graphs::PenStyle::kSolid);
    canvas.FrameRect({m, m, page.width - m, page.height - m});
    canvas.SetTextColor(kInk);
  };
  frame();
  int pages = 1;
  int k = 0;  // line on the current page
  for (const std::string& line : lines) {
    for (const std::string& row : SplitToWidth(line, page.width - 2 * m, width, true)) {
      // The k > 0 test puts at least one row on every page. For example, with margin 200, height
      // 3000 and lines of 100, the bottom is 2800, so k = 26 would end at 2900 and starts a new
      // page, giving 26 rows per page.
      if (k > 0 && m + (k + 1) * lineHeight > bottom) {
        if (newPage) newPage();
        // The frame and the text colour are set again on each new page.
        frame();
        ++pages;
        k = 0;
      }
      if (!row.empty()) canvas.TextOut(m, m + k * lineHeight, row);
      ++k;
    }
  }
  return pages;
}

graphs::FontSpec PrintFont(int dotsPerInch) {
  // Ten points in device pixels is 10 · dpi / 72, so 600 dpi gives 83. The result is passed
  // negated and is at least 1.
  return {"Arial", -std::max(1, static_cast<int>(std::lround(10.0 * dotsPerInch / 72.0))), false};
}

}  // namespace appanalysis

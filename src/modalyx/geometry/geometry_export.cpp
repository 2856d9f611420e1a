/*
 * Formats the geometry as universal-file text. WriteNodes emits one fixed-column record per stored
 * node, indexed by label. WriteTracelines emits one dataset 82 per trace line, naming each entry
 * by its node label. Each dataset opens and closes with a "-1" line, and AppendLine ends every
 * line with kLineEnd.
 */
#include "modalyx/geometry/geometry_export.hpp"

#include "common/number_format.hpp"
#include "modalyx/geometry/unv_text.hpp"

namespace geometry {

namespace {

constexpr int kLabelsPerLine = 8;

void AppendLine(std::string& out, std::string_view line) {
  out += line;
  out += kLineEnd;
}

// Each coordinate is formatted by common::FormatExponent and right-aligned in 13 columns.
std::string Coordinate(double value) { return RightAlign(common::FormatExponent(value, 6, 2), 13); }

// The label a trace-line entry is written with; unknown entries become pen lifts.
std::string EntryLabel(const NodeRef& node) { return node ? Trim(node->Label) : std::string("0"); }

}  // namespace

std::string WriteNodes(const TUNVImport& geometry) {
  std::string out;
  AppendLine(out, "    -1");
  AppendLine(out, "    15");
  // The table index is the node label; empty slots are skipped.
  for (std::size_t label = 1; label < geometry.Nodes.size(); ++label) {
    const TNode* node = geometry.Nodes[label].get();
    if (!node) continue;
    AppendLine(out, RightAlign(static_cast<std::int64_t>(label), 10) +
                        "         0         0        11" + Coordinate(node->X) +
                        Coordinate(node->Y) + Coordinate(node->Z));
  }
  AppendLine(out, "    -1");
  return out;
}

std::string WriteTracelines(const TUNVImport& geometry) {
  std::string out;
  for (const TTraceLine& line : geometry.TraceLines) {
    AppendLine(out, "    -1");
    AppendLine(out, "    82");
    const auto count = static_cast<std::int64_t>(line.Nodes.size());
    // The trace line number, the entry count and a constant 1, each in 10 columns.
    AppendLine(out, RightAlign(line.Number, 10) + RightAlign(count, 10) + "         1");
    AppendLine(out, line.Name);
    std::string labels;
    for (std::size_t i = 0; i < line.Nodes.size(); ++i) {
      labels += RightAlign(EntryLabel(line.Nodes[i]), 10);
      // Eight labels per line, with the last partial line flushed, so 20 entries give lines of 8,
      // 8 and 4. An empty trace line writes no label lines.
      if ((i + 1) % kLabelsPerLine == 0 || i + 1 == line.Nodes.size()) {
        AppendLine(out, labels);
        labels.clear();
      }
    }
    AppendLine(out, "    -1");
  }
  return out;
}

}  // namespace geometry

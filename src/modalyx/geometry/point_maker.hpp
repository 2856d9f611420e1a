// Editing operations on the test geometry: nodes from text, trace lines from label lists,
// deleting, circle and grid generators, coordinate changes and the geometry export. Every
// warning goes through the message service the caller supplies.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_service.hpp"
#include "modalyx/geometry/unv_import.hpp"

namespace geometry {

struct TGridAxis {
  std::int32_t Count = 2;
  long double Delta = 1;
  long double Offset = 0;
  long double Angle = 0;  // degrees
};
using TGridAxes = std::array<TGridAxis, 3>;  // X, Y, Z

// What "Cancel" of the editor brings back: the node table (references and labels), the
// trace lines and the bounds. Coordinates changed on old nodes stay changed.
struct TTempGeometry {
  std::int32_t MaxLabel = 0;
  std::vector<NodeRef> Nodes;
  std::vector<std::string> Labels;
  std::vector<TTraceLine> TraceLines;
  std::array<float, 6> Bounds{};
};

class TUNVPointMaker {
 public:
  TUNVPointMaker(TUNVImport* geometry, common::MessageService& messages)
      : Geometry(geometry), messages_(messages) {}

  // Adds a node from "label;X;Y;Z".
  bool CreateNodes(std::string_view text);
  // Adds a trace line from labels each followed by ","; text after the last "," is ignored.
  bool CreateTraceLine(std::string_view name, std::string_view list);
  void DeleteAllNodes();
  bool DeleteNodes(std::string_view label);
  // Removes the trace line at index; the name is not used. Always false.
  bool DeleteTraceLine(std::string_view name, std::int32_t index);
  bool EditCircle(std::int32_t count, std::string_view plane, double offset, double radius);
  bool EditGrid(const TGridAxes& axes);
  bool EditNodes(std::string_view label, std::string_view x, std::string_view y,
                 std::string_view z);
  // Writes the nodes (dataset 15) and trace lines (datasets 82); false after a warning.
  bool GeoExport(const std::string& file);

  // Recomputes the bounds over every node of the table, node 0 included.
  void GetMaxMin();

  // Commands of the geometry pop-up menu, after the input was asked.
  // "Enter Node Number(s)": completes the list with "," and adds the trace line when a
  // name was given.
  bool AddTraceLineCommand(std::string_view list, std::string_view name);
  // "Delete..." of trace lines: removes the first trace line bearing the name.
  bool DeleteTraceLineByName(std::string_view name);

  TTempGeometry SetTempGeometry() const;
  void RestoreTempGeometry(const TTempGeometry& snapshot);

  TUNVImport* Geometry;
  bool GridTraceLines = false;
  std::string GridTraceLineName;
  std::function<void()> OnCloseEditor;

 private:
  void Warn(const std::string& text);
  NodeRef NewNode(std::int64_t label, double x, double y, double z) const;
  void BuildGridTraceLine(const TGridAxes& axes, std::int32_t first);

  common::MessageService& messages_;
};

}  // namespace geometry

// Behaviour of the "Point Maker" editor window without the window: the node table, the
// trace-line lists and the grid and circle generators, each as the texts the window shows
// and the edits it forwards to TUNVPointMaker. The form moves texts between its widgets and
// this class and repaints or auto-focuses its canvas when told to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/message_service.hpp"
#include "modalyx/geometry/point_maker.hpp"

namespace geometry {

class TPointMakerEditor {
 public:
  using Row = std::array<std::string, 4>;

  TPointMakerEditor(TUNVPointMaker& maker, common::MessageService& messages,
                    std::uint8_t& scaleGeometry);

  // Opening: takes the snapshot for "Cancel" and fills the node table.
  void Show();
  // "Save" and "Cancel" (which restores the snapshot) both raise the maker's OnCloseEditor.
  void Save();
  void Cancel();
  // The "Auto scale" check box, stored in the project's ScaleGeometry.
  void SetAutoScale(bool checked);
  bool AutoScale() const { return scaleGeometry_ != 0; }

  // "Nodes" page. Row 0 holds the headers, the last row is the entry row.
  void FillNodeTable();
  void EditPoints(std::size_t row, std::size_t column, const std::string& text);
  void SelectNodeCell(std::size_t row, std::size_t column);
  void DeleteNodeClick();
  void DeleteAllNodesClick();
  std::vector<Row> NodeRows;
  bool DeleteNodeVisible = false;
  std::size_t SelectedRow = 1;
  std::size_t SelectedColumn = 0;

  // "TraceLines" page. TraceNames and TraceEntries hold a header row and an empty last row.
  void PageChange();
  void EditTraceName(std::size_t row, const std::string& text);
  void SelectTraceLine(std::size_t row);
  void TraceNodeEdit(std::size_t row, const std::string& text);
  void DeleteTraceLineClick();
  void DeleteAllTraceLinesClick();
  std::vector<std::string> TraceNames;
  std::vector<std::string> TraceEntries;
  bool NamesVisible = false;
  bool EntriesVisible = false;
  bool DeleteTraceVisible = false;
  std::string Notice;
  std::size_t SelectedTrace = 0;  // index of the trace line shown

  // "Objects" page: the grid table (rows count, delta, offset, angle; columns X, Y, Z) and
  // the circle table (radius, count, offset) with its plane.
  void EditGridCell(std::size_t row, std::size_t column, const std::string& text);
  void SetGridTraceLines(bool checked);
  void CreateGridClick();
  void EditCircleCell(std::size_t column, const std::string& text);
  void SetPlane(const std::string& plane);
  void CreateCircleClick();
  std::array<std::array<std::string, 3>, 4> GridCells;
  TGridAxes GridAxes;
  bool GridCreateEnabled = true;
  bool GridTraceLinesChecked = false;
  bool GridNameVisible = false;
  std::string GridNameField = "Traceline 1";
  std::array<std::string, 3> CircleCells{"2", "10", "0"};
  std::string Plane = "XY";
  bool CircleCreateEnabled = true;

  std::function<void()> OnRepaint;
  std::function<void()> OnAutoFocus;

 private:
  void Warn(const std::string& text);
  void Repaint();
  void AutoFocusIfScaled();
  void AddEntryRow();
  void CheckGrid();
  void CheckCircle();
  void FillTraceNames();
  void RemoveEmptyTraceLines();

  TUNVPointMaker& maker_;
  common::MessageService& messages_;
  std::uint8_t& scaleGeometry_;
  TTempGeometry snapshot_;
  bool ready_ = false;
  std::array<bool, 3> entered_{};
  std::string pending_;
  struct CircleValues {
    double radius = 2;
    std::int32_t count = 10;
    double offset = 0;
  } circle_;
};

}  // namespace geometry

// Behaviour of the "Point Maker" editor window without the window: the node table, the
// trace-line lists and the grid and circle generators, each as the texts the window shows
// and the edits it forwards to TUNVPointMaker. The form moves texts between its widgets and
// this class and repaints or auto-focuses its canvas when told to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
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
  // The "Auto scale" button: one auto-focus of the canvas.
  void AutoScaleClick();

  // "Nodes" page. Row 0 holds the headers, the rows below one node each in label order, the
  // last row is the entry row. A node row's texts are made when the row is first read, so
  // filling the table costs one label per node; the texts are those of the node at that
  // moment and stay as typed afterwards.
  void FillNodeTable();
  std::size_t NodeRowCount() const { return rowLabels_.size() + 1; }
  const Row& NodeRow(std::size_t row) const;
  bool IsNodeRow(std::size_t row) const { return row > 0 && row + 1 < NodeRowCount(); }
  void EditPoints(std::size_t row, std::size_t column, const std::string& text);
  void SelectNodeCell(std::size_t row, std::size_t column);
  void DeleteNodeClick();
  void DeleteAllNodesClick();
  bool DeleteNodeVisible = false;
  std::size_t SelectedRow = 1;
  std::size_t SelectedColumn = 0;
  // Counts the fillings of the node table: rows shown before a filling are gone after it.
  std::uint64_t NodeTableFills = 0;

  // "TraceLines" page. TraceNames and TraceEntries hold a header row and an empty last row.
  void PageChange();
  void EditTraceName(std::size_t row, const std::string& text);
  void SelectTraceLine(std::size_t row);
  void TraceNodeEdit(std::size_t row, const std::string& text);
  void DeleteTraceLineClick();
  void DeleteAllTraceLinesClick();
  bool HasTraceLines() const { return !maker_.Geometry->TraceLines.empty(); }
  std::vector<std::string> TraceNames;
  std::vector<std::string> TraceEntries;
  bool NamesVisible = false;
  bool EntriesVisible = false;
  bool DeleteTraceVisible = false;
  std::string Notice;
  std::size_t SelectedTrace = 0;  // index of the trace line shown
  // Count the fillings of the two lists (rows before a filling are gone after it).
  std::uint64_t TraceNamesFills = 0;
  std::uint64_t TraceEntriesFills = 0;

  // "Objects" page: the grid table (rows count, delta, offset, angle; columns X, Y, Z) and
  // the circle table (radius, count, offset) with its plane.
  void EditGridCell(std::size_t row, std::size_t column, const std::string& text);
  void SetGridTraceLines(bool checked);
  // The name field beside "Create With TraceLines"; while the box is checked the text is the
  // name of the next grid's trace line.
  void SetGridNameField(const std::string& text);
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
  Row& MutableRow(std::size_t row);
  void AddEntryRow();
  void CheckGrid();
  void CheckCircle();
  void FillTraceNames();
  void RemoveEmptyTraceLines();

  TUNVPointMaker& maker_;
  common::MessageService& messages_;
  std::uint8_t& scaleGeometry_;
  TTempGeometry snapshot_;
  // "Delete all nodes" also drops the coordinate systems and arrows; "Cancel" brings them back.
  std::vector<std::shared_ptr<TCoordinateSystem>> snapshotCoordSystems_;
  std::vector<TArrow> snapshotArrows_;
  bool ready_ = false;
  std::array<bool, 3> entered_{};
  std::string pending_;
  Row header_;
  // The label of every row below the header (-1 for the entry row) and the texts of the rows
  // read or typed so far.
  std::vector<std::int64_t> rowLabels_;
  mutable std::unordered_map<std::size_t, Row> rowTexts_;
  struct CircleValues {
    double radius = 2;
    std::int32_t count = 10;
    double offset = 0;
  } circle_;
};

}  // namespace geometry

/*
 * Holds the Point Maker editor's state and turns the window's edits into calls on TUNVPointMaker,
 * or into direct changes to the geometry's trace lines. Show snapshots the node table, trace
 * lines, bounds, coordinate systems and arrows; Cancel puts them back. The node table maps each
 * row to a node label and builds a row's texts only when the row is first read. FillNodeTable
 * clears ready_ while it runs, and EditPoints ignores every edit until ready_ is set again. After
 * a change the canvas is repainted and, with auto scale on, auto-focused. Exceptions reach the
 * user only as warnings through the message service.
 */
#include "modalyx/geometry/point_maker_editor.hpp"

#include <algorithm>
#include <optional>

#include "common/number_format.hpp"
#include "modalyx/geometry/unv_text.hpp"

namespace geometry {

namespace {

// Trims the text before converting it. A ConversionError becomes nullopt, so callers can test
// has_value instead of catching.
std::optional<double> Number(const std::string& text) {
  try {
    return common::StrToFloatP(TrimView(text));
  } catch (const common::ConversionError&) {
    return std::nullopt;
  }
}

// Unlike Number, the text is not trimmed first.
std::optional<std::int64_t> Integer(const std::string& text) {
  try {
    return common::StrToInt64(text);
  } catch (const common::ConversionError&) {
    return std::nullopt;
  }
}

// Gives the text of one coordinate as the node table shows it.
std::string Shown(double value) { return common::FormatGeneralLocal(value, 5); }

}  // namespace

// Adding the entry row here makes NodeRowCount 2 even before the first filling.
TPointMakerEditor::TPointMakerEditor(TUNVPointMaker& maker, common::MessageService& messages,
                                     std::uint8_t& scaleGeometry)
    : maker_(maker),
      messages_(messages),
      scaleGeometry_(scaleGeometry),
      header_{"     Node    ", "       X     ", "       Y     ", "       Z     "} {
  // Rows are count, delta, offset and angle, with columns X, Y and Z. These texts match the
  // TGridAxis defaults (2, 1, 0, 0).
  GridCells = {{{"2", "2", "2"}, {"1", "1", "1"}, {"0", "0", "0"}, {"0", "0", "0"}}};
  AddEntryRow();
}

void TPointMakerEditor::Warn(const std::string& text) {
  messages_.Show(common::MessageKind::kWarning, text, common::MessageButtons::kOk);
}

void TPointMakerEditor::Repaint() {
  if (OnRepaint) OnRepaint();
}

void TPointMakerEditor::AutoFocusIfScaled() {
  if (AutoScale() && OnAutoFocus) OnAutoFocus();
}

void TPointMakerEditor::Show() {
  // TTempGeometry has no coordinate systems or arrows, so those two are copied beside the
  // snapshot.
  snapshot_ = maker_.SetTempGeometry();
  snapshotCoordSystems_ = maker_.Geometry->CoordSystems;
  snapshotArrows_ = maker_.Geometry->Arrows;
  GridTraceLinesChecked = false;
  GridNameVisible = false;
  DeleteNodeVisible = false;
  SelectedRow = 1;
  SelectedColumn = 0;
  Notice.clear();
  // Here the auto-focus runs whether or not auto scale is on.
  if (OnAutoFocus) OnAutoFocus();
  FillNodeTable();
}

void TPointMakerEditor::Save() {
  if (maker_.OnCloseEditor) maker_.OnCloseEditor();
}

void TPointMakerEditor::Cancel() {
  // Restoring happens before OnCloseEditor is raised, so its handler sees the restored geometry.
  maker_.RestoreTempGeometry(snapshot_);
  maker_.Geometry->CoordSystems = snapshotCoordSystems_;
  maker_.Geometry->Arrows = snapshotArrows_;
  if (maker_.OnCloseEditor) maker_.OnCloseEditor();
}

void TPointMakerEditor::SetAutoScale(bool checked) {
  // scaleGeometry_ is a reference to the caller's flag, so the choice outlives the editor.
  scaleGeometry_ = checked ? 1 : 0;
  AutoFocusIfScaled();
}

void TPointMakerEditor::AutoScaleClick() {
  if (OnAutoFocus) OnAutoFocus();
}

// ---- Nodes page ----

void TPointMakerEditor::AddEntryRow() { rowLabels_.push_back(-1); }

// Row 0 is the header, and row r shows rowLabels_[r-1]. Rows past the end get one shared empty
// row. Cached texts win over the node's current values. The entry row (label -1) gives four empty
// texts. A label with no node gives only its label text.
const TPointMakerEditor::Row& TPointMakerEditor::NodeRow(std::size_t row) const {
  static const Row kNoRow{};
  if (row == 0) return header_;
  if (row >= NodeRowCount()) return kNoRow;
  if (const auto found = rowTexts_.find(row); found != rowTexts_.end()) return found->second;
  Row texts;
  const std::int64_t label = rowLabels_[row - 1];
  if (label >= 0) {
    texts[0] = std::to_string(label);
    if (const TNode* n = maker_.Geometry->Node(label)) {
      texts[1] = Shown(n->X);
      texts[2] = Shown(n->Y);
      texts[3] = Shown(n->Z);
    }
  }
  // Caching on read is why typed texts stay as typed. rowTexts_ is cleared on every filling, which
  // ends the life of the returned reference.
  return rowTexts_.emplace(row, std::move(texts)).first->second;
}

// Calling NodeRow first makes sure the row is cached. For a row out of range nothing is cached,
// and at() throws std::out_of_range.
TPointMakerEditor::Row& TPointMakerEditor::MutableRow(std::size_t row) {
  NodeRow(row);
  return rowTexts_.at(row);
}

void TPointMakerEditor::FillNodeTable() {
  // Edits that arrive while the rows are rebuilt are dropped by EditPoints.
  ready_ = false;
  ++NodeTableFills;
  try {
    rowLabels_.clear();
    rowTexts_.clear();
    const TUNVImport& g = *maker_.Geometry;
    // Label 0 is skipped, and so is every empty slot of the node vector.
    for (std::size_t label = 1; label < g.Nodes.size(); ++label) {
      if (g.Nodes[label]) rowLabels_.push_back(static_cast<std::int64_t>(label));
    }
    AddEntryRow();
  } catch (const std::exception&) {
    // Keeps the rule that the last row is the entry row, even after a partial filling.
    if (rowLabels_.empty() || rowLabels_.back() != -1) AddEntryRow();
    Warn("POintMakerUnit.NodeTabEnter");
  }
  // Any half-typed entry row is discarded along with its coordinates.
  entered_ = {};
  pending_.clear();
  ready_ = true;
}

// On the entry row a numeric coordinate marks its column, and a node is created once all three are
// marked. A label typed in column 0 is replaced by MaxLabel + 1. For example, with MaxLabel 7 and
// cells 1, 2, 3, CreateNodes receives "8;1;2;3". A numeric edit on a node row updates that node.
// Blanking all three coordinates of a node row deletes the node.
void TPointMakerEditor::EditPoints(std::size_t row, std::size_t column, const std::string& text) {
  if (!ready_ || row == 0 || row >= NodeRowCount() || column > 3) return;
  try {
    Row& cells = MutableRow(row);
    cells[column] = text;
    const bool entryRow = row + 1 == NodeRowCount();
    const bool number = Number(text).has_value();
    if (number && entryRow) {
      if (column > 0) entered_[column - 1] = true;
      // Rebuilt from all three current cells on each numeric edit, not only from the column just
      // typed.
      pending_ = ";" + cells[1] + ";" + cells[2] + ";" + cells[3];
      if (entered_[0] && entered_[1] && entered_[2]) {
        const std::int64_t label = std::int64_t{maker_.Geometry->MaxLabel} + 1;
        cells[0] = std::to_string(label);
        maker_.CreateNodes(cells[0] + pending_);
        const auto x = Number(cells[1]), y = Number(cells[2]), z = Number(cells[3]);
        // Success is judged by the node existing and the three texts parsing, not by what
        // CreateNodes returns.
        if (maker_.Geometry->Node(label) && x && y && z) {
          rowLabels_[row - 1] = label;
          AddEntryRow();
          // Widens the bounds by this one point instead of scanning every node.
          maker_.Geometry->ExtendBounds(*x, *y, *z);
        } else {
          // Refused (the label limit): the row stays the entry row.
          cells[0].clear();
        }
        entered_ = {};
        pending_.clear();
      }
    } else if (number) {
      // Runs for a numeric text in any column of a node row, column 0 included, and passes all
      // four cells.
      maker_.EditNodes(cells[0], cells[1], cells[2], cells[3]);
    } else if (entryRow) {
      // A coordinate that no longer holds a number counts as not entered.
      if (column > 0) entered_[column - 1] = false;
    } else if (TrimView(cells[1]).empty() && TrimView(cells[2]).empty() &&
               TrimView(cells[3]).empty()) {
      maker_.DeleteNodes(cells[0]);
      // Deleting shifts the row-to-label mapping, so the rows are rebuilt.
      FillNodeTable();
    }
    AutoFocusIfScaled();
    Repaint();
  } catch (const std::exception&) {
    Warn("Node Already Exists");
  }
}

void TPointMakerEditor::SelectNodeCell(std::size_t row, std::size_t column) {
  // A click on the header row selects the first row below it.
  SelectedRow = row == 0 ? 1 : row;
  SelectedColumn = column;
  // NodeRowCount > 2 means at least one node row besides the entry row.
  if (ready_ && NodeRowCount() > 2) DeleteNodeVisible = true;
}

void TPointMakerEditor::DeleteNodeClick() {
  if (!IsNodeRow(SelectedRow)) return;
  Row& cells = MutableRow(SelectedRow);
  cells[1].clear();
  cells[2].clear();
  cells[3].clear();
  maker_.DeleteNodes(cells[0]);
  FillNodeTable();
  Repaint();
  // Keeps the selection off the entry row. With three nodes the count is 5; deleting the row-3
  // node makes it 4, so SelectedRow becomes 2. Since the table always keeps its entry row, the
  // count is at least 2 and the subtraction cannot wrap.
  if (SelectedRow + 1 >= NodeRowCount()) {
    SelectedRow = std::max<std::size_t>(NodeRowCount() - 2, 1);
  }
  if (NodeRowCount() <= 2) DeleteNodeVisible = false;
  AutoFocusIfScaled();
}

void TPointMakerEditor::DeleteAllNodesClick() {
  rowTexts_.clear();
  maker_.DeleteAllNodes();
  FillNodeTable();
  DeleteNodeVisible = false;
  SelectedRow = 1;
  Repaint();
  AutoFocusIfScaled();
}

// ---- TraceLines page ----

void TPointMakerEditor::RemoveEmptyTraceLines() {
  // Drops lines whose references are all null or pen lifts. A line with no nodes is dropped too,
  // because all_of is true on an empty range. A name just typed without nodes therefore goes away
  // on a page change.
  auto& lines = maker_.Geometry->TraceLines;
  std::erase_if(lines, [](const TTraceLine& line) {
    return std::all_of(line.Nodes.begin(), line.Nodes.end(),
                       [](const NodeRef& node) { return !node || node->IsPenLift(); });
  });
}

void TPointMakerEditor::FillTraceNames() {
  ++TraceNamesFills;
  // The header comes first, then one name per trace line in order, so row r names TraceLines[r-1].
  // The trailing empty row takes a new name.
  TraceNames.assign(1, "        TraceLines  ");
  for (const TTraceLine& line : maker_.Geometry->TraceLines) TraceNames.push_back(line.Name);
  TraceNames.emplace_back();
}

void TPointMakerEditor::PageChange() {
  RemoveEmptyTraceLines();
  // When MaxLabel <= 1 this value is overwritten just below.
  NamesVisible = maker_.Geometry->Nodes.size() > 1;
  if (maker_.Geometry->MaxLabel <= 1) {
    NamesVisible = EntriesVisible = DeleteTraceVisible = false;
    // The fill counters grow even though the lists are only cleared.
    ++TraceNamesFills;
    ++TraceEntriesFills;
    TraceNames.clear();
    TraceEntries.clear();
    Notice.clear();
    return;
  }
  FillTraceNames();
  SelectTraceLine(1);
}

void TPointMakerEditor::SelectTraceLine(std::size_t row) {
  const auto& lines = maker_.Geometry->TraceLines;
  EntriesVisible = !lines.empty();
  ++TraceEntriesFills;
  TraceEntries.clear();
  DeleteTraceVisible = false;
  // row is 1-based. Out of range, the entries stay empty and SelectedTrace keeps its old value.
  if (row == 0 || row > lines.size()) return;
  SelectedTrace = row - 1;
  const TTraceLine& line = lines[SelectedTrace];
  TraceEntries.push_back(line.Name);
  // A null reference is shown as "0".
  for (const NodeRef& node : line.Nodes) TraceEntries.push_back(node ? node->Label : "0");
  TraceEntries.emplace_back();
  DeleteTraceVisible = !line.Nodes.empty();
}

void TPointMakerEditor::EditTraceName(std::size_t row, const std::string& text) {
  try {
    auto& lines = maker_.Geometry->TraceLines;
    if (row == 0 || row >= TraceNames.size()) return;
    TraceNames[row] = text;
    // Typing in the empty last row appends a line whose Number is that row. For example, with two
    // lines the list has four rows, and row 3 creates line number 3 followed by a new empty row.
    if (row == TraceNames.size() - 1) {
      TTraceLine line;
      line.Name = text;
      line.Number = static_cast<std::int32_t>(row);
      lines.push_back(std::move(line));
      TraceNames.emplace_back();
    } else {
      lines.at(row - 1).Name = text;
    }
    SelectTraceLine(row);
    Repaint();
    AutoFocusIfScaled();
  } catch (const std::exception&) {
    Warn("PointMakerUnit.EditTraceLines");
  }
}

void TPointMakerEditor::TraceNodeEdit(std::size_t row, const std::string& text) {
  try {
    auto& lines = maker_.Geometry->TraceLines;
    // Entry row r stands for line.Nodes[r-1] (row 0 is the name), and the last row appends.
    if (SelectedTrace >= lines.size() || row == 0 || row >= TraceEntries.size()) return;
    TTraceLine& line = lines[SelectedTrace];
    const bool lastRow = row + 1 == TraceEntries.size();
    const auto label = Integer(text);
    // Only an integer text whose label resolves to a non-null reference is taken.
    const NodeRef node = label ? maker_.Geometry->NodeRefAt(*label) : nullptr;
    // The typed text is stored even when it is refused.
    TraceEntries[row] = text;
    if (node) {
      if (lastRow) {
        line.Nodes.push_back(node);
        // NodeCount is kept in step with Nodes by hand.
        ++line.NodeCount;
        TraceEntries.emplace_back();
      } else {
        line.Nodes.at(row - 1) = node;
      }
      Notice.clear();
      DeleteTraceVisible = true;
    } else if (TrimView(text).empty()) {
      // A cleared entry is replaced by the reference of label 0, not removed. On the last row
      // nothing changes.
      if (!lastRow) line.Nodes.at(row - 1) = maker_.Geometry->NodeRefAt(0);
    } else {
      // An unknown label leaves the line unchanged and only sets the notice.
      Notice = "Node number " + text + "\n\r does not exist!";
    }
    Repaint();
  } catch (const std::exception&) {
    Warn("PointMakerUnit.TraceNodeEdit");
  }
}

void TPointMakerEditor::DeleteTraceLineClick() {
  try {
    auto& lines = maker_.Geometry->TraceLines;
    if (SelectedTrace >= lines.size()) return;
    // The maker's result is ignored. Its header says it is always false, and the name is not used.
    maker_.DeleteTraceLine("", static_cast<std::int32_t>(SelectedTrace));
    // Steps back when the last line was the one removed. For example, with 3 lines and index 2
    // selected, 2 lines remain and the selection becomes index 1.
    if (SelectedTrace >= lines.size() && SelectedTrace > 0) --SelectedTrace;
    // With the last one gone the names list keeps its empty row, ready for a new name.
    FillTraceNames();
    if (lines.empty()) {
      ++TraceEntriesFills;
      TraceEntries.clear();
      EntriesVisible = DeleteTraceVisible = false;
    } else {
      SelectTraceLine(SelectedTrace + 1);
    }
    AutoFocusIfScaled();
    Repaint();
  } catch (const std::exception&) {
    Warn("PointMakerUnit.EditButtonClick");
  }
}

void TPointMakerEditor::DeleteAllTraceLinesClick() {
  try {
    maker_.Geometry->TraceLines.clear();
    FillTraceNames();
    ++TraceEntriesFills;
    TraceEntries.clear();
    EntriesVisible = DeleteTraceVisible = false;
    Repaint();
  } catch (const std::exception&) {
    Warn("PointMakerUnit.button7click");
  }
}

// ---- Objects page ----

void TPointMakerEditor::CheckGrid() {
  // Parsing works on a copy. An unparsable cell or a count above kMaxNodeLabel disables creation
  // and keeps GridAxes as it was.
  TGridAxes axes = GridAxes;
  bool enabled = true;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const auto count = Integer(GridCells[0][axis]);
    const auto delta = Number(GridCells[1][axis]);
    const auto offset = Number(GridCells[2][axis]);
    const auto angle = Number(GridCells[3][axis]);
    if (!count || !delta || !offset || !angle || *count > kMaxNodeLabel) {
      GridCreateEnabled = false;
      return;
    }
    axes[axis] = {static_cast<std::int32_t>(*count), *delta, *offset, *angle};
    // A count below 1 or a delta of 0 on any axis disables creation, but GridAxes is still updated
    // below.
    enabled = enabled && *count >= 1 && *delta != 0;
  }
  GridCreateEnabled = enabled;
  GridAxes = axes;
}

void TPointMakerEditor::EditGridCell(std::size_t row, std::size_t column, const std::string& text) {
  if (row >= GridCells.size() || column >= 3) return;
  GridCells[row][column] = text;
  try {
    CheckGrid();
  } catch (const std::exception&) {
    Warn("PointMakerUnit.EditGrid");
  }
}

void TPointMakerEditor::SetGridTraceLines(bool checked) {
  GridTraceLinesChecked = checked;
  maker_.GridTraceLines = checked;
  GridNameVisible = checked;
  // The name is copied only when the box is checked; later typing follows through
  // SetGridNameField.
  if (checked) maker_.GridTraceLineName = GridNameField;
}

void TPointMakerEditor::SetGridNameField(const std::string& text) {
  GridNameField = text;
  if (GridTraceLinesChecked) maker_.GridTraceLineName = text;
}

void TPointMakerEditor::CreateGridClick() {
  if (!GridCreateEnabled) return;
  maker_.EditGrid(GridAxes);
  // Stays disabled until a grid cell is edited again, so one click makes one grid.
  GridCreateEnabled = false;
  AutoFocusIfScaled();
  Repaint();
}

void TPointMakerEditor::CheckCircle() {
  const auto radius = Number(CircleCells[0]);
  const auto count = Integer(CircleCells[1]);
  const auto offset = Number(CircleCells[2]);
  // Only the upper bound of the count is checked here. The plane is not looked at, although
  // SetPlane runs this check again.
  CircleCreateEnabled = radius && count && offset && *count <= kMaxNodeLabel;
  // While any cell is invalid, circle_ keeps the last valid values.
  if (CircleCreateEnabled) circle_ = {*radius, static_cast<std::int32_t>(*count), *offset};
}

void TPointMakerEditor::EditCircleCell(std::size_t column, const std::string& text) {
  if (column >= CircleCells.size()) return;
  CircleCells[column] = text;
  try {
    CheckCircle();
  } catch (const std::exception&) {
    Warn("PointMakerUnit.EditCircle");
  }
}

void TPointMakerEditor::SetPlane(const std::string& plane) {
  Plane = plane;
  try {
    CheckCircle();
  } catch (const std::exception&) {
    Warn("PointMakerUnit.EditPlain");
  }
}

void TPointMakerEditor::CreateCircleClick() {
  if (!CircleCreateEnabled) return;
  // The repaint depends on EditCircle's result, but the button is disabled either way.
  if (maker_.EditCircle(circle_.count, Plane, circle_.offset, circle_.radius)) Repaint();
  CircleCreateEnabled = false;
  AutoFocusIfScaled();
}

}  // namespace geometry

#pragma once

#include <string>
#include <vector>

namespace gyrobal {

// One cell of the run table: the text shown and the number the computation uses.
struct RunCell {
  std::string text;
  double value = 0.0;

  bool Filled() const { return !text.empty(); }
};

// The table of runs: row 0 is the header, every further row one run. Cells that are added are
// empty (no text, value 0).
class RunTable {
 public:
  explicit RunTable(int columns = 0) : columns_(columns) {}

  int Rows() const { return static_cast<int>(cells_.size()); }
  int Columns() const { return columns_; }
  int LastRow() const { return Rows() - 1; }

  // Keeps the first `rows` rows (adding empty ones as needed).
  void SetRows(int rows);
  // Empties the table and gives it a new column count.
  void Reset(int columns);

  const RunCell& Cell(int row, int column) const;
  double Value(int row, int column) const { return Cell(row, column).value; }
  const std::string& Text(int row, int column) const { return Cell(row, column).text; }

  void Set(int row, int column, std::string text, double value);
  void SetText(int row, int column, std::string text);
  void Clear(int row, int column) { Set(row, column, {}, 0.0); }

 private:
  RunCell& MutableCell(int row, int column);

  int columns_;
  std::vector<std::vector<RunCell>> cells_;
};

}  // namespace gyrobal

/*
 * Keeps the run table as a vector of rows, each holding columns_ cells. SetRows and Reset change
 * its shape, and Cell checks both indices and throws std::out_of_range. Every writer goes through
 * MutableCell, so writes get the same check.
 */
#include "run_table.hpp"

#include <stdexcept>
#include <string>

namespace gyrobal {

void RunTable::SetRows(int rows) {
  if (rows < 0) throw std::invalid_argument("negative row count " + std::to_string(rows));
  // Kept rows keep their cells, and new rows get columns_ default cells, so every row is as wide
  // as the column count in force.
  cells_.resize(static_cast<std::size_t>(rows), std::vector<RunCell>(columns_));
}

void RunTable::Reset(int columns) {
  if (columns < 0) throw std::invalid_argument("negative column count " + std::to_string(columns));
  columns_ = columns;
  // Leaves zero rows, so no cell can be read until SetRows adds some.
  cells_.clear();
}

const RunCell& RunTable::Cell(int row, int column) const {
  if (row < 0 || row >= Rows() || column < 0 || column >= columns_) {
    throw std::out_of_range("run table has no cell (" + std::to_string(row) + ", " +
                            std::to_string(column) + ")");
  }
  return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

RunCell& RunTable::MutableCell(int row, int column) {
  // Reuses the bounds check of the const Cell; the const_cast only removes the const that the
  // static_cast added to this non-const object.
  return const_cast<RunCell&>(static_cast<const RunTable&>(*this).Cell(row, column));
}

void RunTable::Set(int row, int column, std::string text, double value) {
  RunCell& cell = MutableCell(row, column);
  cell.text = std::move(text);
  cell.value = value;
}

void RunTable::SetText(int row, int column, std::string text) {
  MutableCell(row, column).text = std::move(text);
}

}  // namespace gyrobal

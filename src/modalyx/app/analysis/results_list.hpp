// The results list of the analysis page and what a click in it does: the cells of the
// confirmed results (index in the result's curve colour, excitation / response, and the two
// circle-fit values), a contiguous row selection, and the results graph set up to show the
// selected results.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/curve_colors.hpp"
#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appanalysis {

using Color = common::ColorRef;  // 0x00BBGGRR

inline constexpr Color kListBackground = 0x000000;
inline constexpr Color kSelectedText = 0xFFFFFF;
inline constexpr Color kUnselectedText = 0x00FFFF;  // yellow

struct ListCell {
  std::string text;
  Color foreground = kUnselectedText;
  Color background = kListBackground;
  bool header = false;
};

// Where a request to show the selection came from. Only a click in the list and a change of a
// display choice re-apply the amplitude scale.
enum class ClickSource : std::uint8_t { kList, kComboBox, kDisplay, kUpdate };

class ResultsListView {
 public:
  virtual ~ResultsListView() = default;
  // Row count, cells or selection changed.
  virtual void RowsChanged() = 0;
  virtual void SetListVisible(bool visible) = 0;
  // The results graph must be painted again.
  virtual void GraphChanged() = 0;
};

class ResultsList {
 public:
  // Curves the results graph shows at most.
  static constexpr std::int32_t kMaxShown = 14;
  // The start of the frequency axis when no range is saved (the axis may be logarithmic).
  static constexpr double kLowestFrequency = 0.0001;

  ResultsList(project::TFRFProject& project, graphs::TFRFGraph& graph);

  ResultsListView* View = nullptr;
  // Called after every click once the graph shows the selection; the page refits the
  // circles there while circle-fit mode is on.
  std::function<void()> OnShown;

  // Grid rows including the header row 0: max(2, results + 1).
  std::int32_t RowCount() const;
  // 2, or 4 with the circle-fit columns.
  std::int32_t ColumnCount() const { return circleFitColumns_ ? 4 : 2; }
  void SetCircleFitColumns(bool on);
  bool CircleFitColumns() const { return circleFitColumns_; }
  // Cell texts and colours. The circle-fit values of a result without a current fit
  // (modal::TModalCircle::FitValid) are empty.
  ListCell Cell(std::int32_t column, std::int32_t row) const;

  // Selects the grid rows from `anchor` to `current` (either order), kept within
  // 1 … RowCount() − 1; `current` becomes the grid's current row.
  void Select(std::int32_t anchor, std::int32_t current);
  std::int32_t SelTop() const { return selTop_; }
  std::int32_t SelBottom() const { return selBottom_; }
  // The row the selection was last moved to (one end of it).
  std::int32_t CurrentRow() const { return current_; }
  bool IsSelected(std::int32_t row) const { return row >= selTop_ && row <= selBottom_; }
  // 0-based indices of the selected rows that hold a result.
  std::vector<std::int32_t> SelectedResults() const;

  // Shows the selection in the results graph: at most kMaxShown results from the top of the
  // selection, one curve in the MIF/significance view (which also hides the list). Line count
  // and resolution come from the first shown result; the frequency range is the project's
  // saved range, else kLowestFrequency … the largest Size · FreqStep of the shown results.
  // Without results the graph shows nothing.
  void Click(ClickSource source);

  // The amplitude-scale choice of the page (0 linear, 1 logarithmic, 2 dB).
  std::uint8_t AmpScaleChoice() const { return ampScale_; }
  // Takes a new choice and applies it.
  void SetAmpScaleChoice(std::uint8_t scale);
  // The choice into the graph, its amplitude axis set up and auto-scaled.
  void ApplyAmpScale();

  // After results changed: the rows, the last row selected and shown, the amplitude scale
  // applied when results exist.
  void Update();

 private:
  void ShowNothing();

  project::TFRFProject& project_;
  graphs::TFRFGraph& graph_;
  bool circleFitColumns_ = false;
  std::int32_t selTop_ = 1;
  std::int32_t selBottom_ = 1;
  std::int32_t current_ = 1;
  std::uint8_t ampScale_ = 1;
};

}  // namespace appanalysis

/*
 * Maps the project's results onto a grid where row 0 is the header and row r holds result r − 1.
 * It keeps a contiguous selection as top, bottom and current row. Click turns that selection into
 * graph settings: shown indices, line count, sample rate and frequency range. Update selects the
 * last row and clicks. Display choices reapply the amplitude scale through ApplyAmpScale. The
 * optional View is told after each change.
 */
#include "modalyx/app/analysis/results_list.hpp"

#include <algorithm>
#include <stdexcept>

#include "modalyx/app/analysis/project_results_view.hpp"

namespace appanalysis {

namespace {
constexpr Color kHeaderText = 0xFFFFFF;
constexpr Color kHeaderBackground = 0x383838;
}  // namespace

ResultsList::ResultsList(project::TFRFProject& project, graphs::TFRFGraph& graph)
    : project_(project), graph_(graph), ampScale_(std::min<std::uint8_t>(graph.AmpScale, 2)) {}

// With no results the grid still has the header and one empty row, so row 1 can always be
// selected.
std::int32_t ResultsList::RowCount() const { return std::max(2, project_.Results.Count() + 1); }

void ResultsList::SetCircleFitColumns(bool on) {
  if (on == circleFitColumns_) return;
  circleFitColumns_ = on;
  if (View) View->RowsChanged();
}

ListCell ResultsList::Cell(std::int32_t column, std::int32_t row) const {
  // Out-of-range cells get an empty default cell: yellow on black, not a header.
  if (column < 0 || column >= ColumnCount() || row < 0 || row >= RowCount()) return {};
  const project::TFRFData& results = project_.Results;
  if (row == 0) {
    return {results.DrawCell(column, 0).text, kHeaderText, kHeaderBackground, true};
  }
  const project::ResultCell cell = results.DrawCell(column, row);
  ListCell out{cell.text, IsSelected(row) ? kSelectedText : kUnselectedText, kListBackground};
  // The index has the colour of the result's curve in the graph, whose curve s shows result
  // FirstIndex + s − 1 in colour FirstIndex + s − 1.
  if (cell.resultColour) out.foreground = common::CurveColor(row - 1);
  // Numbers of an older fit would pass for this one: without a current fit the row shows none.
  if (column >= 2 && row - 1 < results.Count() && !results.GetFRFResult(row - 1).Circle->FitValid)
    out.text.clear();
  return out;
}

void ResultsList::Select(std::int32_t anchor, std::int32_t current) {
  const std::int32_t last = RowCount() - 1;
  // With RowCount 10, Select(0, 15) gives anchor 1 and current row 9, so rows 1…9 are selected.
  anchor = std::clamp(anchor, 1, last);
  current_ = std::clamp(current, 1, last);
  selTop_ = std::min(anchor, current_);
  selBottom_ = std::max(anchor, current_);
  if (View) View->RowsChanged();
}

std::vector<std::int32_t> ResultsList::SelectedResults() const {
  std::vector<std::int32_t> indices;
  // The empty row holds no result: with no results top is 1 and last is 0, so the vector stays
  // empty.
  const std::int32_t last = std::min(selBottom_, project_.Results.Count());
  for (std::int32_t row = selTop_; row <= last; ++row) indices.push_back(row - 1);
  return indices;
}

void ResultsList::ShowNothing() {
  graph_.FirstIndex = 0;
  graph_.LastIndex = -1;
  graph_.SelCount = 0;
}

void ResultsList::Click(ClickSource source) {
  const bool mif = graph_.DisplayMode == graphs::kShowMIF;
  if (View) View->SetListVisible(!mif);
  // Results may have gone since the rows were selected.
  const std::int32_t last = RowCount() - 1;
  // The order matters: top first, then bottom not above top, then the current row inside both.
  selTop_ = std::clamp(selTop_, 1, last);
  selBottom_ = std::clamp(selBottom_, selTop_, last);
  current_ = std::clamp(current_, selTop_, selBottom_);

  const project::TFRFData& results = project_.Results;
  const std::int32_t first = selTop_ - 1;
  // The selection starts on the empty row only when the project has no results.
  if (first >= results.Count()) {
    ShowNothing();
  } else {
    // For rows 2…20 with 30 results: first 1, lastShown = min(19, 29, 14) = 14, so 14 curves are
    // shown.
    std::int32_t lastShown = std::min({selBottom_ - 1, results.Count() - 1, first + kMaxShown - 1});
    if (mif) lastShown = first;
    const project::TFRFResult& head = results.GetFRFResult(first);
    double range = 0;
    // The range is the widest span among the shown results, not only the first one.
    for (std::int32_t i = first; i <= lastShown; ++i) {
      const project::TFRFResult& r = results.GetFRFResult(i);
      range = std::max(range, static_cast<double>(r.Size) * r.FreqStep);
    }
    // Nothing is shown when the graph cannot take the line count (SetLines reports why).
    ShowNothing();
    graph_.SetLines(head.Size);
    if (graph_.Lines == head.Size) {
      // For 800 lines at 0.5 Hz the sample rate is 800 and the range is 400 Hz.
      graph_.SampleRate = static_cast<float>(2.0 * head.Size * head.FreqStep);
      graph_.RangeMax = range;
      graph_.FirstIndex = first;
      graph_.LastIndex = lastShown;
      graph_.SelCount = lastShown - first + 1;
      if (HasSavedRange(project_)) {
        graph_.XAxis.Min = project_.FreqMin;
        graph_.XAxis.Max = project_.FreqMax;
      } else {
        // The axis starts just above 0, so a logarithmic axis stays defined.
        graph_.XAxis.Min = kLowestFrequency;
        graph_.XAxis.Max = range;
      }
      graph_.Initiate();
    }
  }
  // kDisplay and kUpdate keep the graph's current amplitude axis.
  if (source == ClickSource::kList || source == ClickSource::kComboBox) ApplyAmpScale();
  if (OnShown) OnShown();
  if (View) {
    View->RowsChanged();
    View->GraphChanged();
  }
}

void ResultsList::SetAmpScaleChoice(std::uint8_t scale) {
  // The check runs before any assignment, so a refused choice changes nothing.
  if (scale > 2) throw std::out_of_range("Amplitude scale " + std::to_string(scale) + " unknown");
  ampScale_ = scale;
  ApplyAmpScale();
  if (View) View->GraphChanged();
}

void ResultsList::ApplyAmpScale() {
  graph_.AmpScale = ampScale_;
  graph_.SetupYAxis();
  graph_.AutoScaleY();
}

void ResultsList::Update() {
  const std::int32_t last = RowCount() - 1;
  // With no results the last row is the empty row 1.
  selTop_ = selBottom_ = current_ = last;
  Click(ClickSource::kUpdate);
  // Update's own click uses kUpdate, so the scale is applied here, and only when there are results
  // to scale.
  if (project_.Results.Count() > 0) {
    ApplyAmpScale();
    if (View) View->GraphChanged();
  }
}

}  // namespace appanalysis

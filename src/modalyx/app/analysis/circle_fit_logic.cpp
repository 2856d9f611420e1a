/*
 * Keeps circle-fit mode in step with the results list and the results graph. Switching the mode
 * and changing the fit count both end in Calculate. Calculate passes the results, the fit count,
 * the graph's SelectedLine and the list's selected result indices to modal::CalcCFit, points the
 * plot at the current row and tells both views to redraw.
 */
#include "modalyx/app/analysis/circle_fit_logic.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace appanalysis {

CircleFitLogic::CircleFitLogic(project::TFRFProject& project, graphs::TFRFGraph& graph,
                               ResultsList& list)
    : project_(project), graph_(graph), list_(list) {
  // The plot reads the project's results directly; only its Index changes afterwards, in
  // Calculate.
  plot_.Project = &project_.Results;
}

void CircleFitLogic::SetOn(bool on) {
  // Changing the columns must not lose the rows the user chose.
  const std::int32_t top = list_.SelTop(), bottom = list_.SelBottom();
  const std::int32_t current = list_.CurrentRow();
  on_ = on;
  list_.SetCircleFitColumns(on);
  // The end that is not the current row becomes the anchor, so top, bottom and current row come
  // back unchanged; e.g. rows 2…6 with current row 2 give Select(6, 2).
  list_.Select(current == top ? bottom : top, current);
  if (View) View->CircleFitModeChanged(on);
  Calculate();
}

void CircleFitLogic::SetFitCount(std::int32_t count) {
  // The count's decimal text is compared with each offered string, so only an exact listed count
  // passes.
  const bool offered =
      std::any_of(modal::kFitPointChoices.begin(), modal::kFitPointChoices.end(),
                  [count](const char* choice) { return std::to_string(count) == choice; });
  if (!offered) {
    throw std::invalid_argument("Fit points: " + std::to_string(count) +
                                " is not one of the offered counts 3, 5, … 21");
  }
  fitCount_ = count;
  Calculate();
}

void CircleFitLogic::Calculate() {
  project::TFRFData& results = project_.Results;
  averages_ = modal::CalcCFit(results, fitCount_, graph_.SelectedLine, list_.SelectedResults());
  // Grid row 0 is the header, so row r shows result r − 1; current row 3 gives index 2.
  const std::int32_t index = list_.CurrentRow() - 1;
  const bool drawable =
      index >= 0 && index < results.Count() && results.GetFRFResult(index).Circle->FitValid;
  // −1 leaves the plot without a fit to draw whenever the current row is the empty row or its
  // result's fit is not valid.
  plot_.Index = drawable ? index : -1;
  if (list_.View) list_.View->RowsChanged();
  if (View) View->CircleFitChanged();
}

}  // namespace appanalysis

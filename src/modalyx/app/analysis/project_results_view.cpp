/*
 * Adapts the project for the results graph: the mode indicator is copied on each request, and zoom
 * changes are written straight into FreqMin and FreqMax.
 */
#include "modalyx/app/analysis/project_results_view.hpp"

namespace appanalysis {

const project::ModeIndicator& ProjectResultsView::ModeIndicator() const {
  indicator_.MIF.assign(project_.MIF.begin(), project_.MIF.end());
  indicator_.Significance.assign(project_.Significance.begin(), project_.Significance.end());
  return indicator_;
}

void ProjectResultsView::SetZoomRange(float min, float max) {
  project_.FreqMin = min;
  project_.FreqMax = max;
  if (OnZoomRangeChanged) OnZoomRangeChanged();
}

// −1 marks an unset bound; a range such as (10, 5) or (−3, 50) also counts as none.
bool HasSavedRange(const project::TFRFProject& project) {
  return project.FreqMin != -1 && project.FreqMax != -1 && project.FreqMin >= 0 &&
         project.FreqMin < project.FreqMax;
}

}  // namespace appanalysis

// The project as the results graph of the analysis page sees it: the stored results, the mode
// indicator and significance computed from them, and the saved zoom range.
#pragma once

#include <functional>

#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/project/frf_project.hpp"
#include "modalyx/project/mode_indicator.hpp"

namespace appanalysis {

class ProjectResultsView : public graphs::FrfProjectView {
 public:
  explicit ProjectResultsView(project::TFRFProject& project) : project_(project) {}

  const project::TFRFData& Results() const override { return project_.Results; }
  // The project's MIF and significance, copied into a buffer that keeps its capacity, so a
  // paint allocates nothing once the buffer has grown to the line count.
  const project::ModeIndicator& ModeIndicator() const override;
  // Saves (min, max) as the project's FreqMin / FreqMax; (−1, −1) clears the saved range.
  void SetZoomRange(float min, float max) override;

  // After every change of the saved range (the settings summary shows it).
  std::function<void()> OnZoomRangeChanged;

 private:
  project::TFRFProject& project_;
  mutable project::ModeIndicator indicator_;
};

// True when the project holds a usable saved frequency range (FreqMin, FreqMax set and
// FreqMin < FreqMax).
bool HasSavedRange(const project::TFRFProject& project);

}  // namespace appanalysis

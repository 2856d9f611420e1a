// Circle-fit mode of the analysis page: while it is on, the results list shows the diameter
// and resonance phase of every result's fit, every result is fitted around the line picked
// in the results graph, the averages of natural frequency and loss factor over the selected
// rows are shown, and the circle plot shows the fit of the list's current row.
#pragma once

#include <cstdint>
#include <string>

#include "modalyx/app/analysis/results_list.hpp"
#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/graphs/mod_circ_graph.hpp"
#include "modalyx/modal/analysis_page.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appanalysis {

class CircleFitView {
 public:
  virtual ~CircleFitView() = default;
  // The mode was switched: show or hide the panel, widen or narrow the list.
  virtual void CircleFitModeChanged(bool on) = 0;
  // New fits: the averages' texts and the circle plot.
  virtual void CircleFitChanged() = 0;
};

class CircleFitLogic {
 public:
  CircleFitLogic(project::TFRFProject& project, graphs::TFRFGraph& graph, ResultsList& list);

  CircleFitView* View = nullptr;

  bool On() const { return on_; }
  // Switches the list's circle-fit columns, keeps the row selection as it was and refits.
  void SetOn(bool on);

  std::int32_t FitCount() const { return fitCount_; }
  // One of modal::kFitPointChoices; anything else raises std::invalid_argument and changes
  // nothing. Refits.
  void SetFitCount(std::int32_t count);

  // Fits every result around the graph's SelectedLine, averages the selected rows that got a
  // current fit and points the circle plot at the current row.
  void Calculate();

  const modal::CircleFitAverages& Averages() const { return averages_; }
  // The averages in the general format with 5 digits; empty without a current fit among the
  // selected rows.
  const std::string& NatFreqText() const { return averages_.natFreqText; }
  const std::string& DampingText() const { return averages_.dampingText; }

  // The circle plot; its Index is the current row's result while that has a current fit,
  // else −1 (the plot stays black).
  graphs::TModCircGraph& Plot() { return plot_; }

 private:
  project::TFRFProject& project_;
  graphs::TFRFGraph& graph_;
  ResultsList& list_;
  graphs::TModCircGraph plot_;
  modal::CircleFitAverages averages_;
  std::int32_t fitCount_ = modal::kDefaultFitPoints;
  bool on_ = false;
};

}  // namespace appanalysis

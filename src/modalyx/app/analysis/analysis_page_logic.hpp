// The analysis page without widgets: the results graph bound to the project, the results list
// that drives it, circle-fit mode, the settings preview, the display choices and the commands
// of the analysis tool bar.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/message_service.hpp"
#include "modalyx/app/analysis/circle_fit_logic.hpp"
#include "modalyx/app/analysis/project_results_view.hpp"
#include "modalyx/app/analysis/results_list.hpp"
#include "modalyx/app/analysis/settings_preview.hpp"
#include "modalyx/app/shell/services.hpp"
#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/modal/analysis_page.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appanalysis {

// The display choices as the page offers them, in the order of their lists.
inline constexpr const char* kDisplayModeChoices[] = {"Coherence", "Phase", "Real", "Imaginary",
                                                      "MIF/Significance"};
inline constexpr const char* kFrequencyAxisChoices[] = {"Lin", "Log"};
inline constexpr const char* kAmpScaleChoices[] = {"Lin", "Log", "dB scale"};

class AnalysisPageLogic {
 public:
  // Puts `graph` into the analysis mode over the project (stored results, title-bar icons,
  // editable frequency axis, reload after a zoom reset). The graph must outlive this object;
  // it is detached from the project again on destruction.
  AnalysisPageLogic(project::TFRFProject& project, graphs::TFRFGraph& graph,
                    appshell::FileDialogs& dialogs, common::MessageService& messages,
                    appshell::Printer& printer);
  ~AnalysisPageLogic();
  AnalysisPageLogic(const AnalysisPageLogic&) = delete;
  AnalysisPageLogic& operator=(const AnalysisPageLogic&) = delete;

  // Callbacks of the owner; each may be unset.
  // At the end of every Update (the owner draws the geometry arrows of the results).
  std::function<void()> OnAnalysisUpdated;
  // After a press on the results graph off its X axis refreshed the display (the owner
  // redraws the maximum shape or restarts a running animation).
  std::function<void()> OnDisplayClicked;
  // After circle-fit mode was switched or the fit-point count changed (the owner restarts a
  // running animation with the new shapes).
  std::function<void()> OnCircleFitChanged;
  // A result was taken out for re-measuring; the owner sets the channels, starts the
  // measurement and shows the measurement page.
  std::function<void(const modal::RemeasureRequest&)> OnRemeasure;

  // Entering the page, and whenever the results changed: the list rows with the last row
  // selected and shown (refitted in circle-fit mode), the amplitude scale applied when
  // results exist, the settings summary rebuilt, then OnAnalysisUpdated.
  void Update();

  // Circle-fit mode on or off; either way the fits are recomputed, then OnCircleFitChanged.
  void SetCircleFitMode(bool on);
  bool CircleFitOn() const { return circleFit_.On(); }
  // A fit-point count of modal::kFitPointChoices: refits, then OnCircleFitChanged.
  void SetFitCount(std::int32_t count);

  // Display choices; an index outside its list raises std::out_of_range and changes nothing.
  // The upper plot (kDisplayModeChoices); "MIF/Significance" ends circle-fit mode, as that
  // view hides the list. The display then shows the selection again.
  void SetDisplayMode(std::uint8_t mode);
  void SetFrequencyLog(bool on);
  // kAmpScaleChoices: 0 linear, 1 logarithmic, 2 dB.
  void SetAmpScale(std::uint8_t scale);

  // A press on the results graph (after the graph handled it): off the X axis the display
  // shows the list selection again (refitting in circle-fit mode) and OnDisplayClicked runs;
  // a press on the X axis, which edits the axis, changes nothing here.
  void DisplayPressed(bool onXAxis);

  // "Delete": removes the results of the selected rows, recomputes the mode indicator and
  // updates the page. False when no selected row holds a result.
  bool DeleteSelected();
  // "Delete all": when the graph shows curves, asks "Do you really want to delete all
  // analysis data?" and on OK removes every result and updates the page. True when cleared.
  bool ClearAnalysis();
  // "Re-measure": takes the first selected result out (its place becomes the results'
  // InsertIndex), updates the page and hands the request to OnRemeasure. False (nothing
  // changed) when no selected row holds a result.
  bool Remeasure();
  // "To clipboard", "Data": the first selected result as tab-separated text with CR LF line
  // ends; nothing without a selected result.
  std::optional<std::string> ClipboardData() const;

  // The frequency of the line picked in the results graph: SelectedLine × FreqStep of the
  // first result; 0 without results or before a line was picked.
  float SelectedFrequency() const;

  ProjectResultsView& ProjectView() { return projectView_; }
  ResultsList& List() { return list_; }
  CircleFitLogic& CircleFit() { return circleFit_; }
  SettingsPreview& Preview() { return preview_; }
  graphs::TFRFGraph& Graph() { return graph_; }

 private:
  project::TFRFProject& project_;
  graphs::TFRFGraph& graph_;
  common::MessageService& messages_;
  ProjectResultsView projectView_;
  ResultsList list_;
  CircleFitLogic circleFit_;
  SettingsPreview preview_;
};

}  // namespace appanalysis

/*
 * Holds the analysis page's state and behaviour apart from its widgets: a project view, the
 * results list, the circle fit and the settings preview, all over one project and one borrowed
 * graph, linked by callbacks set in the constructor. Commands change the graph or the project's
 * results and then call Update, which refreshes the list and preview and runs OnAnalysisUpdated.
 * The constructor points the graph at the project view, and the destructor undoes that.
 */
#include "modalyx/app/analysis/analysis_page_logic.hpp"

#include <stdexcept>

namespace appanalysis {

AnalysisPageLogic::AnalysisPageLogic(project::TFRFProject& project, graphs::TFRFGraph& graph,
                                     appshell::FileDialogs& dialogs,
                                     common::MessageService& messages, appshell::Printer& printer)
    : project_(project),
      graph_(graph),
      messages_(messages),
      projectView_(project),
      list_(project, graph),
      circleFit_(project, graph, list_),
      preview_(project, dialogs, messages, printer) {
  graph_.StoredMode = true;
  graph_.Project = &projectView_;
  graph_.TopPanel.ShowIcons = true;
  graph_.XAxis.Editable = true;
  // A right click in zoom mode cleared the saved range: show the full range again.
  graph_.OnReload = [this](graphs::TFRFGraph&) { list_.Click(ClickSource::kDisplay); };
  projectView_.OnZoomRangeChanged = [this] {
    // A hidden preview is not rebuilt; it is refreshed when it is shown again.
    if (preview_.Visible()) preview_.Refresh();
  };
  // Whatever shows the selection again refits while the fits are shown.
  list_.OnShown = [this] {
    if (circleFit_.On()) circleFit_.Calculate();
  };
}

AnalysisPageLogic::~AnalysisPageLogic() {
  // The graph is reset only while it still points at this view, so a link set by another owner
  // stays.
  if (graph_.Project == &projectView_) graph_.Project = nullptr;
  graph_.OnReload = nullptr;
}

void AnalysisPageLogic::Update() {
  list_.Update();
  preview_.Refresh();
  if (OnAnalysisUpdated) OnAnalysisUpdated();
}

void AnalysisPageLogic::SetCircleFitMode(bool on) {
  circleFit_.SetOn(on);
  if (OnCircleFitChanged) OnCircleFitChanged();
}

void AnalysisPageLogic::SetFitCount(std::int32_t count) {
  circleFit_.SetFitCount(count);
  if (OnCircleFitChanged) OnCircleFitChanged();
}

void AnalysisPageLogic::SetDisplayMode(std::uint8_t mode) {
  // An unknown mode throws before the graph changes, for example mode kShowMIF + 1.
  if (mode > graphs::kShowMIF)
    throw std::out_of_range("Display mode " + std::to_string(mode) + " unknown");
  graph_.DisplayMode = mode;
  // The switch goes through SetCircleFitMode, so OnCircleFitChanged still runs.
  if (mode == graphs::kShowMIF && circleFit_.On()) SetCircleFitMode(false);
  list_.Click(ClickSource::kComboBox);
}

void AnalysisPageLogic::SetFrequencyLog(bool on) {
  graph_.SetXAxisLog(on);
  // The axis change needs no new selection, only a redraw of the graph.
  if (list_.View) list_.View->GraphChanged();
}

void AnalysisPageLogic::SetAmpScale(std::uint8_t scale) { list_.SetAmpScaleChoice(scale); }

void AnalysisPageLogic::DisplayPressed(bool onXAxis) {
  // Presses on the x axis are left to the graph itself and start no reselection.
  if (onXAxis) return;
  list_.Click(ClickSource::kDisplay);
  if (OnDisplayClicked) OnDisplayClicked();
}

bool AnalysisPageLogic::DeleteSelected() {
  const std::vector<std::int32_t> selected = list_.SelectedResults();
  if (selected.empty()) return false;
  // The first and last selected indices are handed on, then AddMIFData runs before Update so the
  // list shows the changed project.
  modal::DeleteResults(project_.Results, selected.front(), selected.back());
  project_.AddMIFData();
  Update();
  return true;
}

bool AnalysisPageLogic::ClearAnalysis() {
  // Whether the graph has a selection (SelCount above 0) is passed on to the clear.
  const bool cleared = modal::ClearAnalysis(project_.Results, graph_.SelCount > 0, messages_);
  if (cleared) {
    project_.AddMIFData();
    Update();
  } else if (list_.View) {
    list_.View->RowsChanged();
    list_.View->GraphChanged();
  }
  return cleared;
}

bool AnalysisPageLogic::Remeasure() {
  const std::vector<std::int32_t> selected = list_.SelectedResults();
  if (selected.empty()) return false;
  modal::RemeasureRequest request;
  if (!modal::Remeasure(project_.Results, selected.front(), request)) return false;
  project_.AddMIFData();
  Update();
  // The owner gets the filled request only after the list and preview show the project without the
  // result.
  if (OnRemeasure) OnRemeasure(request);
  return true;
}

std::optional<std::string> AnalysisPageLogic::ClipboardData() const {
  const std::vector<std::int32_t> selected = list_.SelectedResults();
  if (selected.empty()) return std::nullopt;
  return modal::ClipboardDataText(project_.Results.GetFRFResult(selected.front()));
}

float AnalysisPageLogic::SelectedFrequency() const {
  if (project_.Results.Count() == 0 || graph_.SelectedLine < 0) return 0;
  return static_cast<float>(graph_.SelectedLine) * project_.Results.GetFRFResult(0).FreqStep;
}

}  // namespace appanalysis

// The analysis page without widgets: the results graph bound to the project, the results list
// that drives it and the settings preview, and what entering the page does.
#pragma once

#include "common/message_service.hpp"
#include "modalyx/app/analysis/project_results_view.hpp"
#include "modalyx/app/analysis/results_list.hpp"
#include "modalyx/app/analysis/settings_preview.hpp"
#include "modalyx/app/shell/services.hpp"
#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appanalysis {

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

  // Entering the page, and whenever the results changed: the list rows with the last row
  // selected and shown, and the settings summary rebuilt.
  void Update();

  ProjectResultsView& ProjectView() { return projectView_; }
  ResultsList& List() { return list_; }
  SettingsPreview& Preview() { return preview_; }
  graphs::TFRFGraph& Graph() { return graph_; }

 private:
  graphs::TFRFGraph& graph_;
  ProjectResultsView projectView_;
  ResultsList list_;
  SettingsPreview preview_;
};

}  // namespace appanalysis

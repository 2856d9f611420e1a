#include "modalyx/app/analysis/analysis_page_logic.hpp"

namespace appanalysis {

AnalysisPageLogic::AnalysisPageLogic(project::TFRFProject& project, graphs::TFRFGraph& graph,
                                     appshell::FileDialogs& dialogs,
                                     common::MessageService& messages, appshell::Printer& printer)
    : graph_(graph),
      projectView_(project),
      list_(project, graph),
      preview_(project, dialogs, messages, printer) {
  graph_.StoredMode = true;
  graph_.Project = &projectView_;
  graph_.TopPanel.ShowIcons = true;
  graph_.XAxis.Editable = true;
  // A right click in zoom mode cleared the saved range: show the full range again.
  graph_.OnReload = [this](graphs::TFRFGraph&) { list_.Click(ClickSource::kDisplay); };
  projectView_.OnZoomRangeChanged = [this] {
    if (preview_.Visible()) preview_.Refresh();
  };
}

AnalysisPageLogic::~AnalysisPageLogic() {
  if (graph_.Project == &projectView_) graph_.Project = nullptr;
  graph_.OnReload = nullptr;
}

void AnalysisPageLogic::Update() {
  list_.Update();
  preview_.Refresh();
}

}  // namespace appanalysis

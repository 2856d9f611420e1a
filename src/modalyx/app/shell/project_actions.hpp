// The project menu: new, open, save, save as, the recent files, and importing and exporting
// the host's measurement setup; and the guard that keeps confirmed results (which live only in
// memory) from being dropped without a question.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/message_service.hpp"
#include "modalyx/app/session/controller.hpp"
#include "modalyx/app/shell/data_source.hpp"
#include "modalyx/app/shell/page_machine.hpp"
#include "modalyx/app/shell/services.hpp"
#include "modalyx/project/frf_project.hpp"
#include "modalyx/project/recent_files.hpp"

namespace appshell {

inline constexpr const char* kProjectFilter = "Quillon FRF project|*.vfs";
inline constexpr const char* kSetupFilter = "Quillon setup|*.qls|Text setup|*.txt";
inline constexpr const char* kSetupExportFilter = "Quillon setup|*.qls";

class ProjectView {
 public:
  virtual ~ProjectView() = default;
  // Captions of Recent1Menu … Recent4Menu.
  virtual void SetRecentCaptions(const std::vector<std::string>& captions) = 0;
  // The settings summary of the analysis page is made anew.
  virtual void RefreshSettingsPreview() = 0;
};

// Confirmed results exist only in memory until they are exported as universal files.
class ResultsGuard {
 public:
  explicit ResultsGuard(const project::TFRFProject& project) : project_(project) {}
  // After confirming or deleting results.
  void Changed() { unsaved_ = true; }
  // After the results were exported (or dropped on purpose).
  void Saved() { unsaved_ = false; }
  bool Unsaved() const { return unsaved_ && project_.Results.Count() > 0; }
  // True when the results may go: none are unsaved, or the user agreed to drop them.
  bool ConfirmDrop(common::MessageService& messages) const;

 private:
  const project::TFRFProject& project_;
  bool unsaved_ = false;
};

class ProjectActions {
 public:
  ProjectActions(session::TController& controller, project::TFRFProject& project,
                 PageMachine& pages, DataSource& dataSource, DataSourceView& dataSourceView,
                 project::TRecentFiles& recent, ResultsGuard& results, FileDialogs& dialogs,
                 common::MessageService& messages, BusyIndicator& busy, ProjectView& view);

  // Reads the recent list and shows it in the menu.
  void ShowRecentFiles();

  void NewProject();
  void OpenProject();
  // The action `Recent1Menu` … `Recent4Menu` was chosen.
  void LoadRecentFile(const std::string& actionName);
  void SaveProject();
  void SaveProjectAs();
  void ImportMeasurementSetup();
  void ExportMeasurementSetup();

 private:
  // Reads `path` into the project; false (the project then has no file name) on failure.
  bool ReadProject(const std::string& path, const char* place);
  bool WriteProject(const char* place);
  void AddToRecent(const std::string& path);
  bool MayReplace(const std::string& path);
  // Runs a setup operation on the host with the channel setup left (the host stopped) and
  // shows the channel setup again afterwards, also when the operation fails.
  void WithChannelSetupLeft(const std::function<void(host::IApp&)>& operation);

  session::TController& controller_;
  project::TFRFProject& project_;
  PageMachine& pages_;
  DataSource& dataSource_;
  DataSourceView& dataSourceView_;
  project::TRecentFiles& recent_;
  ResultsGuard& results_;
  FileDialogs& dialogs_;
  common::MessageService& messages_;
  BusyIndicator& busy_;
  ProjectView& view_;
};

}  // namespace appshell

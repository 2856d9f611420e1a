/*
 * Carries out the project menu on the shared project, page machine and data source. Reading and
 * writing report failures through HandleException under the caller's place name and return false,
 * so callers stop before changing pages or the recent list. Each menu handler also catches and
 * reports whatever escapes. Reads and host setup operations first switch to the empty page, so the
 * current page is left before the project or host changes, and then enter the page they belong to.
 */
#include "modalyx/app/shell/project_actions.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

#include "common/error_report.hpp"
#include "modalyx/app/session/measurement_workflow.hpp"

namespace appshell {

namespace fs = std::filesystem;

namespace {
// With the error_code overload, a path whose status cannot be read counts as missing instead of
// throwing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}
}  // namespace

bool ResultsGuard::ConfirmDrop(common::MessageService& messages) const {
  // Unsaved also needs at least one result, so a set flag with zero results asks nothing.
  if (!Unsaved()) return true;
  return messages.Show(common::MessageKind::kConfirmation, session::kDeleteAnalysisQuestion,
                       common::MessageButtons::kOkCancel) == common::MessageAnswer::kOk;
}

ProjectActions::ProjectActions(session::TController& controller, project::TFRFProject& project,
                               PageMachine& pages, DataSource& dataSource,
                               DataSourceView& dataSourceView, project::TRecentFiles& recent,
                               ResultsGuard& results, FileDialogs& dialogs,
                               common::MessageService& messages, BusyIndicator& busy,
                               ProjectView& view)
    : controller_(controller),
      project_(project),
      pages_(pages),
      dataSource_(dataSource),
      dataSourceView_(dataSourceView),
      recent_(recent),
      results_(results),
      dialogs_(dialogs),
      messages_(messages),
      busy_(busy),
      view_(view) {}

void ProjectActions::ShowRecentFiles() {
  try {
    recent_.ReadFromIni();
    view_.SetRecentCaptions(recent_.SetMenuList());
  } catch (const std::exception& e) {
    common::HandleException(e, "RecentFiles.SetMenuList");
  }
}

void ProjectActions::AddToRecent(const std::string& path) {
  try {
    recent_.ChangeRecentList(path);
    view_.SetRecentCaptions(recent_.SetMenuList());
  } catch (const std::exception& e) {
    common::HandleException(e, "RecentFiles.SetMenuList");
  }
}

void ProjectActions::NewProject() {
  try {
    if (!results_.ConfirmDrop(messages_)) return;
    // A new project starts from live acquisition, switched before the channel setup is entered
    // below.
    if (!dataSource_.FromMeasure()) dataSource_.MeasureRadioButtonClick();
    // The current page is left while the old project is still in place, before Clear empties it.
    pages_.ChangeMainMenu(kEmptyPage);
    project_.Clear();
    // A new project has no file: "Save project..." must ask for one.
    project_.FileName.clear();
    // The cleared project has no results, so the unsaved flag is reset.
    results_.Saved();
    pages_.ChangeMainMenu(kChannelSetupPage);
    dataSourceView_.SetFileNameText(kDefaultTimeDataName);
    dataSource_.CheckFileName();
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.Newproject1Click");
  }
}

bool ProjectActions::ReadProject(const std::string& path, const char* place) {
  WaitCursor wait(busy_);
  // The page is left before ReadSettings changes the project; on failure the window stays on the
  // empty page, because callers return.
  pages_.ChangeMainMenu(kEmptyPage);
  project_.FileName = path;
  try {
    project_.ReadSettings();
  } catch (const std::exception& e) {
    // Whatever was read stays, but the project no longer stands for that file: saving must
    // not write a half-read project over it.
    project_.FileName.clear();
    common::HandleException(e, place);
    return false;
  }
  // Only the file name without its folder is stored with the results; for example, "/p/a.vfs"
  // gives "a.vfs".
  project_.Results.ProjectFileName = fs::path(path).filename().string();
  AddToRecent(path);
  return true;
}

void ProjectActions::OpenProject() {
  try {
    const auto chosen = dialogs_.OpenFile("Open project", kProjectFilter, project_.SetupFolder, "");
    if (!chosen) return;
    if (!ReadProject(*chosen, "MainForm.Openproject1Click")) return;
    pages_.ChangeMainMenu(kPointsSetupPage);
    dataSourceView_.SetFileNameText(kDefaultTimeDataName);
    dataSource_.CheckFileName();
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.Openproject1Click");
  }
}

void ProjectActions::LoadRecentFile(const std::string& actionName) {
  try {
    // A slot below 1 or an empty entry returns without reading or changing pages.
    const int slot = project::TRecentFiles::SlotOfAction(actionName);
    if (slot < 1) return;
    const std::string path = recent_.Entry(slot);
    if (path.empty()) return;
    if (!ReadProject(path, "MainForm.LoadRecentFile")) return;
    pages_.ChangeMainMenu(kPointsSetupPage);
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.LoadRecentFile");
  }
}

bool ProjectActions::WriteProject(const char* place) {
  WaitCursor wait(busy_);
  try {
    project_.WriteSettings();
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, place);
    return false;
  }
}

void ProjectActions::SaveProject() {
  try {
    // A project without a file, as after NewProject or a failed read, goes through Save as.
    if (project_.FileName.empty()) {
      SaveProjectAs();
      return;
    }
    // The preview is refreshed whether or not writing succeeded; a failure has already been
    // reported.
    WriteProject("MainForm.Saveproject1Click");
    view_.RefreshSettingsPreview();
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.Saveproject1Click");
  }
}

bool ProjectActions::MayReplace(const std::string& path) {
  // Asks only when the file exists; answering No makes the caller return without writing.
  return !FileExists(path) ||
         messages_.Show(common::MessageKind::kConfirmation, kOverwriteQuestion,
                        common::MessageButtons::kYesNo) == common::MessageAnswer::kYes;
}

void ProjectActions::SaveProjectAs() {
  try {
    // The dialog starts with the current file's name without its folder, or empty when there is no
    // file.
    const std::string start =
        project_.FileName.empty() ? std::string() : fs::path(project_.FileName).filename().string();
    const auto chosen =
        dialogs_.SaveFile("Save project as", kProjectFilter, project_.SetupFolder, start, "vfs");
    if (!chosen || !MayReplace(*chosen)) return;
    project_.FileName = *chosen;
    project_.ProjectName = *chosen;
    // If writing fails, FileName keeps the chosen path, and the recent list and preview are not
    // updated.
    if (!WriteProject("MainForm.Saveprojectas1Click")) return;
    AddToRecent(*chosen);
    view_.RefreshSettingsPreview();
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.Saveprojectas1Click");
  }
}

void ProjectActions::WithChannelSetupLeft(const std::function<void(host::IApp&)>& operation) {
  WaitCursor wait(busy_);
  // If the channel setup is shown, leaving it here stops the host and undocks its screen before
  // the operation runs.
  pages_.ChangeMainMenu(kEmptyPage);
  try {
    // Without a host app the operation is skipped, but the pages still change.
    if (const auto& app = controller_.App()) operation(*app);
  } catch (...) {
    pages_.ChangeMainMenu(kChannelSetupPage);
    throw;
  }
  pages_.ChangeMainMenu(kChannelSetupPage);
}

void ProjectActions::ImportMeasurementSetup() {
  try {
    const auto chosen =
        dialogs_.OpenFile("Import measurement setup", kSetupFilter, project_.SetupFolder, "");
    if (!chosen) return;
    WithChannelSetupLeft([&](host::IApp& app) { app.LoadSetup(*chosen); });
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.ImportSetupClick");
  }
}

void ProjectActions::ExportMeasurementSetup() {
  try {
    const auto chosen = dialogs_.SaveFile("Export measurement setup", kSetupExportFilter,
                                          project_.SetupFolder, "", "qls");
    if (!chosen || !MayReplace(*chosen)) return;
    WithChannelSetupLeft([&](host::IApp& app) { app.SaveSetup(*chosen); });
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.ExportSetupClick");
  }
}

}  // namespace appshell

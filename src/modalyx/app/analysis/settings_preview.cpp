/*
 * Keeps the project's settings summary up to date and sends it to the view, to a text file or to
 * the printer. Refresh regenerates SettingsText through PrintToScreen and writes the comment into
 * it. ToggleInfo (when showing), SaveToFile and Print call Refresh before the lines are used, and
 * SetComment calls it after storing the comment. The View is optional; without one the lines are
 * still prepared.
 */
#include "modalyx/app/analysis/settings_preview.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "modalyx/app/shell/data_source.hpp"

namespace appanalysis {

namespace fs = std::filesystem;

SettingsPreview::SettingsPreview(project::TFRFProject& project, appshell::FileDialogs& dialogs,
                                 common::MessageService& messages, appshell::Printer& printer)
    : project_(project), dialogs_(dialogs), messages_(messages), printer_(printer) {}

void SettingsPreview::Refresh() {
  project_.PrintToScreen();
  std::vector<std::string>& lines = project_.SettingsText;
  // Only a line that is exactly the bare prefix matches, and only the first such line gets the
  // comment; a summary without one carries no comment.
  const auto line = std::find(lines.begin(), lines.end(), kCommentPrefix);
  if (line != lines.end()) *line = kCommentPrefix + comment_;
  if (View) View->ShowSummary(lines);
}

void SettingsPreview::SetComment(std::string comment) {
  comment_ = std::move(comment);
  Refresh();
}

void SettingsPreview::ToggleInfo() {
  visible_ = !visible_;
  // A hidden preview is not refreshed.
  if (visible_) Refresh();
  if (View) View->SetPreviewVisible(visible_);
}

bool SettingsPreview::SaveToFile() {
  std::string folder = project_.SetupFolder;
  std::string name = "Settings.txt";
  // An unsaved project defaults to SetupFolder and "Settings.txt". Otherwise the file is offered
  // next to the project file with the same stem, so "job.frf" becomes "job.txt".
  if (!project_.FileName.empty()) {
    const fs::path file(project_.FileName);
    folder = file.parent_path().string();
    name = file.stem().string() + ".txt";
  }
  const auto chosen =
      dialogs_.SaveFile("Save settings to file", kSummaryFilter, folder, name, "txt");
  if (!chosen) return false;
  std::error_code ec;
  // The error_code keeps exists from throwing; on an error the file counts as absent and no
  // question is asked.
  if (fs::exists(*chosen, ec) &&
      messages_.Show(common::MessageKind::kConfirmation, appshell::kOverwriteQuestion,
                     common::MessageButtons::kYesNo) != common::MessageAnswer::kYes) {
    return false;
  }
  // The refresh comes after the confirmation, so the file carries the current comment.
  Refresh();
  project_.PrintToFile(*chosen);
  return true;
}

bool SettingsPreview::Print() {
  Refresh();
  return printer_.PrintLines(kPrintJobName, project_.SettingsText);
}

}  // namespace appanalysis

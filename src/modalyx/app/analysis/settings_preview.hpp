// The settings summary on the analysis page: the project's summary lines with the page's
// comment in the comment line, shown in a preview that "Info" toggles, saved as a text file
// or printed.
#pragma once

#include <string>
#include <vector>

#include "common/message_service.hpp"
#include "modalyx/app/shell/services.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appanalysis {

inline constexpr const char* kCommentPrefix = "Comment: ";
inline constexpr const char* kSummaryFilter = "Text file|*.txt";
inline constexpr const char* kPrintJobName = "Modalyx settings";

class SettingsPreviewView {
 public:
  virtual ~SettingsPreviewView() = default;
  virtual void ShowSummary(const std::vector<std::string>& lines) = 0;
  virtual void SetPreviewVisible(bool visible) = 0;
};

class SettingsPreview {
 public:
  SettingsPreview(project::TFRFProject& project, appshell::FileDialogs& dialogs,
                  common::MessageService& messages, appshell::Printer& printer);

  SettingsPreviewView* View = nullptr;

  // Rebuilds the project's summary (PrintToScreen) and writes "Comment: " + the comment into
  // its comment line, so the file and the printout carry the comment too.
  void Refresh();
  const std::vector<std::string>& Lines() const { return project_.SettingsText; }

  const std::string& Comment() const { return comment_; }
  void SetComment(std::string comment);

  // "Info": shows or hides the preview (refreshed when shown).
  void ToggleInfo();
  bool Visible() const { return visible_; }

  // "Save to file": asks for a text file, asks before replacing one, then PrintToFile.
  // False when the user cancelled; a file that cannot be written raises.
  bool SaveToFile();
  // "Print": the refreshed lines to the printer; false when cancelled or failed.
  bool Print();

 private:
  project::TFRFProject& project_;
  appshell::FileDialogs& dialogs_;
  common::MessageService& messages_;
  appshell::Printer& printer_;
  std::string comment_;
  bool visible_ = false;
};

}  // namespace appanalysis

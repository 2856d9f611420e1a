/*
 * Opens a help page from the Manual folder below the program folder and shows an error message
 * when it cannot.
 */
#include "modalyx/app/shell/help_actions.hpp"

#include <system_error>

namespace appshell {

HelpActions::HelpActions(std::filesystem::path programFolder, HelpViewer& viewer,
                         common::MessageService& messages)
    : programFolder_(std::move(programFolder)), viewer_(viewer), messages_(messages) {}

bool HelpActions::UserGuide() { return Show(kUserGuidePage, kUserGuideError); }
bool HelpActions::Tutorials() { return Show(kTutorialsPage, kTutorialsError); }

bool HelpActions::Show(const char* page, const char* error) {
  const std::filesystem::path path = programFolder_ / kManualFolder / page;
  std::error_code ec;
  // A missing page, a path that is not a regular file, or a filesystem error (ec set, false
  // returned) skips the viewer, and a viewer that fails to open also ends in the message.
  if (std::filesystem::is_regular_file(path, ec) && viewer_.Open(path)) return true;
  messages_.Show(common::MessageKind::kError, error);
  return false;
}

}  // namespace appshell

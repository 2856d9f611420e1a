/*
 * Copies the three general values into the dialog and runs it. On Ok, it writes a changed copy to
 * the program folder and then adopts it. The browse handlers change only the dialog's fields, so
 * nothing reaches the settings until Run returns Ok.
 */
#include "modalyx/app/shell/general_settings.hpp"

namespace appshell {

GeneralSettings::GeneralSettings(project::ProgramSettings& settings,
                                 std::filesystem::path programFolder, FileDialogs& dialogs)
    : settings_(settings), programFolder_(std::move(programFolder)), dialogs_(dialogs) {}

bool GeneralSettings::Run(GeneralSettingsView& view) {
  view.SetDataDirectory(settings_.dataPath);
  view.SetGeometryDirectory(settings_.geometryPath);
  view.SetBeepOnTrigger(settings_.beepOnTrigger);
  if (!view.Execute()) return false;
  // The values go into a copy that is written first, so if WriteGeneral raises, the assignment
  // below is skipped and settings_ keeps its old values.
  project::ProgramSettings chosen = settings_;
  chosen.dataPath = view.DataDirectory();
  chosen.geometryPath = view.GeometryDirectory();
  chosen.beepOnTrigger = view.BeepOnTrigger();
  chosen.WriteGeneral(programFolder_);
  settings_ = chosen;
  return true;
}

void GeneralSettings::BrowseDataDirectory(GeneralSettingsView& view) {
  if (auto folder = dialogs_.ChooseFolder(kSelectDirectoryTitle, view.DataDirectory())) {
    view.SetDataDirectory(*folder);
  }
}

void GeneralSettings::BrowseGeometryDirectory(GeneralSettingsView& view) {
  if (auto folder = dialogs_.ChooseFolder(kSelectDirectoryTitle, view.GeometryDirectory())) {
    view.SetGeometryDirectory(*folder);
  }
}

}  // namespace appshell

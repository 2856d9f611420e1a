// The "General settings" dialog: default data and geometry folders and the beep on trigger,
// written to "setup.ini" only when the user answers Ok.
#pragma once

#include <filesystem>
#include <string>

#include "modalyx/app/shell/services.hpp"
#include "modalyx/project/program_settings.hpp"

namespace appshell {

inline constexpr const char* kGeneralSettingsTitle = "General settings";
inline constexpr const char* kSelectDirectoryTitle = "Select a directory";

class GeneralSettingsView {
 public:
  virtual ~GeneralSettingsView() = default;
  virtual void SetDataDirectory(const std::string& text) = 0;
  virtual std::string DataDirectory() const = 0;
  virtual void SetGeometryDirectory(const std::string& text) = 0;
  virtual std::string GeometryDirectory() const = 0;
  virtual void SetBeepOnTrigger(bool on) = 0;
  virtual bool BeepOnTrigger() const = 0;
  // Runs the dialog modally; true for Ok.
  virtual bool Execute() = 0;
};

class GeneralSettings {
 public:
  GeneralSettings(project::ProgramSettings& settings, std::filesystem::path programFolder,
                  FileDialogs& dialogs);

  // Fills the dialog, runs it and on Ok takes and writes the three values. True for Ok.
  bool Run(GeneralSettingsView& view);
  // The "..." buttons beside the two folders.
  void BrowseDataDirectory(GeneralSettingsView& view);
  void BrowseGeometryDirectory(GeneralSettingsView& view);

 private:
  project::ProgramSettings& settings_;
  std::filesystem::path programFolder_;
  FileDialogs& dialogs_;
};

}  // namespace appshell

// The window program's settings in "setup.ini" (section "FRFoptions") with their defaults,
// and the one entry it writes into the host's own settings file.
#pragma once

#include <filesystem>
#include <string>

namespace project {

struct ProgramSettings {
  static constexpr const char* kFileName = "setup.ini";
  static constexpr const char* kSection = "FRFoptions";

  bool beepOnTrigger = true;
  std::string dataPath;         // universal-file import and export
  std::string geometryPath;     // geometry files
  std::string defaultFilePath;  // stored time-data files

  // Reads "setup.ini" in `programFolder`; a missing file, key or empty path gives the
  // default (program folder + "data", + "setups", + "data/").
  static ProgramSettings Read(const std::filesystem::path& programFolder);
  // What the "General settings" dialog writes on Ok.
  void WriteGeneral(const std::filesystem::path& programFolder) const;
  // Remembers the folder of a time-data file picked elsewhere.
  void WriteDefaultFilePath(const std::filesystem::path& programFolder) const;
};

// Writes "EnableFRF" = true in section "Math" of the host's "setup6.ini" in the program
// folder; a failure is ignored.
void EnableFrfInHostSettings(const std::filesystem::path& programFolder);

// The program folder as text with a trailing separator.
std::string FolderText(const std::filesystem::path& folder);

}  // namespace project

/*
 * Reads and writes the program's ini settings through common::IniFile. Read starts from defaults
 * based on the program folder and replaces them only with non-empty values. Each of the two write
 * methods opens the file itself and sets only its own keys. EnableFrfInHostSettings touches the
 * host's separate settings file.
 */
#include "modalyx/project/program_settings.hpp"

#include <exception>

#include "common/ini_file.hpp"

namespace project {

std::string FolderText(const std::filesystem::path& folder) {
  std::string text = folder.string();
  // Appends '/' unless the text already ends with one, so "C:/prog" becomes "C:/prog/" and an
  // empty path becomes "/".
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

ProgramSettings ProgramSettings::Read(const std::filesystem::path& programFolder) {
  const std::string folder = FolderText(programFolder);
  ProgramSettings s;
  // The defaults are set before the try, so an ini file that throws on opening still yields them.
  s.dataPath = folder + "data";
  s.geometryPath = folder + "setups";
  s.defaultFilePath = folder + "data/";
  try {
    const common::IniFile ini(programFolder / kFileName);
    s.beepOnTrigger = ini.ReadBool(kSection, "BeepOnTrigger", true);
    const auto path = [&](const char* key, const std::string& fallback) {
      const std::string value = ini.ReadString(kSection, key, "");
      // An empty value is treated like a missing key and keeps the default.
      return value.empty() ? fallback : value;
    };
    s.dataPath = path("DataPath", s.dataPath);
    s.geometryPath = path("GeometryPath", s.geometryPath);
    s.defaultFilePath = path("DefaultFilePath", s.defaultFilePath);
  } catch (const std::exception&) {
    // Unreadable settings give the defaults.
  }
  return s;
}

void ProgramSettings::WriteGeneral(const std::filesystem::path& programFolder) const {
  common::IniFile ini(programFolder / kFileName);
  // The default file path is written only by WriteDefaultFilePath.
  ini.WriteBool(kSection, "BeepOnTrigger", beepOnTrigger);
  ini.WriteString(kSection, "DataPath", dataPath);
  ini.WriteString(kSection, "GeometryPath", geometryPath);
}

void ProgramSettings::WriteDefaultFilePath(const std::filesystem::path& programFolder) const {
  common::IniFile ini(programFolder / kFileName);
  ini.WriteString(kSection, "DefaultFilePath", defaultFilePath);
}

void EnableFrfInHostSettings(const std::filesystem::path& programFolder) {
  try {
    // This is the host's settings file, not the program's own "setup.ini".
    common::IniFile ini(programFolder / "setup6.ini");
    ini.WriteBool("Math", "EnableFRF", true);
  } catch (const std::exception&) {
  }
}

}  // namespace project

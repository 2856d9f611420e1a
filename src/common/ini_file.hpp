// Ini files with private-profile semantics: case-insensitive section and key names, the first
// occurrence wins, comments and order kept, CR LF or LF read, CR LF written. Every write goes
// to disk at once through an atomic replace. Used by the window program ("setup.ini") and the
// plugins' installation settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"

namespace common {

class IniFile {
 public:
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& FileName() const { return path_; }

  // Readers answer the default when the file, the section or the key is missing; a file that
  // exists but cannot be read raises FileWriteError.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Decimal, or hexadecimal with "0x" or "$"; the default on anything else.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t defaultValue) const;
  // An integer, nonzero = true; the default on anything else.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  // Either decimal separator; the default on anything else.
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;

  // Writers raise std::invalid_argument for names or values an ini line cannot hold, and
  // FileWriteError when the file cannot be written (the old file is then left as it was).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteFloat(std::string_view section, std::string_view key, double value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSection(std::string_view section) const;
  std::vector<std::string> ReadSections() const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

 private:
  std::vector<std::string> Load() const;
  void Save(const std::vector<std::string>& lines) const;

  std::filesystem::path path_;
};

}  // namespace common

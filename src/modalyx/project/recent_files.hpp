// The list of recently used project files shown in the File menu, kept in section
// "Recent file list" of "setup.ini" as "File1" … "File4".
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace project {

class TRecentFiles {
 public:
  static constexpr int kMaxCount = 4;
  static constexpr const char* kSection = "Recent file list";

  // `iniFile` empty: the list neither reads nor writes.
  explicit TRecentFiles(std::filesystem::path iniFile);

  void Clear();
  // Takes the entries that name existing files, so missing files close up the list.
  void ReadFromIni();
  // After opening or saving `path`: it moves to the top, the entries above it move down.
  void ChangeRecentList(const std::string& path);
  // Captions of the four menu actions: "&k " + file name without its extension.
  std::vector<std::string> SetMenuList() const;

  // Slot k (1-based); empty when unset.
  const std::string& Entry(int k) const;
  int Count() const { return count_; }
  // The slot whose digit stands in the action's name ("Recent3Menu" → 3); 0 when none.
  static int SlotOfAction(std::string_view actionName);

 private:
  std::filesystem::path iniFile_;
  std::array<std::string, 13> entries_;  // slots 1 … 12 are used
  int count_ = 0;
};

}  // namespace project

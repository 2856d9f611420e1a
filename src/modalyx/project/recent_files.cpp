/*
 * Keeps recent project paths in 1-based slots of a fixed array and mirrors them to the ini file.
 * ReadFromIni fills the slots in order from the file. ChangeRecentList moves a path to slot 1 and
 * writes every slot back. SetMenuList and Entry read the slots for the menu. Ini failures are
 * caught, so the list in memory stays usable without the file.
 */
#include "modalyx/project/recent_files.hpp"

#include <cctype>
#include <exception>

#include "common/error_report.hpp"
#include "common/ini_file.hpp"

namespace project {

namespace {
std::string KeyOf(int k) { return "File" + std::to_string(k); }
}  // namespace

TRecentFiles::TRecentFiles(std::filesystem::path iniFile) : iniFile_(std::move(iniFile)) {}

void TRecentFiles::Clear() {
  for (auto& entry : entries_) entry.clear();
  count_ = 0;
}

void TRecentFiles::ReadFromIni() {
  if (iniFile_.empty()) return;
  // Clearing first keeps entries from an earlier read from lingering.
  Clear();
  try {
    const common::IniFile ini(iniFile_);
    for (int k = 1; k <= kMaxCount; ++k) {
      const std::string path = ini.ReadString(kSection, KeyOf(k), "");
      std::error_code ec;
      if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        // The pre-increment fills from slot 1 and closes gaps, so when File2 is missing, File3
        // takes slot 2.
        entries_[static_cast<std::size_t>(++count_)] = path;
      }
    }
  } catch (const std::exception&) {
    // An unreadable settings file leaves the list as far as it was read.
  }
}

void TRecentFiles::ChangeRecentList(const std::string& path) {
  // kMaxCount + 1 means the path is not in the list. The shift below then moves slot 4 into slot
  // 5, outside the written range, so the old slot 4 drops off. When found in slot 3, slots 1 and 2
  // move down one and slot 4 stays.
  int found = kMaxCount + 1;
  for (int k = 1; k <= kMaxCount; ++k) {
    if (entries_[static_cast<std::size_t>(k)] == path) found = k;
  }
  for (int k = found; k >= 2; --k) {
    entries_[static_cast<std::size_t>(k)] = entries_[static_cast<std::size_t>(k - 1)];
  }
  entries_[1] = path;
  if (iniFile_.empty()) return;
  try {
    common::IniFile ini(iniFile_);
    for (int k = 1; k <= kMaxCount; ++k) {
      try {
        ini.WriteString(kSection, KeyOf(k), entries_[static_cast<std::size_t>(k)]);
      } catch (const std::exception&) {
        // A slot that cannot be written keeps its old value in the file.
      }
    }
  } catch (const std::exception&) {
  }
}

std::vector<std::string> TRecentFiles::SetMenuList() const {
  std::vector<std::string> captions;
  for (int k = 1; k <= kMaxCount; ++k) {
    std::string name;
    try {
      name = std::filesystem::path(entries_[static_cast<std::size_t>(k)]).filename().string();
      // Strips the last four characters as the extension, so "beam.frf" gives "beam"; names of
      // four characters or fewer give an empty caption name.
      name = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
    } catch (const std::exception& e) {
      common::HandleException(e, "RecentFiles.SetMenuList");
    }
    captions.push_back("&" + std::to_string(k) + " " + name);
  }
  return captions;
}

const std::string& TRecentFiles::Entry(int k) const {
  static const std::string kEmpty;
  // Indices up to 12 are accepted, though only slots 1 … 4 are read from and written to the file.
  if (k < 1 || k >= static_cast<int>(entries_.size())) return kEmpty;
  return entries_[static_cast<std::size_t>(k)];
}

int TRecentFiles::SlotOfAction(std::string_view actionName) {
  for (char c : actionName) {
    // Only the first digit counts, so "Recent12Menu" gives 1.
    if (std::isdigit(static_cast<unsigned char>(c))) return c - '0';
  }
  return 0;
}

}  // namespace project

/*
 * Reads and writes the main window's geometry, maximised flag and splitter sizes in one section of
 * an ini file. Read keeps the rectangle only when all four values lie within pixel bounds. It
 * keeps each "Splitter.<name>" key whose value parses as two or more comma-separated sizes. Write
 * stores the same keys in the form Read parses.
 */
#include "modalyx/app/shell/window_layout.hpp"

#include <exception>
#include <sstream>

#include "common/ini_file.hpp"
#include "common/number_format.hpp"

namespace appshell {

namespace {

constexpr int kSmallest = 200;   // px: smaller is no usable window
constexpr int kLargest = 30000;  // px: larger is a damaged value
constexpr const char* kSplitterPrefix = "Splitter.";

// Any part that fails StrToInt, is negative or exceeds kLargest rejects the whole value, and so do
// fewer than two parts: "320,900" gives [320, 900], while "320,abc" and "320" give nullopt.
std::optional<std::vector<int>> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    try {
      const int value = common::StrToInt(part);
      if (value < 0 || value > kLargest) return std::nullopt;
      sizes.push_back(value);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (sizes.size() < 2) return std::nullopt;
  return sizes;
}

}  // namespace

WindowLayout WindowLayout::Read(const std::filesystem::path& iniFile) {
  WindowLayout layout;
  try {
    const common::IniFile ini(iniFile);
    WindowRect r;
    // Missing keys read as 0, so a missing Width or Height fails the check below.
    r.left = ini.ReadInteger(kSection, "Left", 0);
    r.top = ini.ReadInteger(kSection, "Top", 0);
    r.width = ini.ReadInteger(kSection, "Width", 0);
    r.height = ini.ReadInteger(kSection, "Height", 0);
    // Width and height must lie in 200 to 30000, and left and top strictly between -30000 and
    // 30000. Width 12 fails this, so `normal` stays empty while the maximised flag and splitters
    // are still read.
    const bool usable = r.width >= kSmallest && r.height >= kSmallest && r.width <= kLargest &&
                        r.height <= kLargest && r.left > -kLargest && r.left < kLargest &&
                        r.top > -kLargest && r.top < kLargest;
    if (usable) layout.normal = r;
    layout.maximized = ini.ReadBool(kSection, "Maximized", false);
    for (const std::string& key : ini.ReadSection(kSection)) {
      // rfind at position 0 tests for the "Splitter." prefix; all other keys are skipped.
      if (key.rfind(kSplitterPrefix, 0) != 0) continue;
      if (auto sizes = ParseSizes(ini.ReadString(kSection, key, ""))) {
        // The prefix is stripped: "Splitter.Points" is stored as "Points".
        layout.splitters[key.substr(std::char_traits<char>::length(kSplitterPrefix))] = *sizes;
      }
    }
  } catch (const std::exception&) {
    // An unreadable file gives the window's defaults.
  }
  return layout;
}

void WindowLayout::Write(const std::filesystem::path& iniFile) const {
  common::IniFile ini(iniFile);
  // The geometry keys are written only when there is a geometry.
  if (normal) {
    ini.WriteInteger(kSection, "Left", normal->left);
    ini.WriteInteger(kSection, "Top", normal->top);
    ini.WriteInteger(kSection, "Width", normal->width);
    ini.WriteInteger(kSection, "Height", normal->height);
  }
  ini.WriteBool(kSection, "Maximized", maximized);
  for (const auto& [name, sizes] : splitters) {
    std::string text;
    // Joins the sizes with commas, so [320, 900] becomes "320,900", the form ParseSizes reads
    // back.
    for (const int size : sizes) text += (text.empty() ? "" : ",") + std::to_string(size);
    ini.WriteString(kSection, kSplitterPrefix + name, text);
  }
}

}  // namespace appshell

// Where the main window was and how its splitters stood, kept in the "Window" section of
// "setup.ini" so that the program opens the way it was left.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace appshell {

struct WindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct WindowLayout {
  static constexpr const char* kSection = "Window";

  // The normal (not maximised) geometry; none when never stored or unusable.
  std::optional<WindowRect> normal;
  bool maximized = false;
  // Sizes of the named splitters' parts.
  std::map<std::string, std::vector<int>> splitters;

  // Missing or malformed values are left out (the window then takes its defaults).
  static WindowLayout Read(const std::filesystem::path& iniFile);
  // Raises when the file cannot be written.
  void Write(const std::filesystem::path& iniFile) const;
};

}  // namespace appshell

// Temporary folders, small files and the fixture folder for the geometry tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/number_format.hpp"

namespace geometry::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "geometry_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Fixture(const std::string& name) {
  return std::string(GEOMETRY_FIXTURES) + "/" + name;
}

// Joins lines with CR LF (or another line end) after each line.
inline std::string Lines(std::initializer_list<std::string> lines, const char* end = "\r\n") {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// Sets the display decimal separator for the lifetime of the object.
class DecimalCommaScope {
 public:
  DecimalCommaScope() : previous_(common::DecimalSeparator()) { common::SetDecimalSeparator(','); }
  ~DecimalCommaScope() { common::SetDecimalSeparator(previous_); }

 private:
  char previous_;
};

}  // namespace geometry::testing

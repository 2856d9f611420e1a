// The folder of the test databases and a reader for their text, for every DBC test.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace candb {

inline const std::string kFixtures = CANDB_FIXTURE_DIR;

// The whole file as it is on disk (empty when it cannot be read).
inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace candb

/*
 * Turns a dialog filter into its patterns by splitting on '|' and keeping every second part:
 * "A|*.a|B|*.b" gives ["*.a", "*.b"].
 */
#include "modalyx/app/shell/services.hpp"

#include <sstream>

namespace appshell {

std::vector<std::string> FilterPatterns(const std::string& filter) {
  std::vector<std::string> patterns;
  std::stringstream in(filter);
  std::string part;
  for (int i = 0; std::getline(in, part, '|'); ++i) {
    if (i % 2 == 1) patterns.push_back(part);
  }
  return patterns;
}

}  // namespace appshell

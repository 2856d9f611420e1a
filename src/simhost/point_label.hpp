// The test point a channel measures: node, direction and sign, read from a label such as "3Z+"
// or from a description such as "3_(-3)" (direction 1/2/3 = X/Y/Z, negative = '-').
#pragma once

#include <optional>
#include <string>

namespace simhost {

struct PointLabel {
  int node = 1;
  char direction = 'Z';  // 'X', 'Y' or 'Z'
  int sign = 1;          // +1 or -1
  int DirectionIndex() const { return direction - 'X'; }
  std::string ToString() const;
  friend bool operator==(const PointLabel&, const PointLabel&) = default;
};

std::optional<PointLabel> ParsePointLabel(const std::string& text);
std::optional<PointLabel> ParsePointDescription(const std::string& text);
// Explicit label first, then the name, then the description.
std::optional<PointLabel> ResolvePoint(const std::string& explicitLabel, const std::string& name,
                                       const std::string& description);

}  // namespace simhost

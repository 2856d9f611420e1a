/*
 * Reads and writes test-point labels. ToString gives the compact form and ParsePointLabel reads it
 * back. ParsePointDescription reads the node_(±direction) form. ResolvePoint tries an explicit
 * label, then the name, then the description, and returns the first one that parses.
 */
#include "simhost/point_label.hpp"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace simhost {
namespace {

// Allows an optional leading '+', which from_chars does not take, or a '-'. Everything after the
// sign must be digits, so "", "3a", " 3" and out-of-range values give nullopt.
std::optional<int> ParseInt(const std::string& text) {
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

}  // namespace

// Node 3, 'Z' and sign -1 give "3Z-".
std::string PointLabel::ToString() const {
  return std::to_string(node) + direction + (sign < 0 ? '-' : '+');
}

std::optional<PointLabel> ParsePointLabel(const std::string& text) {
  // Needs at least one node character plus a direction and a sign. "12y+" parses as node 12, 'Y',
  // +1 because the direction is uppercased first.
  if (text.size() < 3) return std::nullopt;
  const char signChar = text.back();
  const char dir =
      static_cast<char>(std::toupper(static_cast<unsigned char>(text[text.size() - 2])));
  if ((signChar != '+' && signChar != '-') || dir < 'X' || dir > 'Z') return std::nullopt;
  auto node = ParseInt(text.substr(0, text.size() - 2));
  // Negative nodes are rejected, so "-1X+" gives nullopt.
  if (!node || *node < 0) return std::nullopt;
  return PointLabel{*node, dir, signChar == '-' ? -1 : 1};
}

std::optional<PointLabel> ParsePointDescription(const std::string& text) {
  const auto p = text.find("_(");
  if (p == std::string::npos || text.back() != ')') return std::nullopt;
  auto node = ParseInt(text.substr(0, p));
  // The direction text lies between "_(" and the final ')'. "3_(-3)" gives d = -3, so the
  // direction is 'Z' and the sign -1; 0 and magnitudes above 3 are rejected.
  auto d = ParseInt(text.substr(p + 2, text.size() - p - 3));
  if (!node || !d || *node < 0 || std::abs(*d) < 1 || std::abs(*d) > 3) return std::nullopt;
  return PointLabel{*node, static_cast<char>('X' + std::abs(*d) - 1), *d < 0 ? -1 : 1};
}

std::optional<PointLabel> ResolvePoint(const std::string& explicitLabel, const std::string& name,
                                       const std::string& description) {
  // An explicit label that does not parse is not an error; the name and then the description are
  // still tried.
  if (!explicitLabel.empty()) {
    if (auto label = ParsePointLabel(explicitLabel)) return label;
  }
  if (auto label = ParsePointLabel(name)) return label;
  return ParsePointDescription(description);
}

}  // namespace simhost

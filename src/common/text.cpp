/*
 * Trims by searching for the first and last character outside the blank set, and folds case with a
 * local ASCII-only Lower. Bytes outside 'A'..'Z', including non-ASCII ones, pass through
 * unchanged.
 */
#include "common/text.hpp"

#include <algorithm>

namespace common {

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
}  // namespace

std::string_view Trim(std::string_view text, std::string_view blanks) {
  const auto first = text.find_first_not_of(blanks);
  // Empty or all-blank text returns an empty view.
  if (first == std::string_view::npos) return {};
  // Example: "  a b \r\n" gives first 2 and last 4, so the length is 4 - 2 + 1 = 3, which is "a
  // b".
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool SameText(std::string_view a, std::string_view b) {
  // The four-iterator form of std::equal returns false when the lengths differ, so "File1" and
  // "File" do not match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

}  // namespace common

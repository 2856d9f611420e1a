// Small text helpers shared by the readers of the suite: trimming and ASCII
// case-insensitive names (ini keys, registry keys, units, process and library names).
#pragma once

#include <string>
#include <string_view>

namespace common {

inline constexpr std::string_view kBlanks = " \t\r\n";

// `text` without leading and trailing characters of `blanks`.
std::string_view Trim(std::string_view text, std::string_view blanks = kBlanks);
// ASCII letters compared without case; other bytes as they are.
bool SameText(std::string_view a, std::string_view b);
std::string LowerCase(std::string_view text);

}  // namespace common

// Request codes of the AK dialects, found anywhere in a frame.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace benchor {

struct CodeMatch {
  int code = -1;  // index into the code list, -1 when none occurs
  std::size_t position = 0;
};

// The code that starts earliest in `frame`; at equal positions the one listed first. A name
// that holds another code's letters (after the real code) therefore cannot run that command.
CodeMatch FindCode(std::string_view frame, const std::vector<std::string>& codes);

// The text behind the matched code, without surrounding blanks.
std::string CodeArgument(std::string_view frame, const CodeMatch& match,
                         const std::vector<std::string>& codes);

}  // namespace benchor

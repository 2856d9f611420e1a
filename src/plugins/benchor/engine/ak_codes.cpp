/*
 * Locates AK request codes inside a received frame. FindCode checks every listed code and keeps
 * the one that starts earliest. CodeArgument then returns the blank-trimmed text that follows that
 * match, or an empty string when nothing matched.
 */
#include "engine/ak_codes.hpp"

#include "common/text.hpp"

namespace benchor {

CodeMatch FindCode(std::string_view frame, const std::vector<std::string>& codes) {
  CodeMatch best;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::size_t at = frame.find(codes[i]);
    if (at == std::string_view::npos) continue;
    // The strict less-than keeps the earlier-listed code when two codes start at the same
    // position.
    if (best.code < 0 || at < best.position) best = {static_cast<int>(i), at};
  }
  return best;
}

std::string CodeArgument(std::string_view frame, const CodeMatch& match,
                         const std::vector<std::string>& codes) {
  if (match.code < 0) return {};
  // The argument starts right after the matched code's text, so for the code "ESPC K0" in "ESPC K0
  // 42" it is " 42", trimmed to "42".
  const std::size_t after = match.position + codes[static_cast<std::size_t>(match.code)].size();
  return std::string(common::Trim(frame.substr(after), " "));
}

}  // namespace benchor

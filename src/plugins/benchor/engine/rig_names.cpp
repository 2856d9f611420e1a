/*
 * Checks names the rig sends and time-stamps SSTO names. CheckedRigName refuses control characters
 * and any ':' while turning '\' into '/'. It then walks the '/'-separated parts, refusing any
 * empty, "." or ".." part, and finally converts the Latin-1 text to UTF-8. StampedName works on
 * its own and does not call CheckedRigName.
 */
#include "engine/rig_names.hpp"

#include <cstdio>

#include "engine/wire_text.hpp"

namespace benchor {

namespace {

// DEL (0x7F) counts alongside the bytes below space, and the unsigned cast keeps Latin-1 bytes
// above 0x7F from comparing as negative.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool PartAllowed(std::string_view part) { return !part.empty() && part != "." && part != ".."; }

}  // namespace

std::optional<std::string> CheckedRigName(std::string_view latin1Name) {
  if (latin1Name.empty()) return std::nullopt;
  std::string name(latin1Name);
  for (char& c : name) {
    // Refusing every ':' here rules out drive prefixes such as "C:" whichever separator follows
    // them.
    if (IsControl(c) || c == ':') return std::nullopt;
    if (c == '\\') c = '/';
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = std::string_view(name).substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!PartAllowed(part)) return std::nullopt;  // also catches a leading '/' (absolute)
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return FromLatin1(name);
}

std::string StampedName(const std::string& name, const std::tm& local) {
  static constexpr std::string_view kMarker = "_-1_-1_-1";
  // The search starts at index 2, so "a_-1_-1_-1" (marker at index 1) comes back unchanged.
  const std::size_t at = name.find(kMarker, 2);
  if (at == std::string::npos) return name;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // at + 1 keeps the marker's '_': in "ab_-1_-1_-1" the marker sits at 2, so "ab_" is kept and the
  // stamp follows it.
  return name.substr(0, at + 1) + stamp;
}

}  // namespace benchor

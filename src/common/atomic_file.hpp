// Whole-file replacement that never leaves a half-written file: the bytes go to a temporary
// file beside the target, which is then renamed over it. Used by the ini files and the
// registry store.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

class FileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces path by contents; an existing file keeps its permission bits. Raises
// FileWriteError and leaves the old file untouched when anything fails.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view contents);

// The whole file, or nullopt when it does not exist. Raises FileWriteError when it exists
// but cannot be read (so a caller never mistakes an unreadable file for an empty one).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace common

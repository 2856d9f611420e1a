// What every reader target shares: a scratch file for readers that take a path, and the rule
// that only a reader's documented error types may leave it (anything else escapes the target
// and libFuzzer reports it).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

// A file under the temporary folder, private to this process, rewritten for each input.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("reader-fuzz-" + std::to_string(::getpid()) + "-" + name)) {}
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  const std::string& Write(const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
      std::fprintf(stderr, "cannot write the scratch file %s\n", path_.c_str());
      std::abort();
    }
    text_ = path_.string();
    return text_;
  }
  std::filesystem::path Folder() const { return path_.parent_path(); }

 private:
  std::filesystem::path path_;
  std::string text_;
};

}  // namespace fuzz

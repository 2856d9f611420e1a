/*
 * Asks the dynamic loader which file holds an address and returns that file's folder, using the
 * loader's path as given when canonical fails.
 */
#include "common/code_folder.hpp"

#include <dlfcn.h>

namespace common {

std::filesystem::path FolderOfCode(const void* symbol) {
  Dl_info info{};
  if (::dladdr(symbol, &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) file = std::filesystem::path(info.dli_fname);
  return file.parent_path();
}

}  // namespace common

// Where the running code lives: the folder of the shared object (or program) that holds a
// given function, for libraries that load companions from their own folder.
#pragma once

#include <filesystem>

namespace common {

// The folder of the file that holds `symbol` (symbolic links resolved when they can be);
// empty when the loader cannot tell.
std::filesystem::path FolderOfCode(const void* symbol);

}  // namespace common

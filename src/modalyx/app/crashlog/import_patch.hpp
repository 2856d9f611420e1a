#pragma once

#include <link.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace crashlog {

// One image (program or shared library) loaded into this process.
struct LoadedImage {
  std::uintptr_t bias = 0;  // load address minus link address
  const ElfW(Phdr) * segments = nullptr;
  int segment_count = 0;
  std::string name;
};

std::vector<LoadedImage> LoadedImages();

// In the global offset table of `image`, which must import from `library` (named among the
// libraries it needs, or be that library itself; case is ignored), overwrites every slot that
// holds `old_fn`, or that still leads to the lazy-binding stub of the symbol `old_fn` is known by,
// with `new_fn`. Read-only slots are made writable for the write. True when one was replaced.
bool ReplaceImport(const LoadedImage& image, std::string_view library, void* old_fn, void* new_fn);

}  // namespace crashlog

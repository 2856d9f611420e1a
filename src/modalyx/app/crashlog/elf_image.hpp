#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "section_stream.hpp"

namespace crashlog {

// Reads an ELF file of this program's own machine and class, given as the file's bytes.

struct ElfCodeSegment {
  std::uint64_t image_vaddr = 0;  // link address of the first loadable segment (the image base)
  std::uint64_t vaddr = 0;        // link address of the first executable segment
  std::uint64_t size = 0;
};

bool ElfHeaderValid(ByteSpan file);
bool ElfTarget(ByteSpan file);
std::optional<ElfCodeSegment> ElfFindCodeSegment(ByteSpan file);

// A section's bytes as stored in the file. Raises "Resource not found" for bytes that are no
// ELF file, "Unknown target" for another machine or class, "Section not found" otherwise.
class ElfSectionStream : public SectionStream {
 public:
  ElfSectionStream(ByteSpan file, std::string_view section_name);

  std::uint64_t FileOffset() const { return file_offset_; }

 private:
  std::uint64_t file_offset_ = 0;
};

}  // namespace crashlog

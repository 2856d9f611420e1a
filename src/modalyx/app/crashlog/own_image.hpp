#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crashlog {

// Where the running program lies in memory.
struct OwnImage {
  std::uintptr_t base = 0;         // address of the first loaded byte (the ELF header)
  std::uintptr_t code_offset = 0;  // first executable segment, relative to base
  std::string path;                // file of the program
};

const OwnImage& ThisProgram();

// The bytes of a section of the running program's file; none when it has no such section.
std::optional<std::string> ReadOwnSection(std::string_view name);

// The program's file name without extension.
std::string ProgramTitle();

}  // namespace crashlog

/*
 * Reads ELF files passed in as bytes. Each header read checks its offset and size against the span
 * and yields nothing when they fall outside it. The header checks accept only files of this
 * program's machine and class in little-endian order. Both the code-segment search and the section
 * stream build on those checks. The stream finds its section by name through the section-name
 * string table.
 */
#include "elf_image.hpp"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace crashlog {
namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kOwnMachine = EM_X86_64;
#elif defined(__i386__)
constexpr std::uint16_t kOwnMachine = EM_386;
#elif defined(__aarch64__)
constexpr std::uint16_t kOwnMachine = EM_AARCH64;
#else
#error "crashlog: unsupported machine"
#endif

// Checking offset first and then comparing size with the remainder keeps offset + size from
// overflowing. For a 64-byte file, offset 60 with size 4 fits, but offset 60 with size 8 does not.
bool Readable(ByteSpan file, std::uint64_t offset, std::uint64_t size) {
  return offset <= file.size() && size <= file.size() - offset;
}

template <typename T>
std::optional<T> ReadAt(ByteSpan file, std::uint64_t offset) {
  if (!Readable(file, offset, sizeof(T))) return std::nullopt;
  // Copied with memcpy, so the bytes in the span need no particular alignment for T.
  T value;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return value;
}

std::optional<ElfW(Shdr)> SectionHeader(ByteSpan file, const ElfW(Ehdr) & header, unsigned index) {
  // Tables whose entry size differs from this build's section header are rejected, because entries
  // are read as ElfW(Shdr).
  if (index >= header.e_shnum || header.e_shentsize != sizeof(ElfW(Shdr))) return std::nullopt;
  return ReadAt<ElfW(Shdr)>(file, header.e_shoff + std::uint64_t{index} * sizeof(ElfW(Shdr)));
}

std::string_view SectionName(ByteSpan file, const ElfW(Shdr) & names, std::uint32_t offset) {
  if (offset >= names.sh_size || !Readable(file, names.sh_offset, names.sh_size)) return {};
  const char* first = reinterpret_cast<const char*>(file.data() + names.sh_offset + offset);
  const std::size_t limit = names.sh_size - offset;
  // strnlen is bounded by the rest of the table, so a name with no terminating zero ends at the
  // table's end.
  return std::string_view(first, strnlen(first, limit));
}

std::optional<ElfW(Shdr)> FindSection(ByteSpan file, std::string_view name) {
  const auto header = ReadAt<ElfW(Ehdr)>(file, 0);
  const auto names = SectionHeader(file, *header, header->e_shstrndx);
  if (!names) return std::nullopt;
  // Index 0 is the reserved null section, so the search starts at 1. An unreadable header ends the
  // search with nothing found.
  for (unsigned i = 1; i < header->e_shnum; ++i) {
    const auto section = SectionHeader(file, *header, i);
    if (!section) return std::nullopt;
    if (SectionName(file, *names, section->sh_name) == name) return section;
  }
  return std::nullopt;
}

}  // namespace

bool ElfHeaderValid(ByteSpan file) {
  const auto header = ReadAt<ElfW(Ehdr)>(file, 0);
  return header && std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0;
}

bool ElfTarget(ByteSpan file) {
  const auto header = ReadAt<ElfW(Ehdr)>(file, 0);
  return header && header->e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
         header->e_ident[EI_DATA] == ELFDATA2LSB && header->e_machine == kOwnMachine;
}

std::optional<ElfCodeSegment> ElfFindCodeSegment(ByteSpan file) {
  if (!ElfHeaderValid(file) || !ElfTarget(file)) return std::nullopt;
  const auto header = ReadAt<ElfW(Ehdr)>(file, 0);
  std::optional<std::uint64_t> image_vaddr;
  for (unsigned i = 0; i < header->e_phnum; ++i) {
    const auto segment =
        ReadAt<ElfW(Phdr)>(file, header->e_phoff + std::uint64_t{i} * sizeof(ElfW(Phdr)));
    if (!segment) return std::nullopt;
    if (segment->p_type != PT_LOAD) continue;
    // The first loadable segment's address minus its file offset gives the image's link base. For
    // example, address 0x400040 at offset 0x40 gives 0x400000.
    if (!image_vaddr) image_vaddr = segment->p_vaddr - segment->p_offset;
    // Returns the first executable PT_LOAD segment, paired with the base taken from the first
    // loadable segment, which may be this same segment.
    if (segment->p_flags & PF_X) {
      return ElfCodeSegment{*image_vaddr, segment->p_vaddr, segment->p_memsz};
    }
  }
  return std::nullopt;
}

ElfSectionStream::ElfSectionStream(ByteSpan file, std::string_view section_name) {
  if (!ElfHeaderValid(file)) throw SectionError("Resource not found");
  if (!ElfTarget(file)) throw SectionError("Unknown target");
  const auto section = FindSection(file, section_name);
  // SHT_NOBITS sections occupy no bytes in the file, so they count as not found.
  if (!section || section->sh_type == SHT_NOBITS) throw SectionError("Section not found");
  if (!Readable(file, section->sh_offset, section->sh_size)) {
    throw SectionError("Section data lies outside the image");
  }
  file_offset_ = section->sh_offset;
  SetBytes(file.subspan(section->sh_offset, section->sh_size));
}

}  // namespace crashlog

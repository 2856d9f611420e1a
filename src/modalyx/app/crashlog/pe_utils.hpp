/*
 * Declares readers for a 32-bit x86 PE image laid out as loaded, so a section's bytes are found at
 * its virtual address. PeMapImgNtHeaders32 locates the NT headers and must come first, because
 * every other look-up takes its result. PeMapImgTarget checks the machine, PeMapImgSections32
 * lists the section table, and the two Find functions pick one section by name. TPeSectionStream
 * puts these together: it opens one named section of an image and exposes its bytes through the
 * read-only SectionStream.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "section_stream.hpp"

namespace crashlog {

// Images here are laid out as loaded: a section's data lies at its virtual address.

inline constexpr std::uint16_t kPeMachineI386 = 0x14C;

// The COFF file header that follows the four-byte PE signature; machine sits 4 bytes and
// size_of_optional_header 20 bytes past the signature start.
struct PeFileHeader {
  std::uint16_t machine = 0;
  std::uint16_t number_of_sections = 0;
  std::uint32_t time_date_stamp = 0;
  std::uint32_t pointer_to_symbol_table = 0;
  std::uint32_t number_of_symbols = 0;
  std::uint16_t size_of_optional_header = 0;
  std::uint16_t characteristics = 0;
};

struct PeNtHeaders32 {
  std::uint32_t offset = 0;  // of the "PE\0\0" signature within the image
  PeFileHeader file_header;
};

// The 40-byte section header, field for field.
struct PeSectionHeader {
  std::array<char, 8> name{};
  std::uint32_t virtual_size = 0;
  std::uint32_t virtual_address = 0;
  std::uint32_t size_of_raw_data = 0;
  std::uint32_t pointer_to_raw_data = 0;
  std::uint32_t pointer_to_relocations = 0;
  std::uint32_t pointer_to_linenumbers = 0;
  std::uint16_t number_of_relocations = 0;
  std::uint16_t number_of_linenumbers = 0;
  std::uint32_t characteristics = 0;
};

// Section table entries lie this far apart. The table starts 24 bytes past the signature, plus
// size_of_optional_header.
inline constexpr std::size_t kPeSectionHeaderSize = 40;

std::optional<PeNtHeaders32> PeMapImgNtHeaders32(ByteSpan image);
bool PeMapImgTarget(const PeNtHeaders32& headers);
std::vector<PeSectionHeader> PeMapImgSections32(ByteSpan image, const PeNtHeaders32& headers);
// The tests expect the name to be compared over all eight bytes: "LONGNAME" matches without a
// terminator, while "MAP" and "LONGNAMEX" do not. With duplicate names, the first entry wins.
std::optional<PeSectionHeader> PeMapImgFindSection32(ByteSpan image, const PeNtHeaders32& headers,
                                                     std::string_view name);
std::optional<PeSectionHeader> PeMapImgFindSectionFromModule(ByteSpan image, std::string_view name);

class TPeSectionStream : public SectionStream {
 public:
  // The tests expect SectionError with "Unknown target", "Resource not found", "Section not found"
  // or "Section data lies outside the image". The stream covers the smaller of virtual_size and
  // size_of_raw_data.
  TPeSectionStream(ByteSpan image, std::string_view section_name);

  std::uintptr_t ImageBase() const { return image_base_; }
  const PeSectionHeader& SectionHeader() const { return section_header_; }

 private:
  // The address of the image's first byte, as the tests compare it with image.data().
  std::uintptr_t image_base_ = 0;
  PeSectionHeader section_header_;
};

}  // namespace crashlog

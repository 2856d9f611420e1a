/*
 * Reads the headers and section table of a 32-bit PE image held in memory. PeMapImgNtHeaders32
 * checks the MZ signature, follows the offset stored at 0x3C to the PE signature and decodes the
 * 20-byte file header. The section headers follow the optional header, whose size comes from the
 * file header. TPeSectionStream combines these steps: it rejects images built for any machine
 * other than i386 and exposes the named section's bytes. Each read is preceded by a Readable
 * check.
 */
#include "pe_utils.hpp"

#include <algorithm>
#include <cstring>

namespace crashlog {
namespace {

constexpr std::size_t kDosHeaderOffsetField = 0x3C;
constexpr std::size_t kFileHeaderSize = 20;

// Comparing against size minus offset avoids overflow in offset + size. In a 0x100-byte image,
// offset 0xF0 with size 0x20 fails, since 0x20 > 0x10.
bool Readable(ByteSpan image, std::size_t offset, std::size_t size) {
  return offset <= image.size() && size <= image.size() - offset;
}

template <typename T>
T ReadLe(ByteSpan image, std::size_t offset) {
  T value{};
  std::memcpy(&value, image.data() + offset, sizeof(T));
  return value;
}

PeFileHeader ReadFileHeader(ByteSpan image, std::size_t at) {
  PeFileHeader h;
  h.machine = ReadLe<std::uint16_t>(image, at);
  h.number_of_sections = ReadLe<std::uint16_t>(image, at + 2);
  h.time_date_stamp = ReadLe<std::uint32_t>(image, at + 4);
  h.pointer_to_symbol_table = ReadLe<std::uint32_t>(image, at + 8);
  h.number_of_symbols = ReadLe<std::uint32_t>(image, at + 12);
  h.size_of_optional_header = ReadLe<std::uint16_t>(image, at + 16);
  h.characteristics = ReadLe<std::uint16_t>(image, at + 18);
  return h;
}

PeSectionHeader ReadSectionHeader(ByteSpan image, std::size_t at) {
  PeSectionHeader s;
  std::memcpy(s.name.data(), image.data() + at, s.name.size());
  s.virtual_size = ReadLe<std::uint32_t>(image, at + 8);
  s.virtual_address = ReadLe<std::uint32_t>(image, at + 12);
  s.size_of_raw_data = ReadLe<std::uint32_t>(image, at + 16);
  s.pointer_to_raw_data = ReadLe<std::uint32_t>(image, at + 20);
  s.pointer_to_relocations = ReadLe<std::uint32_t>(image, at + 24);
  s.pointer_to_linenumbers = ReadLe<std::uint32_t>(image, at + 28);
  s.number_of_relocations = ReadLe<std::uint16_t>(image, at + 32);
  s.number_of_linenumbers = ReadLe<std::uint16_t>(image, at + 34);
  s.characteristics = ReadLe<std::uint32_t>(image, at + 36);
  return s;
}

// Stored names are padded with zeros to eight bytes, so ".text" is padded the same way before
// comparing. Names longer than eight never match.
bool NameEquals(const std::array<char, 8>& stored, std::string_view name) {
  if (name.size() > stored.size()) return false;
  std::array<char, 8> padded{};
  std::copy(name.begin(), name.end(), padded.begin());
  return padded == stored;
}

}  // namespace

std::optional<PeNtHeaders32> PeMapImgNtHeaders32(ByteSpan image) {
  if (!Readable(image, 0, kDosHeaderOffsetField + 4)) return std::nullopt;
  if (image[0] != 'M' || image[1] != 'Z') return std::nullopt;
  const auto offset = ReadLe<std::uint32_t>(image, kDosHeaderOffsetField);
  // An offset of zero is refused. The signature and the whole file header must also fit in the
  // image.
  if (offset == 0 || !Readable(image, offset, 4 + kFileHeaderSize)) return std::nullopt;
  if (std::memcmp(image.data() + offset, "PE\0\0", 4) != 0) return std::nullopt;
  return PeNtHeaders32{offset, ReadFileHeader(image, offset + 4)};
}

bool PeMapImgTarget(const PeNtHeaders32& headers) {
  return headers.file_header.machine == kPeMachineI386;
}

std::vector<PeSectionHeader> PeMapImgSections32(ByteSpan image, const PeNtHeaders32& headers) {
  // At offset 0x80 with a 0xE0-byte optional header, the first section header starts at 0x80 + 4 +
  // 20 + 0xE0 = 0x178.
  const std::size_t first =
      headers.offset + 4 + kFileHeaderSize + headers.file_header.size_of_optional_header;
  std::vector<PeSectionHeader> sections;
  for (std::size_t i = 0; i < headers.file_header.number_of_sections; ++i) {
    const std::size_t at = first + i * kPeSectionHeaderSize;
    // A truncated table yields the sections that fit, not a failure.
    if (!Readable(image, at, kPeSectionHeaderSize)) break;
    sections.push_back(ReadSectionHeader(image, at));
  }
  return sections;
}

std::optional<PeSectionHeader> PeMapImgFindSection32(ByteSpan image, const PeNtHeaders32& headers,
                                                     std::string_view name) {
  for (const PeSectionHeader& section : PeMapImgSections32(image, headers)) {
    if (NameEquals(section.name, name)) return section;
  }
  return std::nullopt;
}

std::optional<PeSectionHeader> PeMapImgFindSectionFromModule(ByteSpan image,
                                                             std::string_view name) {
  const auto headers = PeMapImgNtHeaders32(image);
  if (!headers) return std::nullopt;
  return PeMapImgFindSection32(image, *headers, name);
}

TPeSectionStream::TPeSectionStream(ByteSpan image, std::string_view section_name)
    : image_base_(reinterpret_cast<std::uintptr_t>(image.data())) {
  const auto headers = PeMapImgNtHeaders32(image);
  if (!headers) throw SectionError("Resource not found");
  if (!PeMapImgTarget(*headers)) throw SectionError("Unknown target");
  const auto section = PeMapImgFindSection32(image, *headers, section_name);
  if (!section) throw SectionError("Section not found");
  section_header_ = *section;
  // The section is read at its virtual address, so `image` is taken as laid out in memory. Virtual
  // size 0x1234 with raw size 0x1400 gives 0x1234 bytes.
  const std::size_t size = std::min(section->virtual_size, section->size_of_raw_data);
  if (!Readable(image, section->virtual_address, size)) {
    throw SectionError("Section data lies outside the image");
  }
  SetBytes(image.subspan(section->virtual_address, size));
}

}  // namespace crashlog

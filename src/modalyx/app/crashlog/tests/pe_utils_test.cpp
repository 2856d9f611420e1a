/*
 * Tests the PE helpers on images built in memory. MakeImage writes "MZ" with the header offset at
 * 0x3C, then the PE signature and file header, then a section table. It fills each section's data
 * at its virtual address with a marker byte. The tests check header location and target, exact
 * eight-byte name search, the stream's size rule and read-only behaviour, and the message for each
 * damaged image.
 */
#include "crashlog/pe_utils.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace crashlog {
namespace {

// fill marks the section's bytes, so a read shows which section it came from.
struct SyntheticSection {
  std::string name;
  std::uint32_t virtual_address;
  std::uint32_t virtual_size;
  std::uint32_t raw_size;
  char fill;
};

// Where the PE signature is placed; the value is stored at 0x3C.
constexpr std::uint32_t kNtOffset = 0x80;
// The size of a 32-bit optional header; the section table follows right after it.
constexpr std::uint16_t kOptionalHeaderSize = 0xE0;

void Put16(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t v) {
  std::memcpy(image.data() + at, &v, 2);
}
void Put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
  std::memcpy(image.data() + at, &v, 4);
}

// A loaded-layout image: DOS stub, NT headers, section table, each section's data at its
// virtual address.
std::vector<std::uint8_t> MakeImage(std::uint16_t machine,
                                    const std::vector<SyntheticSection>& sections) {
  // Starts at 0x1000 so the headers fit, then grows to the highest section end: LONGNAME ends at
  // 0x4000 + 0x20 = 0x4020.
  std::vector<std::uint8_t> image(0x1000, 0);
  for (const SyntheticSection& s : sections) {
    image.resize(std::max<std::size_t>(image.size(), s.virtual_address + s.virtual_size));
  }
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, kNtOffset);
  std::memcpy(image.data() + kNtOffset, "PE\0\0", 4);
  // Machine at signature + 4, section count at + 6, optional header size at + 20.
  Put16(image, kNtOffset + 4, machine);
  Put16(image, kNtOffset + 6, static_cast<std::uint16_t>(sections.size()));
  Put16(image, kNtOffset + 20, kOptionalHeaderSize);
  // The section table start: 0x80 + 24 + 0xE0 = 0x178.
  std::size_t at = kNtOffset + 24 + kOptionalHeaderSize;
  for (const SyntheticSection& s : sections) {
    // Eight-character names get no terminator; shorter names are followed by zero bytes already in
    // the image.
    std::memcpy(image.data() + at, s.name.data(), std::min<std::size_t>(8, s.name.size()));
    Put32(image, at + 8, s.virtual_size);
    Put32(image, at + 12, s.virtual_address);
    // pointer_to_raw_data stays zero, because in the loaded layout data is read at
    // virtual_address.
    Put32(image, at + 16, s.raw_size);
    std::memset(image.data() + s.virtual_address, s.fill, s.virtual_size);
    at += kPeSectionHeaderSize;
  }
  return image;
}

// Covers a raw size below the virtual size, a duplicate name and a full eight-character name.
const std::vector<SyntheticSection> kSections = {
    {".text", 0x1000, 0x200, 0x200, 'T'},
    {"MAPFILE", 0x2000, 0x180, 0x100, 'M'},  // raw size smaller than virtual size
    {"MAPFILE", 0x3000, 0x10, 0x10, 'X'},    // a second one with the same name is never used
    {"LONGNAME", 0x4000, 0x20, 0x40, 'L'},   // eight characters, no terminator
};

TEST(PeUtilsTest, FindsSectionsByTheirEightCharacterName) {
  const auto image = MakeImage(kPeMachineI386, kSections);
  const auto headers = PeMapImgNtHeaders32(image);
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->offset, kNtOffset);
  EXPECT_TRUE(PeMapImgTarget(*headers));
  EXPECT_EQ(PeMapImgSections32(image, *headers).size(), kSections.size());
  const auto map = PeMapImgFindSection32(image, *headers, "MAPFILE");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->virtual_address, 0x2000u);
  // Only an exact eight-byte match counts: "LONGNAMEX" is too long, "MAP" is only a prefix, and
  // ".data" is absent.
  ASSERT_TRUE(PeMapImgFindSectionFromModule(image, "LONGNAME"));
  EXPECT_FALSE(PeMapImgFindSectionFromModule(image, "LONGNAMEX"));
  EXPECT_FALSE(PeMapImgFindSectionFromModule(image, "MAP"));
  EXPECT_FALSE(PeMapImgFindSectionFromModule(image, ".data"));
}

TEST(PeUtilsTest, SectionStreamCoversTheSmallerOfVirtualAndRawSize) {
  const auto image = MakeImage(kPeMachineI386, kSections);
  TPeSectionStream stream(image, "MAPFILE");
  EXPECT_EQ(stream.ImageBase(), reinterpret_cast<std::uintptr_t>(image.data()));
  EXPECT_EQ(stream.SectionHeader().virtual_address, 0x2000u);
  // min(virtual 0x180, raw 0x100) = 0x100.
  ASSERT_EQ(stream.Size(), 0x100);
  std::string bytes(0x200, '\0');
  EXPECT_EQ(stream.Read(bytes.data(), bytes.size()), 0x100u);
  EXPECT_EQ(bytes.substr(0, 0x100), std::string(0x100, 'M'));
  // At the end, a read returns 0 bytes.
  EXPECT_EQ(stream.Read(bytes.data(), 1), 0u);
  EXPECT_EQ(stream.Seek(-4, SeekOrigin::kEnd), 0xFC);
  EXPECT_EQ(stream.Read(bytes.data(), 16), 4u);

  TPeSectionStream long_name(image, "LONGNAME");
  // Here raw 0x40 exceeds virtual 0x20, so the virtual size wins.
  EXPECT_EQ(long_name.Size(), 0x20);
}

TEST(PeUtilsTest, SectionStreamIsReadOnly) {
  const auto image = MakeImage(kPeMachineI386, kSections);
  TPeSectionStream stream(image, "MAPFILE");
  const char data[4] = {1, 2, 3, 4};
  try {
    stream.Write(data, sizeof data);
    FAIL() << "writing must raise";
  } catch (const SectionError& e) {
    EXPECT_STREQ(e.what(), "Read only stream");
  }
  std::string first(1, '\0');
  // The failed write left the position at 0, so the first byte is the section's fill 'M'.
  stream.Read(first.data(), 1);
  EXPECT_EQ(first[0], 'M');
}

std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> image, std::size_t at,
                                  std::uint8_t value) {
  image[at] = value;
  return image;
}

TEST(PeUtilsTest, SectionStreamRefusesUnusableImages) {
  const auto good = MakeImage(kPeMachineI386, kSections);
  std::vector<std::uint8_t> no_offset = good;
  Put32(no_offset, 0x3C, 0);
  std::vector<std::uint8_t> offset_outside = good;
  // A header offset far past the end of the image.
  Put32(offset_outside, 0x3C, 0x7FFFFFF0);
  std::vector<std::uint8_t> data_outside = good;
  // Points at the virtual_address field of the second table entry, the first MAPFILE, and moves
  // its data past the image end.
  Put32(data_outside, kNtOffset + 24 + kOptionalHeaderSize + kPeSectionHeaderSize + 12, 0x900000);
  // Each damaged image and the message it must raise. Every header-level failure shares "Resource
  // not found", and 0x8664 is not the i386 machine.
  const struct {
    const char* what;
    std::vector<std::uint8_t> image;
    const char* section;
    const char* error;
  } cases[] = {
      {"x86-64 image", MakeImage(0x8664, kSections), "MAPFILE", "Unknown target"},
      {"no MZ", Patched(good, 0, 'X'), "MAPFILE", "Resource not found"},
      {"no header offset", no_offset, "MAPFILE", "Resource not found"},
      {"header offset outside", offset_outside, "MAPFILE", "Resource not found"},
      {"no PE signature", Patched(good, kNtOffset + 1, 'X'), "MAPFILE", "Resource not found"},
      {"too short", std::vector<std::uint8_t>{'M', 'Z'}, "MAPFILE", "Resource not found"},
      {"empty", {}, "MAPFILE", "Resource not found"},
      {"missing section", good, ".rsrc", "Section not found"},
      {"data outside", data_outside, "MAPFILE", "Section data lies outside the image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // All checks happen in the constructor, so reaching the next line means nothing was raised.
      TPeSectionStream stream(c.image, c.section);
      ADD_FAILURE() << "no error raised";
    } catch (const SectionError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace crashlog

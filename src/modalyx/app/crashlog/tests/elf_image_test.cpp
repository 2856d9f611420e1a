#include "crashlog/elf_image.hpp"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crashlog/map_file.hpp"
#include "crashlog/own_image.hpp"

namespace crashlog {
namespace {

std::vector<std::uint8_t> OwnFile() {
  std::ifstream in(ThisProgram().path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Raised(const std::vector<std::uint8_t>& file, const char* section) {
  try {
    ElfSectionStream stream(file, section);
  } catch (const SectionError& e) {
    return e.what();
  }
  return "nothing raised";
}

TEST(ElfImageTest, ReadsTheEmbeddedMapOfThisProgram) {
  const std::vector<std::uint8_t> file = OwnFile();
  ElfSectionStream stream(file, kMapSectionName);
  ASSERT_GT(stream.Size(), 0);
  const auto own = ReadOwnSection(kMapSectionName);
  ASSERT_TRUE(own);
  EXPECT_EQ(static_cast<std::int64_t>(own->size()), stream.Size());
  EXPECT_NE(Inflate(*own).find("Publics by Value"), std::string::npos);
  EXPECT_FALSE(ReadOwnSection("NOSUCHSECTION"));
}

TEST(ElfImageTest, CodeSegmentOfTheFileMatchesTheLoadedProgram) {
  const auto segment = ElfFindCodeSegment(OwnFile());
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->vaddr - segment->image_vaddr, ThisProgram().code_offset);
  const auto here = reinterpret_cast<std::uintptr_t>(&OwnFile);
  EXPECT_LT(GetMapAddressFromAddress(here), segment->size);
}

TEST(ElfImageTest, RefusesUnusableFilesAndWrites) {
  const std::vector<std::uint8_t> file = OwnFile();
  std::vector<std::uint8_t> other_machine = file;
  const std::uint16_t arm = EM_ARM;
  std::memcpy(other_machine.data() + offsetof(ElfW(Ehdr), e_machine), &arm, sizeof arm);
  std::vector<std::uint8_t> truncated(file.begin(), file.begin() + 4096);
  EXPECT_EQ(Raised({}, "MAPFILE"), "Resource not found");
  EXPECT_EQ(Raised({'M', 'Z', 0, 0}, "MAPFILE"), "Resource not found");
  EXPECT_EQ(Raised(other_machine, "MAPFILE"), "Unknown target");
  EXPECT_EQ(Raised(file, "NOSUCHSECTION"), "Section not found");
  EXPECT_EQ(Raised(truncated, "MAPFILE"), "Section not found");

  ElfSectionStream stream(file, kMapSectionName);
  EXPECT_THROW(stream.Write("x", 1), SectionError);
}

}  // namespace
}  // namespace crashlog

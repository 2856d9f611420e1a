/*
 * Tests the ELF side of the crash log against this test program's own executable, read from disk.
 * It opens the embedded map section by name and checks it against the copy read from the loaded
 * program. It checks that the file's code segment lines up with where the program was loaded, and
 * verifies the ordering the map look-ups rely on. It also checks the error message for each kind
 * of unusable input.
 */
#include "crashlog/elf_image.hpp"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "crashlog/link_map.hpp"
#include "crashlog/map_file.hpp"
#include "crashlog/own_image.hpp"

namespace crashlog {
namespace {

// The whole executable as bytes; if the file cannot be opened, this is an empty vector.
std::vector<std::uint8_t> OwnFile() {
  std::ifstream in(ThisProgram().path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the SectionError message raised by opening the section, or "nothing raised". A missing
// throw then shows up as a text mismatch.
std::string Raised(const std::vector<std::uint8_t>& file, const char* section) {
  try {
    ElfSectionStream stream(file, section);
  } catch (const SectionError& e) {
    return e.what();
  }
  return "nothing raised";
}

// The map section read from the file must be as large as the copy read from the loaded program. It
// must also inflate to text with the "Publics by Value" table, which shows it holds the compressed
// map.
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
  // The code segment's offset from the image start must equal the offset the loaded program uses,
  // so map addresses taken from either agree.
  EXPECT_EQ(segment->vaddr - segment->image_vaddr, ThisProgram().code_offset);
  const auto here = reinterpret_cast<std::uintptr_t>(&OwnFile);
  // This function's own address must map to a point inside the code segment.
  EXPECT_LT(GetMapAddressFromAddress(here), segment->size);
}

// What the look-ups rely on: procedures ascending, units ascending and apart, every unit with
// line records in ascending order, everything inside the code segment.
TEST(ElfImageTest, EmbeddedMapIsOrderedAndInsideTheCodeSegment) {
  const auto segment = ElfFindCodeSegment(OwnFile());
  ASSERT_TRUE(segment);
  LinkMap map;
  map.Parse(Inflate(*ReadOwnSection(kMapSectionName)));
  ASSERT_TRUE(map.Loaded());
  for (std::size_t i = 1; i < map.Procs().size(); ++i) {
    ASSERT_LE(map.Procs()[i - 1].address, map.Procs()[i].address) << map.Procs()[i].name;
  }
  std::map<std::string, MapAddress> last_line_address;
  for (const LineRecord& record : map.Lines()) {
    // emplace stores the first address of a new unit. For a known unit, the record must be
    // strictly above the previous one, so two records at the same address fail.
    auto [last, first_of_unit] = last_line_address.emplace(record.unit, record.address);
    ASSERT_TRUE(first_of_unit || last->second < record.address) << record.unit;
    last->second = record.address;
  }
  for (std::size_t i = 0; i < map.Units().size(); ++i) {
    const UnitRecord& unit = map.Units()[i];
    ASSERT_LT(unit.start, unit.end) << unit.name;
    ASSERT_LE(unit.end, segment->size) << unit.name;
    if (i > 0) {
      // Units may touch, with one unit's end equal to the next unit's start, but must not overlap.
      ASSERT_LE(map.Units()[i - 1].end, unit.start) << unit.name;
    }
    // Every unit must own at least one line record.
    ASSERT_TRUE(last_line_address.count(unit.name)) << unit.name;
  }
}

TEST(ElfImageTest, RefusesUnusableFilesAndWrites) {
  const std::vector<std::uint8_t> file = OwnFile();
  std::vector<std::uint8_t> other_machine = file;
  const std::uint16_t arm = EM_ARM;
  // Overwrites e_machine in the ELF header, so the file reads as an ARM file and must be refused
  // with "Unknown target".
  std::memcpy(other_machine.data() + offsetof(ElfW(Ehdr), e_machine), &arm, sizeof arm);
  // A file cut to its first 4096 bytes is expected to report the section as missing, not fail on
  // the header.
  std::vector<std::uint8_t> truncated(file.begin(), file.begin() + 4096);
  EXPECT_EQ(Raised({}, "MAPFILE"), "Resource not found");
  // Input too short for an ELF header, or starting with "MZ" instead of the ELF signature, is
  // reported as "Resource not found".
  EXPECT_EQ(Raised({'M', 'Z', 0, 0}, "MAPFILE"), "Resource not found");
  EXPECT_EQ(Raised(other_machine, "MAPFILE"), "Unknown target");
  EXPECT_EQ(Raised(file, "NOSUCHSECTION"), "Section not found");
  EXPECT_EQ(Raised(truncated, "MAPFILE"), "Section not found");

  ElfSectionStream stream(file, kMapSectionName);
  EXPECT_THROW(stream.Write("x", 1), SectionError);
}

}  // namespace
}  // namespace crashlog

/*
 * Tests LinkMap, the parser of the text map, and the program-wide map loader. LinkMap reads three
 * tables for segment 0001 only: unit ranges from the detailed segment map, procedures from
 * "Publics by Value", and line records. The tests also cover how look-ups choose unit, procedure
 * and line for an address, when the map counts as not loaded, lines split across read chunks, and
 * malformed lines. ProgramMapTest feeds the loader compressed text and catches warnings through a
 * handler. It checks GetExcStr texts and what happens on a missing or damaged map.
 */
#include "crashlog/link_map.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "crashlog/crash_log.hpp"
#include "crashlog/map_file.hpp"
#include "crashlog/own_image.hpp"
#include "map_fixture.hpp"

namespace crashlog {
namespace {

using crashlog_test::Compressed;
using crashlog_test::SampleMapText;
using crashlog_test::Without;

// Parses text held in a string.
LinkMap Parsed(const std::string& text) {
  LinkMap map;
  map.Parse(text);
  return map;
}

// The segment 0002 entries and the "Publics by Name" list are ignored. A unit's end is its start
// plus its length: Beta spans 0x100 + 0x80 = 0x180.
TEST(LinkMapTest, ReadsTheThreeTablesOfSegmentOneOnly) {
  const LinkMap map = Parsed(SampleMapText());
  ASSERT_EQ(map.Units().size(), 2u);
  EXPECT_EQ(map.Units()[0].name, "Alpha");
  EXPECT_EQ(map.Units()[0].start, 0x0u);
  EXPECT_EQ(map.Units()[0].end, 0x100u);
  EXPECT_EQ(map.Units()[1].name, "Beta");
  EXPECT_EQ(map.Units()[1].end, 0x180u);

  ASSERT_EQ(map.Procs().size(), 3u);
  EXPECT_EQ(map.Procs()[1].name, "Alpha.Second");
  EXPECT_EQ(map.Procs()[1].address, 0x40u);
  EXPECT_EQ(map.Procs()[2].name, "Beta.Run");

  // Nine records: six for Alpha and three for Beta, in file order.
  ASSERT_EQ(map.Lines().size(), 9u);
  EXPECT_EQ(map.Lines()[5].unit, "Alpha");
  EXPECT_EQ(map.Lines()[5].line, "22");
  EXPECT_EQ(map.Lines()[5].address, 0xF0u);
  EXPECT_EQ(map.Lines()[6].unit, "Beta");
  EXPECT_EQ(map.Lines()[6].line, "5");
  EXPECT_TRUE(map.Loaded());
}

// One expected look-up; an empty string means nothing was found.
struct LookupCase {
  MapAddress m;
  const char* unit;
  const char* proc;
  const char* line;
};

TEST(LinkMapTest, LooksUpUnitProcedureAndLine) {
  const LinkMap map = Parsed(SampleMapText());
  // A line is given only when the address lies after one record and at or before the next record
  // of the same unit; the earlier record's line is returned. So 0x20 gives 11, while 0x100 and
  // 0x180 give none. The procedure is the last one at or below the address, with no upper limit.
  // Units include their end, but at a shared boundary the later unit wins.
  const LookupCase cases[] = {
      {0x15, "Alpha", "Alpha.First", "11"},   // between two line records: the earlier one
      {0x20, "Alpha", "Alpha.First", "11"},   // on a record: the record before it
      {0x45, "Alpha", "Alpha.Second", "20"},  //
      {0x100, "Beta", "Beta.Run", ""},        // shared boundary: the later unit; no earlier line
      {0x150, "Beta", "Beta.Run", "6"},       // inside the last unit
      {0x180, "Beta", "Beta.Run", ""},        // end of the last unit, after its last line record
      {0x181, "", "Beta.Run", ""},            // beyond every unit
      {0xFFFFFFFFFFFFull, "", "Beta.Run", ""},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "m=0x" << std::hex << c.m);
    EXPECT_EQ(map.GetModuleNameFromAddress(c.m), c.unit);
    EXPECT_EQ(map.GetProcNameFromAddress(c.m), c.proc);
    EXPECT_EQ(map.GetLineNumberFromAddress(c.m), c.line);
  }
}

TEST(LinkMapTest, IsNotLoadedWithoutAnyOfTheTables) {
  const std::string text = SampleMapText();
  // Removes the unit lines of segment 1 together with the data-segment line, up to the by-name
  // heading.
  const std::string without_units =
      Without(text, " 0001:00000000 00000100", "\r\n  Address             Publics by Name");
  const std::string without_procs =
      Without(text, " 0001:00000000       Alpha.First", "\r\nLine numbers for Alpha");
  const std::string without_lines = Without(text, "Line numbers for Alpha", "Bound resource");
  for (const std::string* variant : {&without_units, &without_procs, &without_lines}) {
    EXPECT_FALSE(Parsed(*variant).Loaded());
  }
}

// Builds text whose CR falls on the last byte of the first chunk and whose LF falls on the next
// chunk's first byte. The line must still split there. A final line with no CR LF must still be
// parsed.
TEST(LinkMapTest, SplitsLinesAcrossChunkBoundariesAndReadsALastLineWithoutEnd) {
  std::string text = "  Address             Publics by Value\r\n";
  int count = 0;
  // Grow until one line's CR is the last byte of the first chunk and its LF the next's first.
  while (text.size() < LinkMap::kChunkSize - 100) {
    text += " 0001:" + std::string(8, '0') + "       Proc" + std::to_string(count++) + "\r\n";
  }
  const std::string head = " 0001:00000100       ";
  // Makes the CR land at index kChunkSize - 1. The text so far, plus head, plus the name, fills
  // exactly kChunkSize - 1 bytes.
  const std::size_t name_length = LinkMap::kChunkSize - 1 - text.size() - head.size();
  text += head + std::string(name_length, 'N') + "\r\n";
  ASSERT_EQ(text[LinkMap::kChunkSize - 1], '\r');
  text += "Line numbers for Alpha(a.pas) segment .text\r\n";
  text += "    30 0001:00000300";  // no CR LF

  std::istringstream stream(text);
  LinkMap map;
  map.Parse(stream);
  // Every filler procedure plus the long-named one, so none was lost or merged at the chunk
  // boundary.
  ASSERT_EQ(map.Procs().size(), static_cast<std::size_t>(count) + 1);
  EXPECT_EQ(map.Procs().back().name, std::string(name_length, 'N'));
  ASSERT_EQ(map.Lines().size(), 1u);
  EXPECT_EQ(map.Lines()[0].line, "30");
  EXPECT_EQ(map.Lines()[0].address, 0x300u);
}

// A non-hex address and cut-off addresses are skipped line by line or pair by pair. Good pairs on
// the same line survive.
TEST(LinkMapTest, SkipsMalformedDataLinesAndKeepsTheRest) {
  const std::string text =
      "  Address             Publics by Value\r\n"
      " 0001:0000zz00       Broken\r\n"
      " 0001:00000010       Good\r\n"
      " 0001:0000\r\n"
      "Line numbers for Alpha(a.pas) segment .text\r\n"
      "    12 0001:00000010    13 0001:0000\r\n";
  const LinkMap map = Parsed(text);
  ASSERT_EQ(map.Procs().size(), 1u);
  EXPECT_EQ(map.Procs()[0].name, "Good");
  ASSERT_EQ(map.Lines().size(), 1u);
  EXPECT_EQ(map.Lines()[0].line, "12");
}

// Catches warnings as "caption|text". Teardown stops the log, restores the handler and resets the
// title, which one test changes.
class ProgramMapTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetWarningHandler([this](const std::string& caption, const std::string& text) {
      warnings_.push_back(caption + "|" + text);
    });
  }
  void TearDown() override {
    StopCrashLog();
    SetWarningHandler(previous_);
    SetApplicationTitle(ProgramTitle());
  }
  // The inverse of GetMapAddressFromAddress: program base plus code offset plus map address.
  static std::uintptr_t CodeAddress(MapAddress m) {
    return static_cast<std::uintptr_t>(ThisProgram().base + ThisProgram().code_offset + m);
  }

  WarningHandler previous_;
  std::vector<std::string> warnings_;
};

TEST_F(ProgramMapTest, GetExcStrNamesProcedureUnitAndLine) {
  // The loader callback must return the compressed map, just like the embedded section.
  ASSERT_TRUE(LoadAndParseMapFile([] { return Compressed(SampleMapText()); }));
  EXPECT_EQ(GetMapAddressFromAddress(CodeAddress(0x45)), 0x45u);
  EXPECT_EQ(GetExcStr(CodeAddress(0x45)), "Alpha.Second (Unit: Alpha, Line 20)");
  EXPECT_EQ(GetExcStr(CodeAddress(0x181)), "");       // beyond every unit
  EXPECT_EQ(GetExcStr(ThisProgram().base - 16), "");  // below the program
  EXPECT_EQ(GetExcStr(CodeAddress(0x100)), "");       // no line number
  // With the title set to "Alpha", that unit counts as the program's own, and its frames give no
  // text.
  SetApplicationTitle("Alpha");
  EXPECT_EQ(GetExcStr(CodeAddress(0x45)), "");  // the program's own unit
  EXPECT_EQ(GetExcStr(CodeAddress(0x150)), "Beta.Run (Unit: Beta, Line 6)");
  EXPECT_TRUE(warnings_.empty());
}

// The warning's caption is the application title.
TEST_F(ProgramMapTest, WarnsOnceWithTheTitleWhenTheProgramHasNoMap) {
  EXPECT_FALSE(LoadAndParseMapFile([] { return std::optional<std::string>(); }));
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], ApplicationTitle() +
                              "|MAP file not found in EXE file.\r\n"
                              "Faults will not be reported with full information");
  EXPECT_FALSE(MapLoaded());
  EXPECT_TRUE(LastCallStackTexts().empty());
}

// A second load from damaged data must fail with a warning and drop the tables of the earlier good
// load.
TEST_F(ProgramMapTest, DamagedMapIsRefusedWithAWarningAndLeavesNoTables) {
  ASSERT_TRUE(LoadAndParseMapFile([] { return Compressed(SampleMapText()); }));
  std::string damaged = Compressed(SampleMapText());
  damaged.resize(damaged.size() / 2);
  EXPECT_FALSE(LoadAndParseMapFile([&] { return damaged; }));
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("cannot be read"), std::string::npos);
  EXPECT_FALSE(MapLoaded());
  // 0x45 lay in Alpha before; an empty result shows the old tables are gone.
  EXPECT_EQ(GetModuleNameFromAddress(0x45), "");
}

}  // namespace
}  // namespace crashlog

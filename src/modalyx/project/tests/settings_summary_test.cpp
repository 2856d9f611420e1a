/*
 * Checks that BuildSettingsSummary turns a SummaryFields value and a calendar day into the
 * expected list of text lines, and that WriteSummaryFile writes those lines to disk. The first
 * test compares every line, so the expected vector fixes the order, the blank separators and how
 * each value is formatted. The second test checks single lines by index after changing one field
 * at a time. The third test writes a file and reads it back in binary mode, so the exact line
 * endings are checked.
 */
#include "modalyx/project/settings_summary.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace project {
namespace {

// Builds only the date fields of a std::tm: tm_mon counts from 0 and tm_year from 1900, so Day(5,
// 3, 2026) holds 2 and 126 and is expected to print as "Date: 05.03.2026".
std::tm Day(int d, int m, int y) {
  std::tm t{};
  t.tm_mday = d;
  t.tm_mon = m - 1;
  t.tm_year = y - 1900;
  return t;
}

TEST(SettingsSummary, LineByLine) {
  SummaryFields f;
  f.projectName = "/lab/plate.vfs";
  f.span = 2000;
  f.lines = 800;
  f.triggerLevel = 12.3456789f;
  f.pretrigger = 0.05f;
  f.stopOnOverload = true;
  // The list repeats "/lab/plate.unv" and adds "Lines: 800". The expected output keeps the first
  // plate.unv only and has no line for "Lines: 800".
  f.exportedFiles = {"/lab/plate.unv", "/lab/frf.unv", "/lab/plate.unv", "Lines: 800"};
  // Trigger 12.3456789 appears as "12.346", rounded to three decimals. Stop frequency equals the
  // span, 2000, because freqMax is left unset. The list ends with an empty line.
  const std::vector<std::string> expected = {"Modalyx 6.4 settings file",
                                             "Date: 05.03.2026",
                                             "",
                                             "Project: /lab/plate.vfs",
                                             "",
                                             "Comment: ",
                                             "",
                                             "Frequency span: 2000",
                                             "Lines: 800",
                                             "Start frequency: 0",
                                             "Stop frequency: 2000",
                                             "",
                                             "Scope trigger value: 12.346",
                                             "Scope trigger pretime: 0.05",
                                             "",
                                             "Stop on overload: true",
                                             "Stop after x averages: not set",
                                             "",
                                             "FRF calculation method: H1",
                                             "",
                                             "Exported files:",
                                             "/lab/plate.unv",
                                             "/lab/frf.unv",
                                             ""};
  EXPECT_EQ(BuildSettingsSummary(f, Day(5, 3, 2026)), expected);
}

TEST(SettingsSummary, RangeCountAndMethods) {
  SummaryFields f;
  f.span = 500;
  f.freqMin = 12.5f;
  f.freqMax = 480;
  f.stopAfterCount = 10;
  f.frfMethod = 2;
  // Indexes match the layout above: 9 and 10 are start and stop frequency, 16 the average count
  // and 18 the FRF method.
  const auto lines = BuildSettingsSummary(f, Day(31, 12, 1999));
  EXPECT_EQ(lines[1], "Date: 31.12.1999");
  EXPECT_EQ(lines[9], "Start frequency: 12.5");
  EXPECT_EQ(lines[10], "Stop frequency: 480");
  EXPECT_EQ(lines[16], "Stop after x averages: 10");
  // With frfMethod set, the label reads "FRF method:" rather than "FRF calculation method:".
  // Method 2 prints Hv and method 1 prints H2.
  EXPECT_EQ(lines[18], "FRF method: Hv");
  f.frfMethod = 1;
  EXPECT_EQ(BuildSettingsSummary(f, Day(1, 1, 2000))[18], "FRF method: H2");
}

// Every entry, the empty one included, ends in "\r\n". A path in a folder that does not exist
// makes WriteSummaryFile throw std::runtime_error.
TEST(SettingsSummary, FileHasOneLinePerEntry) {
  const auto path = std::filesystem::temp_directory_path() / "summary_test.txt";
  WriteSummaryFile(path, {"a", "", "b"});
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "a\r\n\r\nb\r\n");
  std::filesystem::remove(path);
  EXPECT_THROW(WriteSummaryFile("/nonexistent-folder/x.txt", {"a"}), std::runtime_error);
}

}  // namespace
}  // namespace project

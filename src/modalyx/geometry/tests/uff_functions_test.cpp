/*
 * Checks reading and writing of dataset 58 functions in universal files. ImportUFF fills a
 * TFRFData from a file, and ReadUffFunction parses one dataset from split lines. ExportToUFF
 * writes FRF, coherence or excitation datasets, either as a new file or appended to one, with
 * FindVerNo giving the number to continue from; DateToStrUnv formats the header date. Errors are
 * not returned but passed to the application exception handler, which ReportCollector gathers for
 * each test.
 */
#include "modalyx/geometry/uff_functions.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/error_report.hpp"
#include "modalyx/geometry/unv_text.hpp"
#include "modalyx/project/data_types.hpp"
#include "test_support.hpp"

namespace geometry {
namespace {

using testing::Fixture;
using testing::Lines;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Collects what HandleException reports while a test runs.
class ReportCollector {
 public:
  // The handler is installed for the collector's lifetime, and the destructor clears it so later
  // tests no longer report into a destroyed object.
  ReportCollector() {
    common::SetApplicationExceptionHandler(
        [this](const std::exception& e) { reports.push_back(e.what()); });
  }
  ~ReportCollector() { common::ClearApplicationExceptionHandler(); }
  std::vector<std::string> reports;
};

// A fixed timestamp lets the header date lines be compared exactly.
const common::LogDateTime kOctober{2026, 10, 5, 9, 5, 3};

void SetEnd(project::FunctionEnd& end, std::int32_t point, char direction, char sign,
            const std::string& name, const std::string& unit, bool excitation) {
  end.SetChannel(name, unit, excitation);
  end.point = point;
  end.direction = direction;
  end.sign = sign;
}

// Two FRFs of 8 lines, df 0.5 Hz; the second has no coherence.
void FillResults(project::TFRFData& data) {
  // Result 0 is response 3Y− with coherence, and result 1 is 4Z+ without it; both have excitation
  // 1X+. For n = 0 and k = 0, Re = (0 + 1)(0 − 3.25)·1e-3 = −3.25e-3 and Im = −0.5·123.456 =
  // −61.728, the first pair in the exported value lines.
  for (int n = 0; n < 2; ++n) {
    project::TFRFResult& r = data.AddItem();
    SetEnd(r.Response, 3 + n, n == 0 ? 'Y' : 'Z', n == 0 ? '-' : '+', "Accelerometer A", "g",
           false);
    SetEnd(r.Excitation, 1, 'X', '+', "Hammer", "N", true);
    r.FreqStep = 0.5f;
    // The second argument allocates the coherence array only for the first result.
    r.SetSize(8, n == 0);
    for (int k = 0; k < 8; ++k) {
      r.Re[k] = (n + 1) * (k - 3.25f) * 1e-3f;
      r.Im[k] = -(k + 0.5f) * 123.456f;
      if (n == 0) r.Coherence[k] = 0.9f + k * 0.01f;
    }
  }
}

TEST(ImportUFF, ReadsTheDoublePrecisionFrfsOfAnotherTool) {
  ReportCollector collector;
  project::TFRFData data;
  float start = -1, end = -1;
  // 401 lines at 0.5 Hz set the range from 0 to 200 Hz.
  ImportUFF(data, start, end, Fixture("frf_2dof_58.unv"));
  EXPECT_TRUE(collector.reports.empty());
  ASSERT_EQ(data.Count(), 3) << "three FRFs; the coherence dataset is not an FRF";
  const project::TFRFResult& first = data.GetFRFResult(0);
  EXPECT_EQ(first.Size, 401);
  EXPECT_FLOAT_EQ(first.FreqStep, 0.5f);
  EXPECT_FLOAT_EQ(first.Re[1], -4.93528911230e-05f);
  EXPECT_FLOAT_EQ(first.Im[1], 9.30398023319e-09f);
  EXPECT_FLOAT_EQ(first.Re[3], -4.44526974537e-04f) << "second pair of a 20-column line";
  EXPECT_EQ(first.Response.axisLabel, "Acceleration");
  EXPECT_EQ(first.Response.unit, "m/s^2");
  EXPECT_EQ(first.Response.dataType, 12);
  EXPECT_EQ(first.Excitation.axisLabel, "Force");
  EXPECT_EQ(first.Excitation.unit, "N");
  EXPECT_EQ(first.GetRespString(), "1Z+");
  // The response string is point, direction and sign, so large node numbers appear in full.
  EXPECT_EQ(data.GetFRFResult(1).GetRespString(), "100020Z+");
  EXPECT_EQ(data.GetFRFResult(2).GetExcString(), "100020Z-");
  EXPECT_FALSE(first.HasCoherence());
  EXPECT_NE(first.Circle, nullptr);
  EXPECT_FLOAT_EQ(start, 0.0f);
  EXPECT_FLOAT_EQ(end, 200.0f);
}

TEST(ReadUffFunction, ReadsRealDoublePrecisionCoherence) {
  const std::string text = ReadText(Fixture("frf_2dof_58.unv"));
  const auto lines = SplitLines(text);
  // The index points at record 1, the line after "58"; ReadUffFunction leaves it at the closing
  // delimiter.
  std::size_t index = 647;  // record 1 of the fourth dataset
  ASSERT_EQ(TrimView(lines[index - 1]), "58");
  const UffFunction f = ReadUffFunction(lines, index);
  EXPECT_EQ(f.functionType, 6);
  EXPECT_EQ(f.ordinateType, 4);
  ASSERT_EQ(f.re.size(), 401u);
  EXPECT_DOUBLE_EQ(f.re[400], 7.36746503505e-01);
  EXPECT_DOUBLE_EQ(f.im[400], 0.0);
  EXPECT_TRUE(IsDelimiter(lines[index]));
}

TEST(ExportToUFF, WritesThePeerLayoutWithPointsUnderADecimalComma) {
  // The display separator is ',', yet the file must contain only '.' as checked below.
  testing::DecimalCommaScope comma;
  project::TFRFData data;
  FillResults(data);
  TempDir dir;
  UffResultSet set{data, "", "Plate test"};
  // No range is given, so the range becomes the whole first result: 8 lines × 0.5 Hz, ending at
  // 3.5.
  ASSERT_TRUE(ExportToUFF(set, dir.File("f.unv"), false, kUffFrf, kOctober));
  EXPECT_FLOAT_EQ(set.start, 0.0f);
  EXPECT_FLOAT_EQ(set.end, 3.5f) << "the unset range becomes the whole first result";

  const std::string text = ReadText(dir.File("f.unv"));
  const auto lines = SplitLines(text);
  const std::vector<std::string_view> head(lines.begin(), lines.begin() + 16);
  EXPECT_EQ(
      head,
      (std::vector<std::string_view>{
          "    -1", "    58", "Data1", "Plate test", " 5-Okt-26    9: 5: 3", "1X+", "3Y-/1X+ [g/N]",
          "    4         0    0         0 Accelerome         3  -2 Hammer             1   1",
          "         5         8         1  0.00000E+00  5.00000E-01  0.00000E+00",
          "        18    0    0    0 Frequency            Hz",
          "        12    0    0    0 Acceleration         g                   ",
          "        13    0    0    0 Excitation Force     N                   ",
          "         0    0    0    0 NONE                 NONE",
          " -3.25000E-03 -6.17280E+01 -2.25000E-03 -1.85184E+02 -1.25000E-03 -3.08640E+02",
          " -2.50000E-04 -4.32096E+02  7.50000E-04 -5.55552E+02  1.75000E-03 -6.79008E+02",
          "  2.75000E-03 -8.02464E+02  3.75000E-03 -9.25920E+02"}));
  EXPECT_EQ(text.find(','), std::string::npos);
  // Every line end is CR LF: the counts of '\n' and '\r' match.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
  EXPECT_NE(text.find("    4         1    0"), std::string::npos) << "second dataset numbered 1";
}

TEST(ExportToUFF, FrfCoherenceAndExcitationRoundTrip) {
  ReportCollector collector;
  project::TFRFData data;
  FillResults(data);
  TempDir dir;
  const std::string file = dir.File("all.unv");
  UffResultSet set{data, "Id 1", "Id 2", 1.0f, 2.9f};
  ASSERT_TRUE(ExportToUFF(set, file, false, kUffFrf, kOctober));
  // Appending coherence and then excitation adds two datasets each, six in all.
  ASSERT_TRUE(ExportToUFF(set, file, true, kUffCoherence, kOctober));
  ASSERT_TRUE(ExportToUFF(set, file, true, kUffExcitation, kOctober));

  const std::string text = ReadText(file);
  const auto lines = SplitLines(text);
  std::vector<UffFunction> functions;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // A dataset starts where a delimiter line is followed by "58"; i jumps to the index
    // ReadUffFunction leaves, past that dataset.
    if (TrimView(lines[i]) == "58" && IsDelimiter(lines[i - 1])) {
      std::size_t index = i + 1;
      functions.push_back(ReadUffFunction(lines, index));
      i = index;
    }
  }
  ASSERT_EQ(functions.size(), 6u);
  // Lines 2 … 6 (1.0 Hz … round(5.8) = 6) of every result.
  for (const UffFunction& f : functions) {
    EXPECT_EQ(f.count, 5);
    EXPECT_DOUBLE_EQ(f.start, 1.0);
    EXPECT_DOUBLE_EQ(f.step, 0.5);
  }
  EXPECT_EQ(functions[0].functionType, 4);
  EXPECT_EQ(functions[0].ordinateType, 5);
  EXPECT_NEAR(functions[0].im[0], -308.640, 1e-3);
  EXPECT_EQ(functions[2].functionType, 6);
  EXPECT_EQ(functions[2].ordinateType, 2);
  EXPECT_NEAR(functions[2].re[4], 0.96, 1e-6);
  // Result 1 has no coherence array, so zeros are written.
  EXPECT_DOUBLE_EQ(functions[3].re[4], 0.0) << "no coherence array: zeros";
  EXPECT_EQ(functions[4].functionType, 2);
  EXPECT_EQ(functions[4].referenceEntity, "NONE");
  EXPECT_EQ(functions[4].responseNode, 1) << "the excitation takes the response place";
  EXPECT_EQ(functions[4].numeratorLabel, "Excitation Force");
  EXPECT_NEAR(functions[5].re[0], -2.5e-3, 1e-9);
  EXPECT_EQ(functions[1].functionId, 1);
  EXPECT_EQ(functions[2].functionId, 1) << "appending to our own file restarts at 1";

  project::TFRFData back;
  float start = -1, end = -1;
  ImportUFF(back, start, end, file);
  EXPECT_TRUE(collector.reports.empty());
  ASSERT_EQ(back.Count(), 2) << "only the FRF datasets become results";
  const project::TFRFResult& r = back.GetFRFResult(0);
  EXPECT_EQ(r.Size, 7) << "lines 0 and 1 stay empty";
  EXPECT_FLOAT_EQ(r.Re[1], 0.0f);
  EXPECT_NEAR(r.Re[2], data.GetFRFResult(0).Re[2], 1e-8);
  EXPECT_NEAR(r.Im[6], data.GetFRFResult(0).Im[6], 1e-3);
  EXPECT_EQ(r.GetRespString(), "3Y-");
  EXPECT_EQ(r.GetExcString(), "1X+");
  EXPECT_EQ(r.Response.entityName, "Accelerome");
  EXPECT_EQ(r.Response.unit, "g");
  EXPECT_EQ(r.Excitation.dataType, project::GetSpecDataType("N", true));
  EXPECT_FLOAT_EQ(start, 1.0f);
  EXPECT_FLOAT_EQ(end, 3.0f);
}

TEST(FindVerNo, AppendingNumbersOnFromTheLargestVersionField) {
  TempDir dir;
  const std::string file = dir.File("peer.unv");
  WriteText(file, ReadText(Fixture("frf_2dof_58.unv")));
  project::TFRFData data;
  FillResults(data);
  UffResultSet set{data, "", ""};
  // The fixture gives 1, and a missing file gives −1; appending then numbers the two new datasets
  // 2 and 3.
  EXPECT_EQ(FindVerNo(set, file), 1);
  EXPECT_EQ(FindVerNo(set, dir.File("none.unv")), -1);
  ASSERT_TRUE(ExportToUFF(set, file, true, kUffFrf, kOctober));
  const std::string text = ReadText(file);
  EXPECT_NE(text.find("    4         2    0         0 Accelerom"), std::string::npos);
  EXPECT_NE(text.find("    4         3    0         0 Accelerom"), std::string::npos);
}

TEST(DateToStrUnv, MonthsAndBlankPaddedFields) {
  // Single-digit day, hour, minute and second fields are padded with blanks, not zeros.
  EXPECT_EQ(DateToStrUnv(kOctober), " 5-Okt-26    9: 5: 3");
  EXPECT_EQ(DateToStrUnv({2009, 12, 31, 23, 59, 58}), "31-Dec-09   23:59:58");
}

TEST(ImportUFF, ABadDatasetIsReportedAndTheOthersAreRead) {
  ReportCollector collector;
  project::TFRFData data;
  FillResults(data);
  TempDir dir;
  const std::string good = dir.File("good.unv");
  UffResultSet set{data, "", ""};
  ASSERT_TRUE(ExportToUFF(set, good, false, kUffFrf, kOctober));
  std::string text = ReadText(good);
  // The first dataset ends at the first delimiter line followed by another; + 8 keeps the closing
  // "    -1\r\n".
  const std::string first = text.substr(0, text.find("    -1\r\n    -1") + 8);
  const std::string second = text.substr(first.size());

  // Three faults in the first dataset: a letter inside a number, the value lines cut short and
  // closed early, and the third field of record 7 changed from 1 to 0.
  std::string garbled = first;
  garbled.replace(garbled.find("-6.17280E+01"), 12, "-6.17x80E+01");
  std::string truncated = first.substr(0, first.find("  2.75000E-03")) + "    -1\r\n";
  std::string uneven = first;
  uneven.replace(uneven.find("         1  0.00000E+00"), 10, "         0");
  for (const std::string& bad : {garbled, truncated, uneven}) {
    collector.reports.clear();
    WriteText(dir.File("bad.unv"), bad + second);
    project::TFRFData back;
    // The item added beforehand must stay, and the intact second dataset (4Z+) is still read.
    back.AddItem();
    float start = -1, end = -1;
    ImportUFF(back, start, end, dir.File("bad.unv"));
    ASSERT_EQ(collector.reports.size(), 1u);
    EXPECT_NE(collector.reports[0].find("TFRFExportUnit.ImportUFF.StartImport"), std::string::npos);
    ASSERT_EQ(back.Count(), 2) << "the stored result stays, the good dataset is read";
    EXPECT_EQ(back.GetFRFResult(1).GetRespString(), "4Z+");
  }

  collector.reports.clear();
  project::TFRFData none;
  float start = -1, end = -1;
  // A missing file is reported under a different context from a bad dataset.
  ImportUFF(none, start, end, dir.File("missing.unv"));
  ASSERT_EQ(collector.reports.size(), 1u);
  EXPECT_NE(collector.reports[0].find("TFRFExportUnit.ImportUFF\""), std::string::npos);
}

// One complex double-precision FRF dataset 58 with `count` claimed values starting at `start`
// Hz (df 0.5 Hz) and the given value lines.
std::string Dataset58(std::int64_t count, double start, const std::string& valueLines) {
  // %lld carries counts beyond the int range into the count field of record 7.
  char form[128];
  std::snprintf(form, sizeof form, "%10d%10lld%10d%13.5e%13.5e%13.5e\n", 6,
                static_cast<long long>(count), 1, start, 0.5, 0.0);
  return "    -1\n    58\nFRF\nid2\n01-Jan-25 12:00:00\nNONE\nNONE\n"
         "    4         1    1         0       NONE         1   3       NONE         1   3\n" +
         std::string(form) +
         "        18    0    0    0 Frequency            Hz                  \n"
         "        12    1    0    0 Acceleration         m/s^2               \n"
         "        13    0    1    0 Force                N                   \n"
         "         0    0    0    0 NONE                 NONE                \n" +
         valueLines + "    -1\n";
}

// Files whose claims are far beyond their content: a clear error, memory after the content.
TEST(ImportUFF, ClaimsBeyondTheContentAreErrorsNotAllocations) {
  const std::string oneValue = "   1.00000000000e+00   2.00000000000e+00\n";
  {
    // Two billion claimed values against one line of two numbers: ReadUffFunction throws UnvError
    // counting numbers (2 per complex value) instead of allocating.
    const std::string text = Dataset58(2'000'000'000, 0.0, oneValue);
    const auto lines = SplitLines(text);
    std::size_t index = 2;
    try {
      ReadUffFunction(lines, index);
      ADD_FAILURE() << "two billion claimed values were read from one line";
    } catch (const UnvError& e) {
      EXPECT_NE(std::string(e.what()).find("holds 2 of 4000000000 values"), std::string::npos)
          << e.what();
    }
  }
  // Forty one-value FRFs, each starting ten million lines out: the first is stored, then the
  // import stops at its limit with one report, keeping what was there before.
  ReportCollector collector;
  std::string text;
  for (int n = 0; n < 40; ++n) text += Dataset58(1, 4'999'990.0, oneValue);
  TempDir dir;
  WriteText(dir.File("far.unv"), text);
  project::TFRFData data;
  data.AddItem();
  float start = -1, end = -1;
  ImportUFF(data, start, end, dir.File("far.unv"));
  ASSERT_EQ(collector.reports.size(), 1u) << ::testing::PrintToString(collector.reports);
  EXPECT_NE(collector.reports[0].find("frequency lines in all"), std::string::npos)
      << collector.reports[0];
  EXPECT_EQ(data.Count(), 2);
  EXPECT_EQ(data.GetFRFResult(1).Re.size(), 9'999'981u);
  EXPECT_FLOAT_EQ(data.GetFRFResult(1).Re.back(), 1.0f);
}

TEST(ExportToUFF, AFileThatCannotBeWrittenIsReported) {
  ReportCollector collector;
  project::TFRFData data;
  FillResults(data);
  UffResultSet set{data, "", ""};
  // An unwritable path makes ExportToUFF return false and report once.
  EXPECT_FALSE(ExportToUFF(set, "/nonexistent-folder/x.unv", false, kUffFrf, kOctober));
  ASSERT_EQ(collector.reports.size(), 1u);
  EXPECT_NE(collector.reports[0].find("TFRFExportUnit.ExportData"), std::string::npos);
}

}  // namespace
}  // namespace geometry

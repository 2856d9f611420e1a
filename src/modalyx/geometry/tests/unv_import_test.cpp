/*
 * Tests the import of universal-file geometry: nodes from datasets 2411 and 15, coordinate systems
 * from 2420, and trace lines from 82 and 2416. They also test the writers whose node and
 * trace-line text the reader takes back. Each test imports a fixture or a temporary file through
 * StartImport, then checks three things: the node table indexed by label, the bounds, and the
 * trace lines whose entries point into that table. The error cases check which exception a bad
 * number raises compared with a structural fault, and that nodes read before the fault stay. The
 * text helpers are checked on their own, and AppendExponent6 is compared against the common
 * formatter.
 */
#include "modalyx/geometry/unv_import.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/number_format.hpp"
#include "modalyx/geometry/geometry_export.hpp"
#include "modalyx/geometry/unv_text.hpp"
#include "test_support.hpp"

namespace geometry {
namespace {

using testing::Fixture;
using testing::Lines;
using testing::TempDir;
using testing::WriteText;

// Turns a trace line into the labels of its entries so a whole line compares in one assertion. An
// entry that refers to no node becomes "null", which marks a label the geometry does not hold.
std::vector<std::string> EntryLabels(const TTraceLine& line) {
  std::vector<std::string> labels;
  for (const auto& node : line.Nodes) labels.push_back(node ? node->Label : "null");
  return labels;
}

TEST(TUNVImport, ReadsThePlateWrittenByAnotherTool) {
  TUNVImport g;
  g.StartImport(Fixture("plate_2411_82.unv"));
  EXPECT_FALSE(g.Dataset15);
  EXPECT_EQ(g.MaxLabel, 100020);
  // The table has one slot for each label from 0 to MaxLabel, so 100020 + 1 = 100021 slots. Its
  // size follows the largest label, not the number of nodes read.
  ASSERT_EQ(g.Nodes.size(), 100021u);
  EXPECT_EQ(g.Node(10), nullptr) << "labels need not be consecutive";
  ASSERT_NE(g.Node(110), nullptr);
  EXPECT_EQ(g.Node(110)->Label, "110");
  EXPECT_EQ(g.Node(7)->DefCS, 0);
  EXPECT_EQ(g.Node(7)->Colour, 8);
  // Coordinates are kept as doubles at full precision, while the bounds below are compared as
  // floats.
  EXPECT_DOUBLE_EQ(g.Node(7)->X, -0.10000000000000001);
  EXPECT_DOUBLE_EQ(g.Node(7)->Z, 2.5000000000000001e-03);
  EXPECT_EQ(g.Node(7)->CoordSystem, nullptr) << "no dataset 2420";
  EXPECT_FLOAT_EQ(g.MinX, -0.2f);
  EXPECT_FLOAT_EQ(g.MaxX, 0.2f);
  EXPECT_FLOAT_EQ(g.MinY, -0.15f);
  EXPECT_FLOAT_EQ(g.MaxY, 0.15f);
  EXPECT_FLOAT_EQ(g.MinZ, -0.00125f);
  EXPECT_FLOAT_EQ(g.MaxZ, 0.0025f);
  ASSERT_EQ(g.TraceLines.size(), 3u);
  EXPECT_EQ(g.TraceLines[0].Name, "Outline");
  EXPECT_EQ(g.TraceLines[0].NodeCount, 15);
  EXPECT_EQ(g.TraceLines[0].Colour, 8);
  // Entries keep the file order, including the scattered labels 110 and 100020, and the outline
  // closes by repeating label 1.
  EXPECT_EQ(EntryLabels(g.TraceLines[0]),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "110", "15", "100020", "19", "18",
                                      "17", "16", "11", "6", "1"}));
  EXPECT_EQ(g.TraceLines[1].Nodes.size(), 26u);
  // Entry 5 of the second line refers to label 0, the entry that lifts the pen.
  EXPECT_TRUE(g.TraceLines[1].Nodes[5]->IsPenLift());
  EXPECT_EQ(g.TraceLines[2].Name, "Diagonal + stub");
  EXPECT_EQ(g.TraceLines[2].Number, 7);
  // A 0 at the start and in the middle is kept as an entry, not dropped.
  EXPECT_EQ(EntryLabels(g.TraceLines[2]),
            (std::vector<std::string>{"0", "1", "7", "13", "19", "0", "5", "9"}));
}

// Coordinate systems, dataset 15 with touching values and Fortran exponents, a trace line
// with an unknown label, a count reached before the delimiter, 2416 names and the stop at
// 2431. Line ends are mixed on purpose.
const char* const kMixedFile =
    "    -1\r\n  2420\r\n         1\r\nPart\r\n"
    "         5         0         4\r\nRotated\r\n"
    "   0.0000000000000000D+00   1.0000000000000000D+00   0.0000000000000000D+00\r\n"
    "  -1.0000000000000000D+00   0.0000000000000000D+00   0.0000000000000000D+00\r\n"
    "   0.0000000000000000D+00   0.0000000000000000D+00   1.0000000000000000D+00\r\n"
    "   1.0000000000000000D+00   2.0000000000000000D+00   3.0000000000000000D+00\r\n"
    "    -1\r\n"
    "    -1\n    15\n"
    "         3         0         5        11  1.00000E+00 -2.50000D-01  3.00000E+00\n"
    "         9         0         0        11-1.00000E+100 -4.00000E+00 -5.00000E+00\n"
    "    -1\n"
    "    -1\r\n    82\r\n"
    "         1         4         2\r\n  Frame  \r\n"
    "         3        42         0         9\r\n"
    "         2         2         1\r\nSecond\r\n         9         3\r\n"
    "    -1\r\n"
    "    -1\r\n  2416\r\n         4         2         1\r\n         3         9\r\n"
    "    -1\r\n"
    "    -1\r\n  2431\r\n    -1\r\n"
    "    -1\r\n    82\r\n         5         1         1\r\nAfter 2431\r\n         3\r\n"
    "    -1\r\n";

TEST(TUNVImport, ReadsCoordinateSystemsMendedColumnsAndAllTraceLineForms) {
  TempDir dir;
  WriteText(dir.File("mixed.unv"), kMixedFile);
  TUNVImport g;
  g.StartImport(dir.File("mixed.unv"));

  ASSERT_EQ(g.CoordSystems.size(), 1u);
  const TCoordinateSystem& cs = *g.CoordSystems[0];
  EXPECT_EQ(cs.Label, 5);
  EXPECT_EQ(cs.Colour, 4);
  EXPECT_EQ(cs.Name, "Rotated");
  // The three direction lines are read as rows in file order, so the second line's leading -1
  // lands in row 1, column 0.
  EXPECT_FLOAT_EQ(cs.Matrix[1][0], -1.0f);
  EXPECT_FLOAT_EQ(cs.Origin[2], 3.0f);
  // The first row is 0 1 0, so local (1, 0, 0) turns into global (0, 1, 0).
  const Vec3 x = RotateMatrix(cs, {1, 0, 0});
  EXPECT_DOUBLE_EQ(x[1], 1.0) << "the first row is where the local X points";

  EXPECT_TRUE(g.Dataset15);
  ASSERT_NE(g.Node(3), nullptr);
  // Node 3 names system 5 in its record, which matches the 2420 label, so the node shares the
  // pointer held in CoordSystems.
  EXPECT_EQ(g.Node(3)->CoordSystem, g.CoordSystems[0]);
  EXPECT_DOUBLE_EQ(g.Node(3)->Y, -0.25) << "D exponent";
  ASSERT_NE(g.Node(9), nullptr);
  EXPECT_EQ(g.Node(9)->CoordSystem, nullptr) << "system 0 is not in the file";
  // In "11-1.00000E+100" the colour and the value touch, so the line cannot be split on blanks and
  // is cut by columns instead.
  EXPECT_DOUBLE_EQ(g.Node(9)->X, -1e100) << "touching values cut by column";
  EXPECT_DOUBLE_EQ(g.Node(9)->Z, -5.0);

  ASSERT_EQ(g.TraceLines.size(), 3u) << "the search stops at dataset 2431";
  EXPECT_EQ(g.TraceLines[0].Name, "Frame");
  // "Frame" claims 4 entries: 42 is not a node and becomes null, and the padded name is trimmed.
  EXPECT_EQ(EntryLabels(g.TraceLines[0]), (std::vector<std::string>{"3", "null", "0", "9"}));
  // After Frame's 4 entries the count is reached, so "2 2 1" starts a new trace line inside the
  // same dataset with no delimiter between.
  EXPECT_EQ(g.TraceLines[1].Name, "Second") << "count reached: the next line is a header";
  EXPECT_EQ(EntryLabels(g.TraceLines[1]), (std::vector<std::string>{"9", "3"}));
  // The 2416 record carries no name line, so a name is generated, and the line number 4 comes from
  // its first field.
  EXPECT_EQ(g.TraceLines[2].Name, "Traceline 3");
  EXPECT_EQ(g.TraceLines[2].Number, 4);
}

TEST(HoldsNodeDataset, OnlyFilesWithNodesCount) {
  EXPECT_TRUE(HoldsNodeDataset(Fixture("plate_2411_82.unv")));
  EXPECT_FALSE(HoldsNodeDataset(Fixture("frf_2dof_58.unv"))) << "functions only";
  const TempDir dir;
  EXPECT_FALSE(HoldsNodeDataset(dir.File("missing.unv")));
  // Probing a missing path answers false and leaves no file behind, unlike StartImport below.
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.unv"))) << "asking creates nothing";
  // "15" as a value inside another dataset is no node dataset.
  const auto file = dir.File("values.unv");
  // Here "15" follows the "58" header, not a delimiter, so it is a value and not a dataset number.
  WriteText(file, "    -1\r\n    58\r\n15\r\n    -1\r\n");
  EXPECT_FALSE(HoldsNodeDataset(file));
  // A 15 right after a delimiter counts even when the dataset holds no node record.
  WriteText(file, "    -1\r\n    15\r\n    -1\r\n");
  EXPECT_TRUE(HoldsNodeDataset(file));
}

TEST(TUNVImport, MissingFileIsCreatedEmptyAndGivesNodeZeroOnly) {
  TempDir dir;
  TUNVImport g;
  g.StartImport(dir.File("new.unv"));
  // StartImport creates the missing file and still marks the import as loaded.
  EXPECT_TRUE(std::filesystem::exists(dir.File("new.unv")));
  EXPECT_TRUE(g.Loaded);
  EXPECT_EQ(g.MaxLabel, 0);
  ASSERT_EQ(g.Nodes.size(), 1u);
  EXPECT_EQ(g.Nodes[0]->Label, "0");
  // The bounds keep their starting values: the maxima at -1e6 and the minima at +1e6, so the first
  // ExtendBounds call overrides both.
  EXPECT_FLOAT_EQ(g.MaxX, -1e6f);
  EXPECT_FLOAT_EQ(g.MinZ, 1e6f);
}

// Builds a dataset 15 with a valid node 1 ahead of the line under test, so every bad case can
// check that node 1 survived.
std::string NodeFile(const std::string& secondLine) {
  return Lines({"    -1", "    15",
                "         1         0         0        11  1.00000E+00  2.00000E+00  3.00000E+00",
                secondLine, "    -1"});
}

TEST(TUNVImport, BadInputRaisesAClearErrorAndKeepsWhatWasRead) {
  struct Case {
    const char* what;
    std::string text;
    bool conversion;  // ConversionError rather than UnvError
  };
  // Only the malformed number raises ConversionError; a label out of range and a dataset missing
  // its closing delimiter raise UnvError.
  const Case cases[] = {
      {"label above the bound",
       NodeFile("  10000001         0         0        11  1.00000E+00  2.00000E+00  3.00000E+00"),
       false},
      {"negative label",
       NodeFile("        -5         0         0        11  1.00000E+00  2.00000E+00  3.00000E+00"),
       false},
      {"malformed number",
       NodeFile("         2         0         0        11  1.0x000E+00  2.00000E+00  3.00000E+00"),
       true},
      {"truncated dataset",
       Lines({"    -1", "    15",
              "         1         0         0        11  1.00000E+00  2.00000E+00  3.00000E+00"}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteText(dir.File("bad.unv"), c.text);
    TUNVImport g;
    if (c.conversion) {
      EXPECT_THROW(g.StartImport(dir.File("bad.unv")), common::ConversionError);
    } else {
      EXPECT_THROW(g.StartImport(dir.File("bad.unv")), UnvError);
    }
    // In every case node 1 stays stored and MaxLabel stays 1, so a rejected label does not resize
    // the table before the error.
    ASSERT_NE(g.Node(1), nullptr);
    EXPECT_DOUBLE_EQ(g.Node(1)->Z, 3.0);
    EXPECT_EQ(g.MaxLabel, 1) << "the table did not grow";
  }
}

TEST(TUNVImport, GarbageAndTruncatedTraceLinesNeverHang) {
  // The explicit length 14 keeps the leading zero byte in the string. The other texts cut a trace
  // line after its name and a 2420 after its first record, or give empty 2411 and 82 datasets.
  const std::string texts[] = {
      std::string("\x00\xff\x86junk\n-1\n82\n", 14),
      Lines({"    -1", "    82", "         1         5         1", "Cut"}),
      Lines({"    -1", "  2420", "         1"}),
      Lines({"    -1", "  2411", "    -1", "    -1", "    82", "    -1"}),
  };
  for (const std::string& text : texts) {
    TempDir dir;
    WriteText(dir.File("g.unv"), text);
    TUNVImport g;
    // Each text must end either by returning or with one of the two exceptions; in every case node
    // 0 must still be present.
    try {
      g.StartImport(dir.File("g.unv"));
    } catch (const UnvError&) {
    } catch (const common::ConversionError&) {
    }
    EXPECT_NE(g.Node(0), nullptr);
  }
}

TEST(GeometryWriter, WritesTheExactColumnsWithPointsAndReadsBack) {
  // The written numbers must keep decimal points while this scope is active.
  testing::DecimalCommaScope comma;
  TUNVImport g;
  auto node = [&](std::int32_t label, double x, double y, double z) {
    auto n = std::make_shared<TNode>();
    n->Label = std::to_string(label);
    n->X = x;
    n->Y = y;
    n->Z = z;
    g.StoreNode(label, n);
    g.ExtendBounds(x, y, z);
  };
  node(2, 1.5, -0.25, 1234.5678);
  node(12, -1e-5, 0, 2);
  TTraceLine line;
  line.Number = 1;
  line.Name = "Ring";
  // Nine entries, including a 0 pen lift, so the writer has to wrap them onto a second line.
  for (int label : {2, 12, 0, 2, 12, 2, 12, 2, 12}) line.Nodes.push_back(g.NodeRefAt(label));
  g.TraceLines.push_back(line);

  const std::string nodes = WriteNodes(g);
  const std::string traces = WriteTracelines(g);
  EXPECT_EQ(
      nodes,
      Lines({"    -1", "    15",
             "         2         0         0        11  1.50000E+00 -2.50000E-01  1.23457E+03",
             "        12         0         0        11 -1.00000E-05  0.00000E+00  2.00000E+00",
             "    -1"}));
  // Eight entries of 10 columns fill 80 columns, so the ninth entry, 12, goes on its own line.
  EXPECT_EQ(traces, Lines({"    -1", "    82", "         1         9         1", "Ring",
                           "         2        12         0         2        12         2       "
                           " 12         2",
                           "        12", "    -1"}));

  TempDir dir;
  WriteText(dir.File("out.unv"), nodes + traces);
  TUNVImport back;
  back.StartImport(dir.File("out.unv"));
  // Reading back the written text gives the same labels, values and entries.
  EXPECT_EQ(back.MaxLabel, 12);
  EXPECT_DOUBLE_EQ(back.Node(2)->Y, -0.25);
  EXPECT_DOUBLE_EQ(back.Node(12)->X, -1e-5);
  ASSERT_EQ(back.TraceLines.size(), 1u);
  EXPECT_EQ(EntryLabels(back.TraceLines[0]),
            (std::vector<std::string>{"2", "12", "0", "2", "12", "2", "12", "2", "12"}));
}

TEST(UnvText, FieldsFallBackToColumnsOnlyWhenTokensDoNotFit) {
  EXPECT_EQ(ReadFields("  1 2  3", {10, 10, 10}), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(ReadFields("         1        22        33", {10, 10, 10}),
            (std::vector<std::string>{"1", "22", "33"}));
  // The single 28-character token does not fit a 10-column field, so it is cut at 10, 10 and the
  // remaining 8 characters.
  EXPECT_EQ(ReadFields("1234567890123456789012345678", {10, 10, 10}),
            (std::vector<std::string>{"1234567890", "1234567890", "12345678"}));
  // A comma, a lowercase d and surrounding blanks are all accepted: 1.5 × 10² = 150.
  EXPECT_DOUBLE_EQ(PointToFloatingpoint(" 1,5d+02 "), 150.0);
  // The line is shorter than one 13-column field, yet yields two values, because blank-separated
  // tokens are used when they fit.
  EXPECT_EQ(SplitColumns("   1.0 2.0", 13), (std::vector<std::string>{"1.0", "2.0"}));
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(UnvText, FastExponentMatchesTheCommonFormat) {
  // The fixed values include cases next to a rounding carry into the next power of ten, denormal
  // and extreme floats, and three-digit exponents.
  std::vector<double> values = {0.0,       -0.0,           1.0,       -1.0,     9.999995,
                                9.9999949, 0.000123456789, -123456.5, 1e-38,    3.4e38,
                                1.4e-45,   99999.95,       1e100,     -2.5e-300};
  std::uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    // A linear congruential step, so the 20000 random floats are the same on every run.
    seed = seed * 1664525u + 1013904223u;
    float f;
    // Clearing bit 30 keeps the top exponent bit at zero, so the exponent field never reaches all
    // ones.
    std::uint32_t bits = seed & 0xBFFFFFFFu;  // finite floats of both signs
    std::memcpy(&f, &bits, sizeof f);
    values.push_back(f);
  }
  for (const double v : values) {
    std::string fast;
    AppendExponent6(fast, v);
    ASSERT_EQ(fast, common::FormatExponent(v, 6, 2)) << v;
  }
}

}  // namespace
}  // namespace geometry

/*
 * Exercises TUNVPointMaker on a TUNVImport. It covers creating and deleting nodes from
 * "label;x;y;z" texts, trace lines from comma lists, circles and grids, coordinate edits, export
 * to a UNV file that StartImport reads back, and the snapshot and restore behind Cancel.
 * CreateNodes and EditNodes leave MinX … MaxZ unchanged, so AddNodes extends the bounds itself.
 * Warnings go to a ScriptedMessageService, and Warnings() also checks that each one is an OK-only
 * warning.
 */
#include "modalyx/geometry/point_maker.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace geometry {
namespace {

using common::ScriptedMessageService;

class PointMakerTest : public ::testing::Test {
 protected:
  // Nodes 1 … n at (−i, i, 2i).
  void AddNodes(int n) {
    // For i = 2 the text is "2;-2;2;4".
    for (int i = 1; i <= n; ++i) {
      const std::string text = std::to_string(i) + ";" + std::to_string(-i) + ";" +
                               std::to_string(i) + ";" + std::to_string(2 * i);
      ASSERT_TRUE(maker.CreateNodes(text));
      geometry.ExtendBounds(-i, i, 2 * i);
    }
  }
  std::vector<std::string> Warnings() const {
    std::vector<std::string> texts;
    for (const auto& m : messages.messages) {
      EXPECT_EQ(m.kind, common::MessageKind::kWarning);
      EXPECT_EQ(m.buttons, common::MessageButtons::kOk);
      texts.push_back(m.text);
    }
    return texts;
  }
  std::vector<std::string> Labels(const TTraceLine& line) const {
    std::vector<std::string> labels;
    // A null entry prints as "null", so an unexpected gap shows up in the comparison.
    for (const auto& node : line.Nodes) labels.push_back(node ? node->Label : "null");
    return labels;
  }

  TUNVImport geometry;
  ScriptedMessageService messages;
  TUNVPointMaker maker{&geometry, messages};
};

TEST_F(PointMakerTest, CreateNodesGrowsTheTableWithoutTouchingTheBounds) {
  AddNodes(5);
  const float maxX = geometry.MaxX;
  // Spaces around the fields and a decimal comma are accepted; label 12 grows Nodes to 13 entries
  // (index 0 … 12), and labels 6 … 11 stay null.
  EXPECT_TRUE(maker.CreateNodes(" 12 ; 1,5 ;2; 3"));
  EXPECT_EQ(geometry.MaxLabel, 12);
  EXPECT_EQ(geometry.Nodes.size(), 13u);
  for (int i = 6; i <= 11; ++i) EXPECT_EQ(geometry.Node(i), nullptr);
  EXPECT_EQ(geometry.Node(12)->Label, "12");
  EXPECT_DOUBLE_EQ(geometry.Node(12)->X, 1.5);
  EXPECT_EQ(geometry.MaxX, maxX);

  // A duplicate label is refused with a warning, and the existing node keeps its coordinates.
  EXPECT_FALSE(maker.CreateNodes("3;0;0;0"));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Node already exists!"});
  EXPECT_DOUBLE_EQ(geometry.Node(3)->X, -3.0);
}

TEST_F(PointMakerTest, CreateNodesRefusesWrongInput) {
  // Cases: a letter as label, only three fields, a negative label, a letter as coordinate, an
  // empty coordinate, the header text and a label too large.
  for (const char* text : {"a;1;2;3", "1;2;3", "-1;1;2;3", "7;x;1;1", "7;1;1;", "NodeNumber ;x;y;z",
                           "10000001;1;2;3"}) {
    SCOPED_TRACE(text);
    messages.messages.clear();
    // Wrong input still returns true, gives exactly one warning and creates no node.
    EXPECT_TRUE(maker.CreateNodes(text)) << "the caller only repaints";
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Wrong input!"});
    EXPECT_EQ(geometry.MaxLabel, 0);
  }
}

TEST_F(PointMakerTest, TraceLinesFromLabelLists) {
  AddNodes(3);
  // The name is trimmed, and unknown label 99 is skipped with a warning while the line is still
  // created from the remaining labels.
  EXPECT_TRUE(maker.CreateTraceLine(" Edge ", "1,99,3,"));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Node number 99 does not exist!"});
  ASSERT_EQ(geometry.TraceLines.size(), 1u);
  EXPECT_EQ(geometry.TraceLines[0].Name, "Edge");
  EXPECT_EQ(geometry.TraceLines[0].Number, 0);
  EXPECT_EQ(geometry.TraceLines[0].NodeCount, 2);
  EXPECT_EQ(Labels(geometry.TraceLines[0]), (std::vector<std::string>{"1", "3"}));

  messages.messages.clear();
  // One non-numeric entry rejects the whole line.
  EXPECT_FALSE(maker.CreateTraceLine("Bad", "1,x,3,"));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Wrong input!"});
  EXPECT_EQ(geometry.TraceLines.size(), 1u);

  // CreateTraceLine takes only labels followed by a comma; AddTraceLineCommand also takes the last
  // one and keeps "0" as a pen lift.
  EXPECT_TRUE(maker.CreateTraceLine("Cut", "1,2,3"));
  EXPECT_EQ(Labels(geometry.TraceLines.back()), (std::vector<std::string>{"1", "2"}))
      << "text after the last comma is ignored";
  EXPECT_TRUE(maker.AddTraceLineCommand("1,2,3", "Typed"));
  EXPECT_EQ(Labels(geometry.TraceLines.back()), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(maker.AddTraceLineCommand("2, 0, 3,", "Typed with comma"));
  EXPECT_EQ(Labels(geometry.TraceLines.back()), (std::vector<std::string>{"2", "0", "3"}));
  // A blank name is refused.
  EXPECT_FALSE(maker.AddTraceLineCommand("1,2", " "));
  EXPECT_EQ(geometry.TraceLines.size(), 4u);

  // Deletion matches the whole name, so "Typed with comma" stays.
  EXPECT_TRUE(maker.DeleteTraceLineByName("Typed"));
  EXPECT_FALSE(maker.DeleteTraceLineByName("None"));
  ASSERT_EQ(geometry.TraceLines.size(), 3u);
  EXPECT_EQ(geometry.TraceLines[2].Name, "Typed with comma");
}

// The deleted node's place in the trace line becomes the pen-lift node "0".
TEST_F(PointMakerTest, DeletingANodeLiftsThePenAndRecomputesTheBounds) {
  AddNodes(3);
  ASSERT_TRUE(maker.CreateTraceLine("T", "1,2,3,"));
  EXPECT_FLOAT_EQ(geometry.MaxX, -1.0f);
  EXPECT_TRUE(maker.DeleteNodes(" 1"));
  EXPECT_EQ(geometry.Node(1), nullptr);
  EXPECT_EQ(Labels(geometry.TraceLines[0]), (std::vector<std::string>{"0", "2", "3"}));
  // The bounds are recomputed over the remaining nodes and node 0 at the origin, so MaxX is 0.
  EXPECT_FLOAT_EQ(geometry.MaxX, 0.0f) << "node 0 takes part: all X below 0 gives 0";
  EXPECT_FLOAT_EQ(geometry.MinX, -3.0f);

  // Deleting the highest label shrinks MaxLabel and the table, to Nodes.size() 3 for labels 0 … 2.
  EXPECT_TRUE(maker.DeleteNodes("3"));
  EXPECT_EQ(geometry.MaxLabel, 2);
  EXPECT_EQ(geometry.Nodes.size(), 3u);
  EXPECT_FLOAT_EQ(geometry.MinX, -2.0f);
  EXPECT_FLOAT_EQ(geometry.MaxZ, 4.0f);

  // Invalid, unknown, already deleted, pen-lift and negative labels all return true and change
  // nothing.
  for (const char* label : {"x", "7", "1", "0", "-2"}) {
    EXPECT_TRUE(maker.DeleteNodes(label));
  }
  EXPECT_EQ(geometry.MaxLabel, 2);
  ASSERT_NE(geometry.Node(0), nullptr) << "the pen-lift node stays";
  EXPECT_NE(geometry.Node(2), nullptr);
}

// MaxX is compared to the float nearest 0.1, and after the recomputation to the float nearest
// 0.05, so the bounds are the double coordinates rounded to float.
TEST_F(PointMakerTest, BoundsOfCoordinatesWithoutAnExactSingleArePutRight) {
  ASSERT_TRUE(maker.CreateNodes("1;0.1;0.3;0.7"));
  ASSERT_TRUE(maker.CreateNodes("2;0.05;0.2;0.6"));
  maker.GetMaxMin();
  EXPECT_FLOAT_EQ(geometry.MaxX, 0.1f);
  maker.DeleteNodes("1");
  EXPECT_FLOAT_EQ(geometry.MaxX, 0.05f);
  EXPECT_FLOAT_EQ(geometry.MaxZ, 0.6f);
}

TEST_F(PointMakerTest, CircleInEachPlane) {
  AddNodes(3);
  // Makes 4 points (labels 4 … 7) 90° apart on a circle of radius 2 in the XY plane at Z = 1,
  // starting on +Y and turning towards −X; the bounds follow, so MaxX is 2.
  ASSERT_TRUE(maker.EditCircle(4, "XY", 1, 2));
  EXPECT_EQ(geometry.MaxLabel, 7);
  const double expected[4][3] = {{0, 2, 1}, {-2, 0, 1}, {0, -2, 1}, {2, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    const TNode* n = geometry.Node(4 + i);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Label, std::to_string(4 + i));
    EXPECT_NEAR(n->X, expected[i][0], 1e-12);
    EXPECT_NEAR(n->Y, expected[i][1], 1e-12);
    EXPECT_NEAR(n->Z, expected[i][2], 1e-12);
  }
  EXPECT_FLOAT_EQ(geometry.MaxX, 2.0f);
  // In XZ the offset 5 goes to Y and the first point lies on +Z; in ZY the offset goes to X and
  // the first point has Y = 0.
  ASSERT_TRUE(maker.EditCircle(4, "XZ", 5, 1));
  EXPECT_NEAR(geometry.Node(8)->Z, 1, 1e-12);
  EXPECT_DOUBLE_EQ(geometry.Node(8)->Y, 5);
  ASSERT_TRUE(maker.EditCircle(4, "ZY", 5, 1));
  EXPECT_NEAR(geometry.Node(12)->Y, 0, 1e-12);
  EXPECT_DOUBLE_EQ(geometry.Node(12)->X, 5);
  // A lower-case plane is taken as XY, so the offset 7 becomes Z.
  ASSERT_TRUE(maker.EditCircle(1, "xz", 7, 1));
  EXPECT_DOUBLE_EQ(geometry.Node(16)->Z, 7) << "lower-case plane means XY";
  // Zero points add nothing and still succeed, and circles make no trace lines.
  EXPECT_TRUE(maker.EditCircle(0, "XY", 0, 1));
  EXPECT_EQ(geometry.MaxLabel, 16);
  EXPECT_TRUE(geometry.TraceLines.empty());

  // Labels past kMaxNodeLabel are refused with a warning, and nothing is added.
  EXPECT_FALSE(maker.EditCircle(kMaxNodeLabel, "XY", 0, 1));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"PointMaker.EditCirlce"});
  EXPECT_EQ(geometry.MaxLabel, 16);
}

TEST_F(PointMakerTest, GridNodesAndTraceLine) {
  // A 2 × 1 × 1 grid gives nodes 1 and 2 along X with spacing 1; its trace line, number 1, wraps
  // the run in pen lifts.
  maker.GridTraceLines = true;
  maker.GridTraceLineName = " Grid ";
  TGridAxes axes;
  axes[1].Count = 1;
  axes[2].Count = 1;
  ASSERT_TRUE(maker.EditGrid(axes));
  EXPECT_EQ(geometry.MaxLabel, 2);
  EXPECT_DOUBLE_EQ(geometry.Node(1)->X, 0);
  EXPECT_DOUBLE_EQ(geometry.Node(2)->X, 1);
  ASSERT_EQ(geometry.TraceLines.size(), 1u);
  EXPECT_EQ(geometry.TraceLines[0].Name, "Grid");
  EXPECT_EQ(geometry.TraceLines[0].Number, 1);
  EXPECT_EQ(Labels(geometry.TraceLines[0]), (std::vector<std::string>{"0", "1", "2", "0"}));
  EXPECT_EQ(geometry.TraceLines[0].NodeCount, 4);

  // The default grid is 2 × 2 × 2, so labels 3 … 10 follow the existing nodes.
  TGridAxes cube;  // 2 × 2 × 2 placed after nodes 1, 2
  ASSERT_TRUE(maker.EditGrid(cube));
  EXPECT_EQ(geometry.MaxLabel, 10);
  // label = first + k + CountZ·(j + i·CountY), first = 3
  EXPECT_DOUBLE_EQ(geometry.Node(3 + 1)->Z, 1);
  EXPECT_DOUBLE_EQ(geometry.Node(3 + 2)->Y, 1);
  EXPECT_DOUBLE_EQ(geometry.Node(3 + 4)->X, 1);
  const TTraceLine& line = geometry.TraceLines[1];
  EXPECT_EQ(line.Number, 2);
  // Runs go along Z, then Y, then X; each of the 12 runs of two nodes is preceded by a pen lift,
  // and one closing lift gives 1 + 3·4·3 = 37.
  EXPECT_EQ(line.NodeCount, 1 + 3 * 4 * 3) << "four runs of two along each axis";
  EXPECT_EQ(Labels(line), (std::vector<std::string>{
                              "0", "3", "4", "0", "5", "6", "0", "7", "8", "0",  "9",  "10", "0",
                              "3", "5", "0", "4", "6", "0", "7", "9", "0", "8",  "10", "0",  "3",
                              "7", "0", "5", "9", "0", "4", "8", "0", "6", "10", "0"}));
}

// Three nodes along X (0, 1, 2) turned 90° about Z through the centre (1, 0, 0): (0, 0, 0) goes to
// (1, −1, 0) and (2, 0, 0) to (1, 1, 0).
TEST_F(PointMakerTest, GridTurnedAQuarterAboutZThroughTheCentre) {
  TGridAxes axes;
  axes[0].Count = 3;
  axes[1].Count = 1;
  axes[2].Count = 1;
  axes[2].Angle = 90;
  ASSERT_TRUE(maker.EditGrid(axes));
  // The grid spans X 0 … 2, so the centre is (1, 0, 0).
  EXPECT_NEAR(geometry.Node(1)->X, 1, 1e-6);
  EXPECT_NEAR(geometry.Node(1)->Y, -1, 1e-6);
  EXPECT_NEAR(geometry.Node(3)->Y, 1, 1e-6);
  EXPECT_FLOAT_EQ(geometry.MaxY, 0.0f) << "bounds are not updated after the turn";
  // GridTraceLines is off by default, so no trace line is made.
  EXPECT_TRUE(geometry.TraceLines.empty());

  // A million nodes per axis, 10^18 in all, is refused with a warning, and nothing is added.
  TGridAxes huge;
  huge[0].Count = 1'000'000;
  huge[1].Count = 1'000'000;
  huge[2].Count = 1'000'000;
  EXPECT_FALSE(maker.EditGrid(huge));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"PointMaker.EditGrid"});
  EXPECT_EQ(geometry.MaxLabel, 3);
}

TEST_F(PointMakerTest, EditNodesSetsCoordinatesFromTexts) {
  AddNodes(2);
  // Each coordinate text is parsed on its own; a non-number becomes 0.
  EXPECT_TRUE(maker.EditNodes("2", "1.5", "abc", "-3"));
  EXPECT_DOUBLE_EQ(geometry.Node(2)->X, 1.5);
  EXPECT_DOUBLE_EQ(geometry.Node(2)->Y, 0) << "not a number gives 0";
  EXPECT_DOUBLE_EQ(geometry.Node(2)->Z, -3);
  EXPECT_FLOAT_EQ(geometry.MaxX, -1.0f) << "bounds unchanged";
  // An unknown or non-numeric label returns false with a warning.
  EXPECT_FALSE(maker.EditNodes("5", "1", "1", "1"));
  EXPECT_FALSE(maker.EditNodes("x", "1", "1", "1"));
  EXPECT_EQ(Warnings(),
            (std::vector<std::string>{"UnvPointMaker.editnodes", "UnvPointMaker.editnodes"}));
}

// The pen lift between nodes 1 and 3 survives the export and reimport.
TEST_F(PointMakerTest, GeoExportWritesAFileTheReaderTakesBack) {
  testing::TempDir dir;
  AddNodes(3);
  ASSERT_TRUE(maker.CreateTraceLine("Path", "1,0,3,"));
  ASSERT_TRUE(maker.GeoExport(dir.File("geo.unv")));
  TUNVImport back;
  back.StartImport(dir.File("geo.unv"));
  EXPECT_EQ(back.MaxLabel, 3);
  EXPECT_DOUBLE_EQ(back.Node(3)->Z, 6);
  ASSERT_EQ(back.TraceLines.size(), 1u);
  EXPECT_EQ(Labels(back.TraceLines[0]), (std::vector<std::string>{"1", "0", "3"}));

  // A path in a folder that does not exist makes GeoExport return false with a warning.
  EXPECT_FALSE(maker.GeoExport(dir.File("missing-folder/geo.unv")));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"UnvPointMaker.Geoexport"});
}

// Since the snapshot, the test adds a node, adds a circle that extends the bounds, deletes node 2
// and the trace line, adds a new line and moves node 1.
TEST_F(PointMakerTest, CancelRestoresNodesLabelsAndTraceLinesButNotCoordinates) {
  AddNodes(3);
  ASSERT_TRUE(maker.CreateTraceLine("Keep", "1,2,3,"));
  const TTempGeometry snapshot = maker.SetTempGeometry();
  const float maxZ = geometry.MaxZ;
  ASSERT_TRUE(maker.CreateNodes("9;100;100;100"));
  ASSERT_TRUE(maker.EditCircle(3, "XY", 50, 50));
  maker.DeleteNodes("2");
  maker.DeleteTraceLine("", 0);
  ASSERT_TRUE(maker.CreateTraceLine("New", "1,3,"));
  ASSERT_TRUE(maker.EditNodes("1", "7", "7", "7"));

  // Restoring brings back the labels, node 2, the old trace line and the bounds from before, but
  // node 1 keeps its new coordinates.
  maker.RestoreTempGeometry(snapshot);
  EXPECT_EQ(geometry.MaxLabel, 3);
  ASSERT_NE(geometry.Node(2), nullptr);
  EXPECT_EQ(geometry.Node(2)->Label, "2");
  ASSERT_EQ(geometry.TraceLines.size(), 1u);
  EXPECT_EQ(Labels(geometry.TraceLines[0]), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_DOUBLE_EQ(geometry.Node(1)->X, 7) << "a changed coordinate of an old node stays";
  EXPECT_FLOAT_EQ(geometry.MaxZ, maxZ);
}

TEST_F(PointMakerTest, DeleteAllNodesStartsAfresh) {
  AddNodes(2);
  ASSERT_TRUE(maker.CreateTraceLine("T", "1,2,"));
  geometry.AddArrow(1, 3, 0xFF);
  // Node 0 stays for pen lifts; trace lines and arrows are cleared with the nodes.
  maker.DeleteAllNodes();
  EXPECT_EQ(geometry.MaxLabel, 0);
  EXPECT_TRUE(geometry.TraceLines.empty());
  EXPECT_TRUE(geometry.Arrows.empty());
  ASSERT_NE(geometry.Node(0), nullptr);
  EXPECT_TRUE(maker.DeleteTraceLine("T", 5) == false);
}

}  // namespace
}  // namespace geometry

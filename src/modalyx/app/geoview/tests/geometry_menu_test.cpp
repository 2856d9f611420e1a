/*
 * Tests the interactive geometry edit commands with scripted text input and message answers. The
 * canvas switches are fixture bools handed over by pointer, so the commands flip them and the
 * tests read them back. BeforeEdit and Repaint only count calls, into stops and repaints.
 */
#include "modalyx/app/geoview/geometry_menu.hpp"

#include <gtest/gtest.h>

#include "geoview_rig.hpp"

namespace appgeo {
namespace {

using common::MessageAnswer;
using testing::GeoRig;

class GeometryMenuTest : public ::testing::Test {
 protected:
  // The pointers, in order: labels, trace names, only nodes, delete mode and hover hints.
  GeometryMenuTest()
      : commands(rig.maker, rig.input, rig.messages,
                 CanvasSwitches{&showLabels, &showTraceNames, &onlyNodes, &deleteMode,
                                &hoverHints}) {
    commands.BeforeEdit = [this] { ++stops; };
    commands.Repaint = [this] { ++repaints; };
  }

  GeoRig rig;
  bool showLabels = false, showTraceNames = true, onlyNodes = false, deleteMode = false,
       hoverHints = false;
  int stops = 0, repaints = 0;
  GeometryMenuCommands commands;
};

TEST_F(GeometryMenuTest, AddNodeAsksAgainUntilNoAndStopsOnCancelOrTheDefault) {
  // Two entries: the second uses spaces around the separators and a comma as the decimal mark, and
  // node 6 must still be created.
  rig.input.answers = {"12;1;2;3", "6 ; 0,5 ; 0 ; 0"};
  // Yes after the first node asks for another; No after the second ends the loop.
  rig.messages.answers = {MessageAnswer::kYes, MessageAnswer::kNo};
  commands.AddNode();
  // Adding nodes turns the node labels on.
  EXPECT_TRUE(showLabels);
  EXPECT_EQ(stops, 1) << "the animation stops before the edit";
  ASSERT_EQ(rig.input.requests.size(), 2u);
  EXPECT_EQ(rig.input.requests[0].title, "Add Node");
  EXPECT_EQ(rig.input.requests[0].prompt, "Enter Node(NodeNumber ;x;y;z):");
  EXPECT_EQ(rig.input.requests[0].defaultText, "NodeNumber ;x;y;z");
  EXPECT_EQ(rig.geometry.MaxLabel, 12);
  ASSERT_NE(rig.geometry.Node(12), nullptr);
  EXPECT_DOUBLE_EQ(rig.geometry.Node(12)->Z, 3);
  EXPECT_NE(rig.geometry.Node(6), nullptr);
  EXPECT_EQ(rig.messages.messages.back().text, "Add another?");

  // Giving back the default text, an empty string or a cancel each ends the command before the
  // "Add another?" question.
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>("NodeNumber ;x;y;z"), std::optional<std::string>(""),
        std::optional<std::string>()}) {
    rig.messages.messages.clear();
    rig.input.answers = {answer};
    commands.AddNode();
    EXPECT_TRUE(rig.messages.messages.empty()) << "the command ends without a question";
  }
}

TEST_F(GeometryMenuTest, AddTraceLineCompletesTheListAndSkipsUnknownNodes) {
  // Label 99 does not exist: its message is answered Ok and the node is skipped, so the line keeps
  // nodes 1 and 3.
  rig.input.answers = {"1,99,3", "Edge"};
  rig.messages.answers = {MessageAnswer::kOk, MessageAnswer::kNo};
  commands.AddTraceLine();
  ASSERT_EQ(rig.geometry.TraceLines.size(), 1u);
  const geometry::TTraceLine& line = rig.geometry.TraceLines[0];
  EXPECT_EQ(line.Name, "Edge");
  ASSERT_EQ(line.NodeCount, 2);
  EXPECT_EQ(line.Nodes[1]->Label, "3") << "the last label counts without a final comma";
  EXPECT_EQ(rig.messages.messages[0].text, "Node number 99 does not exist!");
  EXPECT_EQ(rig.input.requests[1].prompt, "Enter Traceline Name:");
  EXPECT_EQ(rig.input.requests[1].title, "Add Traceline");

  // Cancelling at the name step adds no line, even though the node list was valid.
  rig.input.answers = {"1,2,", std::nullopt};
  commands.AddTraceLine();
  EXPECT_EQ(rig.geometry.TraceLines.size(), 1u) << "Cancel of the name ends the command";
}

TEST_F(GeometryMenuTest, DeleteNodeAndTraceLineLoops) {
  // Deletes node 2, answers Yes, deletes node 4, answers No. MaxLabel then drops to the highest
  // label left, 3.
  rig.input.answers = {"2", "4"};
  rig.messages.answers = {MessageAnswer::kYes, MessageAnswer::kNo};
  commands.DeleteNode();
  EXPECT_EQ(rig.geometry.Node(2), nullptr);
  EXPECT_EQ(rig.geometry.Node(4), nullptr);
  EXPECT_EQ(rig.geometry.MaxLabel, 3);
  EXPECT_EQ(rig.messages.messages.back().text, "Delete another?");

  ASSERT_TRUE(rig.maker.CreateTraceLine("A", "1,3,"));
  ASSERT_TRUE(rig.maker.CreateTraceLine("B", "3,1,"));
  // A text input that looks at the canvas while it asks.
  struct Watching : appshell::TextInput {
    std::optional<std::string> InputQuery(const std::string&, const std::string&,
                                          const std::string&) override {
      namesWhileAsking = *names;
      return answer;
    }
    bool* names = nullptr;
    bool namesWhileAsking = true;
    std::optional<std::string> answer = "B";
  } watching;
  watching.names = &showTraceNames;
  // Only the label and trace-name switches are given; the others are null.
  GeometryMenuCommands deleting(rig.maker, watching, rig.messages,
                                CanvasSwitches{&showLabels, &showTraceNames, nullptr, nullptr,
                                               nullptr});
  rig.messages.answers = {MessageAnswer::kNo};
  deleting.DeleteTraceLine();
  EXPECT_FALSE(watching.namesWhileAsking) << "names are hidden while asking";
  EXPECT_TRUE(showTraceNames) << "and shown again afterwards";
  ASSERT_EQ(rig.geometry.TraceLines.size(), 1u);
  EXPECT_EQ(rig.geometry.TraceLines[0].Name, "A");
  // A cancel deletes nothing, yet the trace names are still shown again afterwards.
  watching.answer = std::nullopt;
  deleting.DeleteTraceLine();
  EXPECT_TRUE(showTraceNames);
  EXPECT_EQ(rig.geometry.TraceLines.size(), 1u);
}

TEST_F(GeometryMenuTest, SwitchesAndSelectFromScreen) {
  commands.TogglePointDescription();
  commands.ToggleTracelineDescription();
  commands.ToggleShowOnlyNodes();
  EXPECT_TRUE(showLabels);
  // showTraceNames started true, so the toggle turns it off; each of the three toggles repaints
  // once.
  EXPECT_FALSE(showTraceNames);
  EXPECT_TRUE(onlyNodes);
  EXPECT_EQ(repaints, 3);
  showLabels = false;
  // Selecting from the screen turns on labels, delete mode and hover hints, and stops the
  // animation once.
  commands.SelectFromScreen();
  EXPECT_TRUE(showLabels);
  EXPECT_TRUE(deleteMode);
  EXPECT_TRUE(hoverHints);
  EXPECT_EQ(stops, 1);
}

}  // namespace
}  // namespace appgeo

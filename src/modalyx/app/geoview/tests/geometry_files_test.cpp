/*
 * Tests the geometry file commands against a GeoRig holding a 2 × 1 rectangle of four nodes, with
 * scripted file dialogs and message answers. The hooks record into the fixture's counters. Each
 * test queues file names in rig.dialogs.answers and Yes/No in rig.messages.answers, in the order
 * the command asks for them. It then checks the files on disk, the project's fields and the
 * counters. The page hooks read and write the fixture's page field, so a test picks the current
 * page by assigning it before a call. The project's ImportGeometry is wrapped so that a test can
 * count how often a command reads geometry from a file.
 */
#include "modalyx/app/geoview/geometry_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "geoview_rig.hpp"
#include "modalyx/app/shell/page_machine.hpp"

namespace appgeo {
namespace {

using common::MessageAnswer;
using testing::CountDatasets;
using testing::GeoRig;
using testing::ReadAll;

class GeometryFilesTest : public ::testing::Test {
 protected:
  // The lambdas capture this and only count calls into the fields below. The page getter and
  // setter share the page field, so commands see whatever page the test last assigned.
  GeometryFilesTest()
      : commands(*rig.project, rig.geometry, rig.maker, rig.dialogs, rig.messages,
                 GeometryFileHooks{
                     [this] { return page; }, [this](int p) { page = p; },
                     [this] { ++stops; }, [this] { ++scales; }, [this] { ++editors; },
                     [this] {
                       // Agrees to the deletion: it counts the call, empties the project's results
                       // and returns true. The refusing commands in
                       // ImportFunctionsEndsWhenTheResultsMayNotBeDeleted return false instead.
                       ++clears;
                       rig.project->Results.Clear();
                       return true;
                     },
                     [this] { ++updates; }}) {
    // Keeps the import's effect on rig.geometry but counts each call, so a test can tell whether a
    // command read nodes from the chosen file.
    rig.project->ImportGeometry = [this](const std::string& file) {
      ++stopsAtImport;
      rig.geometry.StartImport(file);
    };
  }

  GeoRig rig;
  // Starts on the analysis page, the only page where ExportFunctions opens its dialog.
  int page = appshell::kAnalysePage;
  int stops = 0, scales = 0, editors = 0, clears = 0, updates = 0, stopsAtImport = 0;
  // Declared after rig and the counters because its constructor takes references into rig and
  // lambdas reading page, and members are built in declaration order.
  GeometryFileCommands commands;
};

TEST_F(GeometryFilesTest, ExportGeometryAsksBeforeOverwritingAndStopsTheAnimationFirst) {
  const std::string file = rig.File("setups/plate.unv");
  // Existing content that shows whether the export overwrote the file.
  std::ofstream(file) << "keep me";
  rig.dialogs.answers = {file, file};
  // The first call gets No and the second gets Yes; each call consumes one file name and one
  // answer.
  rig.messages.answers = {MessageAnswer::kNo, MessageAnswer::kYes};
  commands.ExportGeometry();
  EXPECT_EQ(ReadAll(file), "keep me") << "No keeps the file";
  // Declining the overwrite ends the command before the animation is stopped.
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(rig.project->ExportedFiles.empty());
  ASSERT_EQ(rig.messages.messages.size(), 1u);
  EXPECT_EQ(rig.messages.messages[0].text, kOverwriteQuestion);

  commands.ExportGeometry();
  EXPECT_EQ(stops, 1);
  geometry::TUNVImport back;
  back.StartImport(file);
  // Reading the written file back gives the rig's nodes: label 4 is the highest, and node 3 sits
  // at x = 2.
  EXPECT_EQ(back.MaxLabel, 4);
  EXPECT_DOUBLE_EQ(back.Node(3)->X, 2);
  EXPECT_EQ(rig.project->ExportedFiles, std::vector<std::string>{file});
  // The setup folder follows the folder of the file just saved.
  EXPECT_EQ(rig.project->SetupFolder, rig.File("setups"));
  EXPECT_EQ(rig.dialogs.requests[0].title, kExportGeometryTitle);
}

TEST_F(GeometryFilesTest, ExportFunctionsOverwritesOnYesAndAppendsOnNo) {
  rig.AddResults();
  const std::string file = rig.File("data/frf.unv");
  // Three names for the three calls that open a dialog; the fourth call, on the measure page,
  // opens none.
  rig.dialogs.answers = {file, file, file};
  commands.ExportFunctions(geometry::kUffFrf);
  // AddResults made four results, so four dataset 58 blocks are written and no question is asked
  // for a file that did not exist.
  EXPECT_EQ(CountDatasets(file, "58"), 4);
  EXPECT_TRUE(rig.messages.messages.empty()) << "a new file needs no question";

  rig.messages.answers = {MessageAnswer::kYes};
  commands.ExportFunctions(geometry::kUffFrf);
  EXPECT_EQ(CountDatasets(file, "58"), 4) << "Yes overwrites";
  rig.messages.answers = {MessageAnswer::kNo};
  commands.ExportFunctions(geometry::kUffCoherence);
  // Appending the four coherence datasets to the four FRF ones gives 8.
  EXPECT_EQ(CountDatasets(file, "58"), 8) << "No appends";
  EXPECT_EQ(rig.messages.messages.back().text, kOverwriteOrAppendQuestion);
  EXPECT_EQ(rig.dialogs.requests[0].title, "Save FRF data As");
  EXPECT_EQ(rig.dialogs.requests[2].title, "Save Coherence As");
  // Three writes to the same path leave it listed only once.
  EXPECT_EQ(rig.project->ExportedFiles, std::vector<std::string>{file}) << "listed once";

  page = appshell::kMeasurePage;
  commands.ExportFunctions(geometry::kUffFrf);
  EXPECT_EQ(rig.dialogs.requests.size(), 3u) << "offered on the analysis page only";
  EXPECT_FALSE(commands.ExportFunctionsEnabled(appshell::kMeasurePage));
  // With no results, export is disabled even on the analysis page.
  rig.project->Results.Clear();
  EXPECT_FALSE(commands.ExportFunctionsEnabled(appshell::kAnalysePage));
}

TEST_F(GeometryFilesTest, ExportAllDataWritesTheThreeKindsIntoOneFile) {
  rig.AddResults();
  project::TFRFResult& exc = rig.project->ExcResults.AddItem();
  exc.SetSize(20, false);
  exc.FreqStep = 1;
  const std::string file = rig.File("data/all.unv");
  rig.dialogs.answers = {file};
  commands.ExportAllData();
  EXPECT_EQ(rig.dialogs.requests[0].title, "Save data As");
  // Four FRF, four coherence and the single excitation result make nine datasets in one file.
  EXPECT_EQ(CountDatasets(file, "58"), 4 + 4 + 1);
  const std::string text = ReadAll(file);
  EXPECT_NE(text.find("    4         1"), std::string::npos) << "FRF datasets";
  EXPECT_NE(text.find("    6         1"), std::string::npos) << "coherence";
  EXPECT_NE(text.find("    2         1"), std::string::npos) << "excitation";
}

TEST_F(GeometryFilesTest, ImportFunctionsReadsTheGeometryOnlyFromAFileWithNodes) {
  rig.AddResults();
  const std::string functions = rig.File("data/functions.unv");
  rig.dialogs.answers = {functions};
  // Writes functions without nodes, so importing this file must not touch the geometry.
  commands.ExportFunctions(geometry::kUffFrf);

  // Starts away from the analysis page to show that the import switches to it.
  page = appshell::kMeasurePage;
  rig.dialogs.answers = {functions};
  commands.ImportFunctions();
  EXPECT_EQ(page, appshell::kAnalysePage);
  EXPECT_GE(stops, 1);
  EXPECT_EQ(clears, 1) << "the results present were offered for deletion";
  // The hook cleared the four results from AddResults, and the import brought in four again.
  EXPECT_EQ(rig.project->Results.Count(), 4);
  EXPECT_EQ(rig.geometry.MaxLabel, 4) << "the geometry shown stays";
  EXPECT_EQ(stopsAtImport, 0);
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(rig.project->MIF.empty());

  // A file with nodes and functions gives both.
  const std::string both = rig.File("data/both.unv");
  // Geometry first, then the functions appended with the append flag set, so the file holds nodes
  // and datasets.
  ASSERT_TRUE(rig.maker.GeoExport(both));
  geometry::UffResultSet set{rig.project->Results, "", "", -1, -1};
  ASSERT_TRUE(geometry::ExportToUFF(set, both, true, geometry::kUffFrf));
  // Emptied so that MaxLabel 4 afterwards can only come from the file.
  rig.geometry.ClearGeometry();
  rig.dialogs.answers = {both};
  commands.ImportFunctions();
  EXPECT_EQ(stopsAtImport, 1);
  EXPECT_EQ(rig.geometry.MaxLabel, 4);
  EXPECT_EQ(rig.project->GeometryFile, both);
}

TEST_F(GeometryFilesTest, ImportFunctionsEndsWhenTheResultsMayNotBeDeleted) {
  rig.AddResults();
  GeometryFileCommands refusing(*rig.project, rig.geometry, rig.maker, rig.dialogs,
                                rig.messages,
                                GeometryFileHooks{[] { return appshell::kAnalysePage; }, nullptr,
                                                  nullptr, nullptr, nullptr,
                                                  [] { return false; }, nullptr});
  const std::string file = rig.File("data/functions.unv");
  geometry::UffResultSet set{rig.project->Results, "", "", -1, -1};
  ASSERT_TRUE(geometry::ExportToUFF(set, file, false, geometry::kUffFrf));
  // A range value that an import would replace if it got that far.
  rig.project->FreqMin = 5;
  rig.dialogs.answers = {file};
  refusing.ImportFunctions();
  EXPECT_EQ(rig.project->Results.Count(), 4) << "nothing appended";
  EXPECT_EQ(rig.project->FreqMin, 5) << "the saved range stays";
}

TEST_F(GeometryFilesTest, NewGeometryKeepsTheClearedGeometryAndOpensTheEditor) {
  // An older "empty.unv" with nodes must not come back.
  ASSERT_TRUE(rig.maker.GeoExport(rig.File("setups/empty.unv")));
  page = appshell::kEmptyPage;
  commands.NewGeometry();
  EXPECT_EQ(rig.geometry.MaxLabel, 0);
  EXPECT_EQ(rig.project->GeometryFile, rig.File("setups/empty.unv"));
  EXPECT_EQ(page, appshell::kPointsSetupPage);
  EXPECT_EQ(editors, 1);
  EXPECT_EQ(stops, 1);

  page = appshell::kAnalysePage;
  commands.NewGeometry();
  // On the analysis page the page is left as it is and not switched to the points setup.
  EXPECT_EQ(page, appshell::kAnalysePage) << "the analysis page shows the geometry itself";
}

TEST_F(GeometryFilesTest, ImportGeometryIsNotOfferedOnTheChannelSetupPage) {
  const std::string file = rig.File("setups/plate.unv");
  ASSERT_TRUE(rig.maker.GeoExport(file));
  // Emptied so that MaxLabel 4 afterwards proves the import happened.
  rig.geometry.ClearGeometry();
  page = appshell::kChannelSetupPage;
  rig.dialogs.answers = {file};
  commands.ImportGeometry();
  // On the channel setup page the command returns before asking for a file, leaving the queued
  // answer unused.
  EXPECT_TRUE(rig.dialogs.requests.empty());
  page = appshell::kPointsSetupPage;
  commands.ImportGeometry();
  EXPECT_EQ(rig.dialogs.requests[0].title, kImportGeometryTitle);
  EXPECT_EQ(rig.dialogs.requests[0].folder, rig.project->SetupFolder);
  EXPECT_EQ(rig.geometry.MaxLabel, 4);
  EXPECT_EQ(scales, 1);
  EXPECT_EQ(stops, 1) << "the animation stops before the geometry is replaced";
}

TEST_F(GeometryFilesTest, AGeometryFileThatCannotBeReadKeepsTheGeometryShown) {
  const std::string good = rig.File("setups/plate.unv");
  ASSERT_TRUE(rig.maker.GeoExport(good));
  rig.project->SetGeometrySetup(good);
  const std::string bad = rig.File("setups/bad.unv");
  // A dataset 15 node record whose Y field does not parse as a number.
  std::ofstream(bad, std::ios::binary) << "    -1\r\n    15\r\n         1         0         0"
                                          "        11  1.00000E+00  x.00000E+00  0.00000E+00\r\n"
                                          "    -1\r\n";
  rig.dialogs.answers = {bad};
  page = appshell::kPointsSetupPage;
  // No guard wraps the call here, so the parse error reaches the test as an exception.
  EXPECT_ANY_THROW(commands.ImportGeometry()) << "the error goes to the handler's report";
  // The failed read leaves the project's geometry file and the shown nodes untouched.
  EXPECT_EQ(rig.project->GeometryFile, good);
  EXPECT_EQ(rig.geometry.MaxLabel, 4);
  EXPECT_DOUBLE_EQ(rig.geometry.Node(3)->X, 2);
}

}  // namespace
}  // namespace appgeo

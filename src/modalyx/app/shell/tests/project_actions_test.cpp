/*
 * Exercises ProjectActions over ShellRig: new, open, save, save as, and export or import of the
 * host setup. Tests compare file bytes on disk, the scripted dialog requests, message texts,
 * recent-file captions and busy-indicator counts. Several tests make sure that a refused,
 * cancelled or failed step leaves both the files and the project's state as they were.
 */
#include "modalyx/app/shell/project_actions.hpp"

#include "modalyx/app/shell/tests/shell_rig.hpp"

namespace appshell::testing {
namespace {

class ProjectActionsTest : public ShellRig {
 protected:
  // Queues the path as the dialog's next answer and then saves as. The path is returned as queued,
  // before any suffix the dialog adds: SaveAs("a") returns ".../a", while the file written is
  // "a.vfs".
  std::string SaveAs(const std::string& name) {
    const std::string path = (folder / "setups" / name).string();
    dialogs.answers.push_back(path);
    actions->SaveProjectAs();
    return path;
  }
};

TEST_F(ProjectActionsTest, NewProjectForgetsTheFileSoSaveAsksForAName) {
  const std::string first = SaveAs("first.vfs");
  ASSERT_EQ(project->FileName, first);
  actions->NewProject();
  EXPECT_TRUE(project->FileName.empty());
  EXPECT_EQ(pages->CurrentPage(), kChannelSetupPage);
  EXPECT_EQ(views.fileName, kDefaultTimeDataName);

  // The snapshots show that Save, facing an empty answer queue, opened exactly one save dialog and
  // left the earlier file byte for byte.
  const auto before = Bytes(first);
  const auto requests = dialogs.requests.size();
  actions->SaveProject();  // the dialog is cancelled
  ASSERT_EQ(dialogs.requests.size(), requests + 1);
  EXPECT_EQ(dialogs.requests.back().kind, "save");
  EXPECT_EQ(dialogs.requests.back().filter, kProjectFilter);
  EXPECT_EQ(Bytes(first), before);
}

TEST_F(ProjectActionsTest, ATruncatedProjectIsNotSavedOverItself) {
  const std::string path = SaveAs("whole.vfs");
  const std::string bytes = Bytes(path);
  // Cuts the saved project to its first 60 bytes so that opening it fails.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, 60);
  dialogs.answers.push_back(path);
  actions->OpenProject();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("MainForm.Openproject1Click"), std::string::npos);
  // The failed open leaves the project without a file name, so the later Save asks for one and the
  // 60-byte file stays as it is.
  EXPECT_TRUE(project->FileName.empty());

  actions->SaveProject();
  EXPECT_EQ(dialogs.requests.back().kind, "save") << "Save asks for a file";
  EXPECT_EQ(Bytes(path).size(), 60u);
}

TEST_F(ProjectActionsTest, SaveAsOverAFileAnsweredNoWritesNothing) {
  const fs::path other = folder / "setups" / "other.vfs";
  std::ofstream(other) << "someone else's project";
  // The overwrite question is answered No.
  messages.answers = {common::MessageAnswer::kNo};
  dialogs.answers.push_back(other.string());
  actions->SaveProjectAs();
  EXPECT_EQ(MessageTexts().back(), kOverwriteQuestion);
  EXPECT_EQ(Bytes(other), "someone else's project");
  EXPECT_TRUE(project->FileName.empty());
  EXPECT_TRUE(recent->Entry(1).empty());
  // No wait cursor was shown, because answering No stops before anything is written.
  EXPECT_EQ(busy.waits, 0);
}

TEST_F(ProjectActionsTest, SaveAsAddsTheExtensionAndHeadsTheRecentList) {
  // "a" gets ".vfs" from the dialog's default suffix, as the file check below shows. The later
  // save heads the recent list, so the captions read "&1 b" then "&2 a".
  SaveAs("a");
  SaveAs("b.vfs");
  EXPECT_EQ(project->ProjectName, (folder / "setups" / "b.vfs").string());
  ASSERT_GE(views.recentCaptions.size(), 2u);
  EXPECT_EQ(views.recentCaptions[0], "&1 b");
  EXPECT_EQ(views.recentCaptions[1], "&2 a");
  EXPECT_TRUE(fs::is_regular_file(folder / "setups" / "a.vfs"));
  // A depth of 0 shows that every wait was ended; waits counts one per save.
  EXPECT_EQ(busy.depth, 0);
  EXPECT_EQ(busy.waits, 2);
}

TEST_F(ProjectActionsTest, NewProjectAsksBeforeUnsavedResultsAreDropped) {
  // A result added and marked changed makes the results unsaved, so NewProject has to ask before
  // dropping them.
  project->Results.AddItem();
  results->Changed();
  SaveAs("kept.vfs");
  // Cancel keeps both the results and the file name.
  messages.answers = {common::MessageAnswer::kCancel};
  actions->NewProject();
  EXPECT_EQ(MessageTexts().back(), session::kDeleteAnalysisQuestion);
  EXPECT_EQ(project->Results.Count(), 1);
  EXPECT_FALSE(project->FileName.empty()) << "cancelled: the project stays as it was";

  actions->NewProject();  // answered Ok
  EXPECT_EQ(project->Results.Count(), 0);
  EXPECT_FALSE(results->Unsaved());
}

TEST_F(ProjectActionsTest, ImportAndExportTheHostSetupReturnToTheChannelSetup) {
  pages->ChangeMainMenu(kChannelSetupPage);
  const std::string exported = (folder / "setups" / "lab.qls").string();
  dialogs.answers.push_back(exported);
  actions->ExportMeasurementSetup();
  ASSERT_TRUE(fs::is_regular_file(exported));
  EXPECT_EQ(pages->CurrentPage(), kChannelSetupPage);

  // Renames a channel so that the import restoring the exported name can be seen.
  app->Data()->Channels()->Item(0)->SetName("renamed");
  dialogs.answers.push_back(exported);
  actions->ImportMeasurementSetup();
  EXPECT_NE(app->Data()->Channels()->Item(0)->Name(), "renamed");
  EXPECT_EQ(pages->CurrentPage(), kChannelSetupPage);
  EXPECT_TRUE(reported.empty());

  // A setup the host refuses is reported and the channel setup comes back.
  std::ofstream(folder / "setups" / "broken.qls") << "[setup]\nversion = 99\n";
  // A setup that declares version 99 is one the host refuses.
  dialogs.answers.push_back((folder / "setups" / "broken.qls").string());
  actions->ImportMeasurementSetup();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("MainForm.ImportSetupClick"), std::string::npos);
  EXPECT_EQ(pages->CurrentPage(), kChannelSetupPage);
}

}  // namespace
}  // namespace appshell::testing

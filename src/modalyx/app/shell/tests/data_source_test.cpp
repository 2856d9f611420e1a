#include "modalyx/app/shell/data_source.hpp"

#include "common/ini_file.hpp"
#include "modalyx/app/shell/tests/shell_rig.hpp"

namespace appshell::testing {
namespace {

TEST_F(ShellRig, StoringAskedNoOverAnExistingFileChangesNothing) {
  // The rig's view starts with the file name "test", so this file is the store target and exists
  // before CheckFileName runs.
  std::ofstream(folder / "data" / "test.qld") << "earlier run";
  dataSource->CheckFileName();
  EXPECT_TRUE(views.fileNameRed) << "an existing file would be overwritten";
  // The overwrite question is answered No from the scripted message queue.
  messages.answers = {common::MessageAnswer::kNo};
  dataSource->StreamButtonClick();
  EXPECT_EQ(MessageTexts().back(), kOverwriteQuestion);
  EXPECT_EQ(Bytes(folder / "data" / "test.qld"), "earlier run");
  EXPECT_FALSE(dataSource->Storing());
  EXPECT_FALSE(app->Acquisition()->IsStoring());
  EXPECT_EQ(views.streamCaption, kStoreCaption);
  EXPECT_FALSE(views.storingLock);
}

TEST_F(ShellRig, StoreTimeDataThenReplayItFromStoredData) {
  // Storing reads the span from the view's text, which replaces the rig's default "2000".
  views.streamSpan = "500";
  dataSource->StreamButtonClick();
  ASSERT_TRUE(dataSource->Storing());
  EXPECT_EQ(app->SampleRate(), 1280) << "round(500 · 2.56)";
  EXPECT_EQ(views.streamCaption, kStopStoringCaption);
  EXPECT_TRUE(views.storingLock);
  // Lets the simulated host run before the second click stops storing; the file is expected to
  // exist after that click.
  app->Advance(1.0);
  dataSource->StreamButtonClick();
  EXPECT_FALSE(views.storingLock);
  EXPECT_FALSE(app->Acquisition()->IsStoring());
  ASSERT_TRUE(fs::is_regular_file(folder / "data" / "test.qld"));

  calc.ExcEntries.push_back(std::make_unique<engine::TChListEntry>());
  dataSource->LoadRadioButtonClick();
  EXPECT_FALSE(dataSource->FromMeasure());
  EXPECT_TRUE(project->StoredMode);
  EXPECT_EQ(views.measureCaption, "Calculate");
  EXPECT_FALSE(views.fileNameEnabled);
  EXPECT_FALSE(views.storeControls);
  EXPECT_EQ(app->AppMode(), host::kAppModeAnalysing);
  EXPECT_TRUE(reported.empty());
}

TEST_F(ShellRig, ADataFileTheHostRefusesFallsBackToLiveMeasuring) {
  const fs::path bad = folder / "elsewhere" / "broken.qld";
  fs::create_directories(bad.parent_path());
  std::ofstream(bad) << "not a data file";
  // No data file named "missing" exists, so the dialog is asked; its scripted answer is a file in
  // another folder that the host refuses.
  views.fileName = "missing";
  dialogs.answers = {bad.string()};
  dataSource->LoadRadioButtonClick();
  EXPECT_TRUE(dataSource->FromMeasure());
  EXPECT_FALSE(project->StoredMode);
  EXPECT_TRUE(views.fromMeasureChecked);
  EXPECT_EQ(views.measureCaption, "Measure");
  EXPECT_TRUE(views.storeControls);
  ASSERT_EQ(reported.size(), 1u);
  // The refusal reaches the exception handler with the handler's name in its text, and it is
  // reported only once.
  EXPECT_NE(reported[0].find("MainForm.LoadMeasurementButtonClick"), std::string::npos);
  // The folder of the chosen file is remembered for the next start.
  EXPECT_EQ(common::IniFile(folder / "setup.ini").ReadString("FRFoptions", "DefaultFilePath", ""),
            project::FolderText(bad.parent_path()));
  // The view shows the stem of the chosen file.
  EXPECT_EQ(views.fileName, "broken");

  // A cancelled dialog falls back the same way.
  views.fileName = "missing";
  // The dialog queue is now empty, so the scripted dialog answers nullopt, the same as a cancel.
  dataSource->LoadRadioButtonClick();
  EXPECT_TRUE(dataSource->FromMeasure());
  EXPECT_EQ(dialogs.requests.back().title, kReplayDialogTitle);
}

}  // namespace
}  // namespace appshell::testing

/*
 * Checks that program settings are read from setup.ini in the program folder, with defaults for
 * missing or empty keys, written back, and that FRF is switched on in the host's settings file.
 * Also checks that the recent file list keeps four entries with the newest first, saves them to
 * the ini file, closes up entries whose file is gone after a restart, and builds four numbered
 * menu captions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/ini_file.hpp"
#include "modalyx/project/program_settings.hpp"
#include "modalyx/project/recent_files.hpp"

namespace project {
namespace {

namespace fs = std::filesystem;

class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Adding the random seed to the test name keeps repeated or parallel runs apart.
    folder = fs::temp_directory_path() /
             ("recent_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Creates a real file, since the recent list drops entries whose file no longer exists.
  std::string Touch(const std::string& name) {
    const fs::path p = folder / name;
    std::ofstream(p) << "x";
    return p.string();
  }
  fs::path Ini() const { return folder / "setup.ini"; }

  fs::path folder;
};

TEST_F(ProgramFolder, SettingsDefaultsWhenMissingOrEmpty) {
  auto s = ProgramSettings::Read(folder);
  // The defaults hang below the folder text: data, setups and data/ as the default file path.
  const std::string base = FolderText(folder);
  EXPECT_TRUE(s.beepOnTrigger);
  EXPECT_EQ(s.dataPath, base + "data");
  EXPECT_EQ(s.geometryPath, base + "setups");
  EXPECT_EQ(s.defaultFilePath, base + "data/");

  common::IniFile ini(Ini());
  ini.WriteString("FRFoptions", "DataPath", "");
  ini.WriteString("FRFoptions", "GeometryPath", "/geo");
  ini.WriteBool("FRFoptions", "BeepOnTrigger", false);
  s = ProgramSettings::Read(folder);
  EXPECT_EQ(s.dataPath, base + "data") << "an empty path takes the default";
  EXPECT_EQ(s.geometryPath, "/geo");
  EXPECT_FALSE(s.beepOnTrigger);
}

TEST_F(ProgramFolder, GeneralSettingsRoundTrip) {
  ProgramSettings s = ProgramSettings::Read(folder);
  s.beepOnTrigger = false;
  s.dataPath = "/lab/data";
  s.geometryPath = "/lab/geo";
  s.WriteGeneral(folder);
  const auto back = ProgramSettings::Read(folder);
  EXPECT_FALSE(back.beepOnTrigger);
  EXPECT_EQ(back.dataPath, "/lab/data");
  EXPECT_EQ(back.geometryPath, "/lab/geo");
  EnableFrfInHostSettings(folder);
  // This writes EnableFRF as true in the Math section of setup6.ini.
  EXPECT_TRUE(common::IniFile(folder / "setup6.ini").ReadBool("Math", "EnableFRF", false));
}

TEST_F(ProgramFolder, ThirdEntryMovesToTheTop) {
  const auto a = Touch("a.vfs"), b = Touch("b.vfs"), c = Touch("c.vfs"), d = Touch("d.vfs");
  TRecentFiles recent(Ini());
  // Adding d, c, b, a in turn leaves a first and c third.
  for (const auto& p : {d, c, b, a}) recent.ChangeRecentList(p);
  ASSERT_EQ(recent.Entry(1), a);
  ASSERT_EQ(recent.Entry(3), c);
  // Re-adding the third entry moves it to the top and shifts a and b down by one.
  recent.ChangeRecentList(c);
  EXPECT_EQ(recent.Entry(1), c);
  EXPECT_EQ(recent.Entry(2), a);
  EXPECT_EQ(recent.Entry(3), b);
  EXPECT_EQ(recent.Entry(4), d);

  const auto e = Touch("e.vfs");
  recent.ChangeRecentList(e);
  EXPECT_EQ(recent.Entry(1), e);
  EXPECT_EQ(recent.Entry(4), b) << "the fourth entry drops off the list";
  // The ini file is updated as soon as the list changes.
  EXPECT_EQ(common::IniFile(Ini()).ReadString("Recent file list", "File4", ""), b);
}

TEST_F(ProgramFolder, DeletedFilesCloseUpAfterRestart) {
  const auto a = Touch("a.vfs"), b = Touch("b.vfs"), c = Touch("c.vfs");
  {
    TRecentFiles recent(Ini());
    for (const auto& p : {c, b, a}) recent.ChangeRecentList(p);
  }
  fs::remove(b);
  TRecentFiles restarted(Ini());
  // b's file is gone, so reading skips it and a and c close up; empty slots give "".
  restarted.ReadFromIni();
  EXPECT_EQ(restarted.Count(), 2);
  EXPECT_EQ(restarted.Entry(1), a);
  EXPECT_EQ(restarted.Entry(2), c);
  EXPECT_EQ(restarted.Entry(3), "");
  // There are always four captions, numbered &1 to &4 and holding the file name without folder or
  // extension.
  const auto captions = restarted.SetMenuList();
  ASSERT_EQ(captions.size(), 4u);
  EXPECT_EQ(captions[0], "&1 a");
  EXPECT_EQ(captions[1], "&2 c");
  EXPECT_EQ(captions[2], "&3 ");
  EXPECT_EQ(captions[3], "&4 ");
  // The slot number is taken from the action name, here 3.
  EXPECT_EQ(TRecentFiles::SlotOfAction("Recent3Menu"), 3);
  EXPECT_EQ(restarted.Entry(TRecentFiles::SlotOfAction("Recent3Menu")), "")
      << "an entry without a file does nothing";
}

}  // namespace
}  // namespace project

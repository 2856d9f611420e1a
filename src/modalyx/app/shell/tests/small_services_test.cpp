// The window layout, the command line, help pages and the general settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/ini_file.hpp"
#include "common/message_service.hpp"
#include "modalyx/app/shell/general_settings.hpp"
#include "modalyx/app/shell/help_actions.hpp"
#include "modalyx/app/shell/program_start.hpp"
#include "modalyx/app/shell/scripted_services.hpp"
#include "modalyx/app/shell/window_layout.hpp"

namespace appshell {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder named after it, removed before the test and after it.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("appshell_small_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(TempFolder, WindowLayoutRoundTripAndDamagedValues) {
  WindowLayout layout;
  // A size of 1280 by 800 lies within the 200 to 30000 bounds, so Read keeps it.
  layout.normal = WindowRect{40, 30, 1280, 800};
  layout.maximized = true;
  // Written as the key "Splitter.Points" with the value "320,900".
  layout.splitters["Points"] = {320, 900};
  layout.Write(folder / "setup.ini");
  const WindowLayout read = WindowLayout::Read(folder / "setup.ini");
  ASSERT_TRUE(read.normal);
  EXPECT_EQ(*read.normal, (WindowRect{40, 30, 1280, 800}));
  EXPECT_TRUE(read.maximized);
  EXPECT_EQ(read.splitters.at("Points"), (std::vector<int>{320, 900}));

  common::IniFile ini(folder / "setup.ini");
  // Overwrites Width with 12, below the 200 px minimum, and the Points splitter with an
  // unparseable part; the other keys from the first write stay.
  for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
           {"Width", "12"}, {"Splitter.Points", "320,abc"}}) {
    ini.WriteString("Window", key, value);
  }
  const WindowLayout damaged = WindowLayout::Read(folder / "setup.ini");
  EXPECT_FALSE(damaged.normal) << "a window 12 px wide is no usable geometry";
  EXPECT_FALSE(damaged.splitters.count("Points"));
  // A file that does not exist gives no geometry either.
  EXPECT_FALSE(WindowLayout::Read(folder / "missing.ini").normal);
}

TEST(ProgramStart, CommandLine) {
  // An option that takes a value reads the next argument.
  const auto o = ParseCommandLine({"--host-setup", "lab.qls", "--program-folder", "/tmp/m"});
  EXPECT_EQ(o.hostSetup, "lab.qls");
  EXPECT_EQ(o.programFolder, fs::path("/tmp/m"));
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  // An option missing its value and an unknown option both throw UsageError.
  EXPECT_THROW(ParseCommandLine({"--host-setup"}), UsageError);
  EXPECT_THROW(ParseCommandLine({"--colour", "red"}), UsageError);
}

TEST_F(TempFolder, HelpPagesComeFromTheManualFolder) {
  common::ScriptedMessageService messages;
  ScriptedHelpViewer viewer;
  HelpActions help(folder, viewer, messages);
  // In the fresh folder the page does not exist, so UserGuide fails and shows kUserGuideError as
  // an error.
  EXPECT_FALSE(help.UserGuide());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, kUserGuideError);
  EXPECT_EQ(messages.messages[0].kind, common::MessageKind::kError);

  // Creates the program's folders: the manual folder the next line writes into, and the data and
  // setups folders checked below.
  CreateProgramFolders(folder);
  std::ofstream(folder / kManualFolder / kTutorialsPage) << "<h1>Tutorial</h1>";
  EXPECT_TRUE(help.Tutorials());
  EXPECT_EQ(viewer.opened.back(), folder / kManualFolder / kTutorialsPage);
  EXPECT_TRUE(fs::is_directory(folder / "data"));
  EXPECT_TRUE(fs::is_directory(folder / "setups"));
}

// Holds the dialog's values in fields. Execute runs `edit` as if the user worked in the dialog,
// then returns `ok` as the OK or Cancel answer.
class FakeSettingsDialog : public GeneralSettingsView {
 public:
  void SetDataDirectory(const std::string& t) override { data = t; }
  std::string DataDirectory() const override { return data; }
  void SetGeometryDirectory(const std::string& t) override { geometry = t; }
  std::string GeometryDirectory() const override { return geometry; }
  void SetBeepOnTrigger(bool on) override { beep = on; }
  bool BeepOnTrigger() const override { return beep; }
  bool Execute() override {
    if (edit) edit(*this);
    return ok;
  }
  std::string data, geometry;
  bool beep = false;
  bool ok = true;
  std::function<void(FakeSettingsDialog&)> edit;
};

TEST_F(TempFolder, GeneralSettingsWriteOnlyOnOk) {
  ScriptedFileDialogs dialogs;
  auto settings = project::ProgramSettings::Read(folder);
  GeneralSettings general(settings, folder, dialogs);
  FakeSettingsDialog dialog;
  // The first run is cancelled, even though `edit` browses for a folder and turns beep off.
  dialog.ok = false;
  dialog.edit = [&](FakeSettingsDialog& d) {
    // The answer the browse dialog gives.
    dialogs.answers = {"/measurements"};
    general.BrowseDataDirectory(d);
    d.beep = false;
  };
  EXPECT_FALSE(general.Run(dialog));
  EXPECT_EQ(dialogs.requests.back().title, kSelectDirectoryTitle);
  EXPECT_EQ(dialog.data, "/measurements");
  EXPECT_FALSE(fs::exists(folder / "setup.ini")) << "Cancel writes nothing";
  // Cancel drops the dialog's edits, so the settings keep beep on.
  EXPECT_TRUE(settings.beepOnTrigger);

  // `edit` runs again and refills the answer queue; this time OK writes the data path and beep off
  // to setup.ini and into `settings`.
  dialog.ok = true;
  EXPECT_TRUE(general.Run(dialog));
  const auto reread = project::ProgramSettings::Read(folder);
  EXPECT_EQ(reread.dataPath, "/measurements");
  EXPECT_FALSE(reread.beepOnTrigger);
  EXPECT_EQ(settings.dataPath, "/measurements");
}

TEST(Services, FilterPatterns) {
  // Two description and pattern pairs give two patterns.
  EXPECT_EQ(FilterPatterns("Quillon setup|*.qls|Text setup|*.txt"),
            (std::vector<std::string>{"*.qls", "*.txt"}));
}

}  // namespace
}  // namespace appshell

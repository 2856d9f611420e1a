// The window program's command line: good and bad argument lists, the host folder's default
// and the setup used at start.
#include "simhost/window/program_options.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace simhost::window {
namespace {
namespace fs = std::filesystem;

class CommandLine : public ::testing::Test {
 protected:
  // Every test has env-host and given.qls, with SUITE_HOST_FOLDER pointing at env-host. TearDown
  // restores the earlier value.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("simhost_window_options_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "env-host");
    std::ofstream(dir_ / "given.qls") << "[setup]\n";
    if (const char* old = std::getenv("SUITE_HOST_FOLDER")) oldHost_ = old;
    ::setenv("SUITE_HOST_FOLDER", (dir_ / "env-host").c_str(), 1);
  }
  void TearDown() override {
    if (oldHost_) {
      ::setenv("SUITE_HOST_FOLDER", oldHost_->c_str(), 1);
    } else {
      ::unsetenv("SUITE_HOST_FOLDER");
    }
    fs::remove_all(dir_);
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  std::optional<std::string> oldHost_;
};

TEST_F(CommandLine, GoodArgumentListsGiveTheirOptions) {
  {
    const ProgramOptions o = ParseProgramOptions({});
    // With no arguments, the host folder comes from SUITE_HOST_FOLDER and the other options stay
    // unset.
    EXPECT_EQ(o.hostFolder, dir_ / "env-host");
    EXPECT_FALSE(o.registryFolder);
    EXPECT_FALSE(o.setup);
    EXPECT_FALSE(o.start);
  }
  {
    const ProgramOptions o = ParseProgramOptions(
        {"--start", "--folder", P("mine"), "--registry", P("reg"), "--setup", P("given.qls")});
    EXPECT_EQ(o.hostFolder, dir_ / "mine");
    EXPECT_EQ(o.registryFolder, dir_ / "reg");
    EXPECT_EQ(o.setup, dir_ / "given.qls");
    EXPECT_TRUE(o.start);
  }
  {
    // Relative paths are made absolute against the working folder.
    const fs::path cwd = fs::current_path();
    // The working folder belongs to the whole process, so it is restored right after parsing,
    // before any check can fail.
    fs::current_path(dir_);
    const ProgramOptions o = ParseProgramOptions({"--setup", "given.qls", "--folder", "h"});
    fs::current_path(cwd);
    EXPECT_EQ(o.setup, dir_ / "given.qls");
    EXPECT_EQ(o.hostFolder, dir_ / "h");
  }
}

TEST_F(CommandLine, BadArgumentListsNameTheirFault) {
  // A regular file, used where a folder is expected.
  std::ofstream(dir_ / "a-file") << "x";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--fast"}, "unknown option '--fast'"},
      {{"-s"}, "unknown option '-s'"},
      {{"setup.qls"}, "unexpected argument 'setup.qls'"},
      {{"--folder"}, "--folder needs a value"},
      {{"--start", "--registry"}, "--registry needs a value"},
      {{"--setup", ""}, "--setup needs a value, not an empty text"},
      {{"--folder", "--start"}, "--folder needs a value before '--start'"},
      {{"--setup", P("missing.qls")}, "no such setup file"},
      {{"--folder", P("a-file")}, "is a file, not a folder"},
      {{"--registry", P("a-file")}, "is a file, not a folder"},
      {{"--folder", P("x"), "--folder", P("y")}, "--folder is given twice"},
      {{"--setup", P("given.qls"), "--setup", P("given.qls")}, "--setup is given twice"},
      {{"--start", "--start"}, "--start is given twice"},
  };
  for (const auto& c : cases) {
    try {
      ParseProgramOptions(c.arguments);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const OptionsError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << error.what() << " (wanted " << c.message << ")";
    }
  }
}

TEST_F(CommandLine, HostFolderFallsBackToTheUsersDataFolder) {
  ::unsetenv("SUITE_HOST_FOLDER");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> savedXdg =
      oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
  ::setenv("XDG_DATA_HOME", P("data").c_str(), 1);
  EXPECT_EQ(ParseProgramOptions({}).hostFolder, dir_ / "data" / "measurement-suite" / "host");
  ::setenv("SUITE_HOST_FOLDER", "", 1);  // empty counts as unset
  EXPECT_EQ(DefaultHostFolder(), dir_ / "data" / "measurement-suite" / "host");
  if (savedXdg) {
    ::setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

TEST_F(CommandLine, StartupSetupIsTheGivenOneElseTheLastOneWhenItExists) {
  // The last setup is always Setups/last.qls under the host folder. StartupSetup stays empty until
  // that file exists.
  ProgramOptions o = ParseProgramOptions({"--folder", P("host")});
  EXPECT_EQ(o.LastSetupPath(), dir_ / "host" / "Setups" / "last.qls");
  EXPECT_FALSE(o.StartupSetup());
  fs::create_directories(dir_ / "host" / "Setups");
  std::ofstream(o.LastSetupPath()) << "[setup]\n";
  EXPECT_EQ(o.StartupSetup(), o.LastSetupPath());
  // A given --setup comes before the last setup, which keeps its own path.
  o = ParseProgramOptions({"--folder", P("host"), "--setup", P("given.qls")});
  EXPECT_EQ(o.StartupSetup(), dir_ / "given.qls");
  EXPECT_EQ(o.LastSetupPath(), dir_ / "host" / "Setups" / "last.qls");
}

}  // namespace
}  // namespace simhost::window

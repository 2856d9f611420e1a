/*
 * Tests two error paths. HandleException appends the module name to the message, then either
 * passes the result to an installed application handler or raises it as ReportedError. GuardedCall
 * runs a function through that path and returns whether it finished. ErrorLog sets a caption for
 * each error and appends a dated line to ErrorLog.txt in its folder. When the file or the folder
 * cannot be written, it sets only a warning caption and returns false.
 */
#include "common/error_report.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.hpp"

namespace common {
namespace {

namespace fs = std::filesystem;

class HandleExceptionTest : public ::testing::Test {
 protected:
  // The handler is process-wide, so each test removes it and later tests start on the raising
  // path.
  void TearDown() override { ClearApplicationExceptionHandler(); }
};

TEST_F(HandleExceptionTest, WithoutHandlerRaisesExtendedMessage) {
  try {
    HandleException(std::runtime_error("Division by zero"), "AveFRFCalc.Reset");
    FAIL() << "no exception";
  } catch (const ReportedError& e) {
    EXPECT_STREQ(e.what(), "Division by zero in module \"AveFRFCalc.Reset\"");
  }
}

TEST_F(HandleExceptionTest, GuardedCallRoutesToInstalledHandler) {
  std::vector<std::string> reports;
  SetApplicationExceptionHandler([&](const std::exception& e) { reports.push_back(e.what()); });
  int steps = 0;
  EXPECT_TRUE(GuardedCall("Controller.StartTest", [&] { ++steps; }));
  // A handler is installed, so the exception is not propagated: the call returns false and the
  // handler gets the message with the module appended.
  EXPECT_FALSE(GuardedCall("Controller.StartTest", [&] {
    ++steps;
    throw std::out_of_range("index 5");
  }));
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(reports, std::vector<std::string>{"index 5 in module \"Controller.StartTest\""});
  ClearApplicationExceptionHandler();
  EXPECT_THROW(GuardedCall("X.Y", [] { throw std::runtime_error("z"); }), ReportedError);
}

class ErrorLogTest : public ::testing::Test {
 protected:
  // The clock callback returns a fixed time, so the expected log lines carry a known date and
  // time, and captions are collected in captions_.
  ErrorLog MakeLog() {
    return ErrorLog(
        dir_.path(), [this](const std::string& c) { captions_.push_back(c); },
        [] { return LogDateTime{2026, 3, 5, 7, 8, 9}; });
  }
  std::string LogText() const {
    std::ifstream in(dir_.path() / "ErrorLog.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  testing::TempDir dir_;
  std::vector<std::string> captions_;
};

TEST_F(ErrorLogTest, WritesCaptionAndLogLines) {
  ErrorLog log = MakeLog();
  // The empty stack lines are dropped, and the remaining line is joined to the message with " , "
  // in both the caption and the log line.
  log.SetStackTextProvider([] {
    return std::vector<std::string>{"", "Reset (Unit: TwoChannelFFT, Line 12)", ""};
  });
  EXPECT_TRUE(log.HandleExc("Invalid pointer in module \"AveFRFCalc.Reset\""));
  EXPECT_TRUE(log.VortaGetError("Channel %s lost %d"));

  EXPECT_EQ(captions_, (std::vector<std::string>{
                           "Modalyx !!ERROR!!: Invalid pointer in module \"AveFRFCalc.Reset\" , "
                           "Reset (Unit: TwoChannelFFT, Line 12)",
                           "Quillon !!ERROR!!: Channel %s lost %d"}));
  EXPECT_EQ(LogText(),
            "Error: Invalid pointer in module \"AveFRFCalc.Reset\" , Reset (Unit: TwoChannelFFT, "
            "Line 12) Date: 05.03.2026 Time: 07:08:09\n"
            "Error: Channel %s lost %d Date: 05.03.2026 Time: 07:08:09\n");
}

TEST_F(ErrorLogTest, ReadOnlyLogFileOnlySetsCaption) {
  ErrorLog log = MakeLog();
  log.HandleExc("first");
  const std::string before = LogText();
  // Once the existing log is read-only, each later call returns false and adds one caption, the
  // last being the write-protected warning, and the file keeps its earlier content.
  fs::permissions(log.LogPath(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(log.HandleExc("second"));
  EXPECT_FALSE(log.VortaGetError("third"));
  EXPECT_EQ(captions_.back(),
            "!!ERROR!!: Can not write to ErrorLog.txt. File is write protected !");
  EXPECT_EQ(captions_.size(), 3u);
  EXPECT_EQ(LogText(), before);
}

TEST_F(ErrorLogTest, ReadOnlyFolderOnlySetsCaption) {
  ErrorLog log = MakeLog();
  // Without write permission on the folder the log file cannot be created, so the call only sets
  // the path warning and no file appears.
  fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(log.VortaGetError("lost"));
  EXPECT_EQ(captions_, std::vector<std::string>{
                           "!!ERROR!!: Can not create ErrorLog.txt. path is write protected !"});
  EXPECT_FALSE(fs::exists(log.LogPath()));
}

}  // namespace
}  // namespace common

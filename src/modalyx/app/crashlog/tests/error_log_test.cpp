/*
 * Tests the chain from a failing guarded call to a line in the error log file. The fixture makes a
 * per-process temporary folder and an ErrorLog in it with a fixed clock and a caption sink. It
 * links that log to the crash log and routes application exceptions to HandleExc. The tests check
 * the single-line entry format with the stack texts for a thrown exception, for a processor fault,
 * and for a run without a map.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "common/error_report.hpp"
#include "crash_samples.hpp"
#include "crashlog/crash_log.hpp"
#include "crashlog/error_log_link.hpp"
#include "crashlog/fault_conversion.hpp"
#include "map_fixture.hpp"

namespace crashlog {
namespace {

namespace fs = std::filesystem;

// noinline keeps this a separate frame, so it appears as the second stack text after
// ThrowFromSample.
[[gnu::noinline]] void MeasureStep() {
  crashlog_samples::ThrowFromSample(3);
  asm volatile("");
}

[[gnu::noinline]] void FaultyStep() {
  crashlog_samples::FaultInSample(nullptr);
  asm volatile("");
}

class ErrorLogChainTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test processes apart; remove_all clears anything
    // left from an earlier run.
    folder_ = fs::temp_directory_path() / ("crashlog_errorlog_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    log_ = std::make_unique<common::ErrorLog>(
        folder_, [this](const std::string& text) { caption_ = text; },
        [] { return common::LogDateTime{2024, 5, 17, 9, 8, 7}; });
    // Links this log to the crash log, so entries carry the recorded stack texts.
    ConnectErrorLog(*log_);
    common::SetApplicationExceptionHandler([this](const std::exception& e) { log_->HandleExc(e); });
  }
  void TearDown() override {
    common::ClearApplicationExceptionHandler();
    RemoveFaultConversion();
    StopCrashLog();
    fs::remove_all(folder_);
  }
  std::string LogText() const {
    std::ifstream in(folder_ / "ErrorLog.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
  std::unique_ptr<common::ErrorLog> log_;
  std::string caption_;
};

TEST_F(ErrorLogChainTest, ThrownExceptionIsLoggedWithItsCallStack) {
  StartCrashLog();
  ASSERT_TRUE(MapLoaded());
  // GuardedCall returns false when the call raised; its first argument appears as the module in
  // the entry.
  EXPECT_FALSE(common::GuardedCall("MainForm.MeasureClick", MeasureStep));

  const std::string text = LogText();
  std::smatch m;
  // Entry layout: the message, the module in quotes, " , ", the stack texts joined by ", ", then
  // date and time, ending in one newline.
  ASSERT_TRUE(std::regex_search(
      text, m,
      std::regex(R"(^Error: sample failure 3 in module "MainForm\.MeasureClick" , )"
                 R"(crashlog_samples::ThrowFromSample\(int\) \(Unit: crash_samples, Line (\d+)\), )"
                 R"(crashlog::\(anonymous namespace\)::MeasureStep\(\) )"
                 R"(\(Unit: error_log_test, Line \d+\).* Date: 17\.05\.2024 Time: 09:08:07\n$)")))
      << text;
  EXPECT_NEAR(std::stoi(m[1]), crashlog_samples::kThrowLine, 2);
  // Exactly one newline, so the entry is one line even with several stack texts.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  // rfind from position 0 tests for a prefix: the caption must start with the title and error
  // marker.
  EXPECT_EQ(caption_.rfind("Modalyx !!ERROR!!: sample failure 3 in module", 0), 0u) << caption_;
  EXPECT_THAT(caption_, testing::HasSubstr("(Unit: crash_samples, Line "));
}

TEST_F(ErrorLogChainTest, ProcessorFaultIsLoggedWithTheFaultingLine) {
  StartCrashLog();
  InstallFaultConversion();
  EXPECT_FALSE(common::GuardedCall("AveFRFCalc.Reset", FaultyStep));
  const std::string text = LogText();
  EXPECT_TRUE(std::regex_search(
      text, std::regex(R"(^Error: Access violation at address 0x[0-9a-f]+\. Access of address 0 )"
                       R"(in module "AveFRFCalc\.Reset" , crashlog_samples::FaultInSample\(int )"
                       R"(volatile\*\) \(Unit: crash_samples, Line \d+\), )"
                       R"(crashlog::\(anonymous namespace\)::FaultyStep\(\) )")))
      << text;
}

// Without a map, StartCrashLog warns once and entries carry no stack. That leaves two spaces
// between the quoted module and "Date".
TEST_F(ErrorLogChainTest, WithoutAMapErrorsAreLoggedWithoutStacks) {
  std::vector<std::string> warnings;
  const WarningHandler previous = SetWarningHandler(
      [&](const std::string&, const std::string& text) { warnings.push_back(text); });
  StartCrashLog([] { return std::optional<std::string>(); });
  // The previous handler is restored right after starting, so only the warning from the start
  // itself is counted.
  SetWarningHandler(previous);
  EXPECT_FALSE(common::GuardedCall("MainForm.MeasureClick", MeasureStep));
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(LogText(),
            "Error: sample failure 3 in module \"MainForm.MeasureClick\"  Date: 17.05.2024 "
            "Time: 09:08:07\n");
}

}  // namespace
}  // namespace crashlog

// Shared by the link tests: the Qt application the sockets and ports need, pumping its event
// loop until something happened, and a scratch folder per test.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace benchor::testing {

inline void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "benchor_link_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

// Runs the event loop until done() holds; false when it still does not after the time-out
// (a generous bound against a hung test, not a timing expectation).
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

inline std::filesystem::path MakeScratchFolder() {
  std::random_device random;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("benchor_link_" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ScratchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::filesystem::path LogPath() const { return folder_ / "Addons" / "Benchor_Log.txt"; }

  std::filesystem::path folder_ = MakeScratchFolder();
};

}  // namespace benchor::testing

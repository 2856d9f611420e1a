/*
 * Tests process lookup on a live child. The sleep binary is copied under a unique name, so
 * findProcesses, which matches a name fragment without regard to case, finds only that child.
 * killProcess must end the child with SIGKILL, after which the name is no longer found. Invalid
 * pids give false or "unknown".
 */
#include "common/process_services.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "temp_dir.hpp"

namespace common {
namespace {

namespace fs = std::filesystem;

// Starts `program` with argument "60"; returns once exec has happened (the close-on-exec pipe
// reaches end of file), or -1 when exec failed.
pid_t Spawn(const fs::path& program) {
  int fds[2];
  // The child writes errno into the pipe only when execl fails. A successful exec closes the write
  // end, so the parent's read returns 0.
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
    const int error = errno;
    (void)!::write(fds[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(fds[1]);
  int error = 0;
  const bool exec_failed = ::read(fds[0], &error, sizeof error) > 0;
  ::close(fds[0]);
  if (exec_failed) {
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

TEST(ProcessServicesTest, FindsSpawnedChildCaseInsensitivelyAndKillsIt) {
  testing::TempDir dir;
  // The pid in the name keeps test runs in parallel from matching each other's children.
  const std::string name = "ZzCommonProbe" + std::to_string(::getpid()) + "Sleeper";
  const fs::path program = dir.path() / name;
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all);

  const pid_t child = Spawn(program);
  ASSERT_GT(child, 0) << "could not start " << program;
  EXPECT_EQ(ProcessImageName(child), name);
  // A fragment from the middle of the name, in different case, must still match the full image
  // name.
  const std::string middle = "commonprobe" + std::to_string(::getpid()) + "SLEEP";
  EXPECT_EQ(findProcesses(middle), child);

  EXPECT_TRUE(killProcess(child));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(findProcesses(middle), 0);
}

TEST(ProcessServicesTest, NoMatchAndInvalidPids) {
  EXPECT_EQ(findProcesses("no-such-process-name-7f3a9c"), 0);
  EXPECT_FALSE(killProcess(0));
  EXPECT_FALSE(killProcess(-1));
  EXPECT_EQ(ProcessImageName(-5), "unknown");
}

}  // namespace
}  // namespace common

// Prints
//   window start_ms=<t> runs=<n>
// the time from starting the window program (offscreen platform, the example plate lab as host
// setup) until its first page is painted, link-map parse included: the median of several runs
// of the real program, each in a fresh program folder; and
//   window refresh_ms=<t> exc=<e> resp=<r> lines=<n>
// the time from the host's new-data event to every graph of the Measure page and the live grid
// repainted, in the real main window with a new block in every event (median of many events).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 7;

// Milliseconds until the program prints "first-paint"; negative when it never does.
double StartOnce(const std::filesystem::path& folder) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  // Qt's notes about the offscreen platform are not part of the figures.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string program = MODALYX_PROGRAM;
  const std::string setup = MODALYX_HOST_SETUP;
  const std::string programFolder = folder.string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>("--quit-after-first-paint"),
                             const_cast<char*>("--host-setup"),
                             const_cast<char*>(setup.c_str()),
                             const_cast<char*>("--program-folder"),
                             const_cast<char*>(programFolder.c_str()),
                             nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return -1;
  }
  std::string output;
  char buffer[256];
  double ms = -1;
  while (true) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
    if (output.find("first-paint") != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count();
      break;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ms;
}

}  // namespace

int RefreshBenchmarks(int argc, char** argv);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("modalyx_start_bench_" + std::to_string(getpid()));
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    const std::filesystem::path folder = base / std::to_string(run);
    std::filesystem::create_directories(folder);
    const double ms = StartOnce(folder);
    if (ms < 0) {
      std::fprintf(stderr, "app_bench: the window program did not paint its first page\n");
      std::filesystem::remove_all(base);
      return 1;
    }
    times.push_back(ms);
  }
  std::filesystem::remove_all(base);
  std::sort(times.begin(), times.end());
  std::printf("window start_ms=%.1f runs=%d\n", times[times.size() / 2], kRuns);
  std::fflush(stdout);
  return RefreshBenchmarks(argc, argv);
}

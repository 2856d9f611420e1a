/*
 * Finds processes by scanning /proc. ProcessIds lists the numeric entries in ascending order, and
 * ProcessImageName names each one from its exe link, else its comm file. findProcesses returns the
 * first pid whose lowercased name contains the lowercased query, and killProcess sends SIGKILL to
 * one positive pid.
 */
#include "common/process_services.hpp"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <vector>

#include "common/text.hpp"

namespace common {

namespace {

std::vector<int> ProcessIds() {
  std::vector<int> pids;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return pids;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    int pid = 0;
    const auto r = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Only entries made entirely of digits with a positive value count as pids, so names such as
    // "self" or "12a" are skipped.
    if (r.ec == std::errc() && r.ptr == name.data() + name.size() && pid > 0) pids.push_back(pid);
  }
  ::closedir(dir);
  // Sorting is what makes findProcesses return the lowest matching pid.
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::string ExecutableBaseName(int pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  // When the link cannot be read, the empty result makes ProcessImageName fall back to the comm
  // file.
  if (n <= 0) return {};
  target.resize(static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  // This is the suffix the kernel appends to the link target once the executable file has been
  // removed.
  if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  // npos + 1 wraps to 0, so a target without any '/' is returned whole.
  return target.substr(target.find_last_of('/') + 1);
}

std::string CommandName(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

std::string ProcessImageName(int pid) {
  std::string name = ExecutableBaseName(pid);
  if (name.empty()) name = CommandName(pid);
  return name.empty() ? "unknown" : name;
}

int findProcesses(std::string_view name) {
  const std::string wanted = LowerCase(name);
  for (int pid : ProcessIds()) {
    if (LowerCase(ProcessImageName(pid)).find(wanted) != std::string::npos) return pid;
  }
  return 0;
}

bool killProcess(int pid) { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

}  // namespace common

// Process search and termination over /proc. Used by the window program to clear away a
// running host before it starts a fresh one, and to end the host at exit.
#pragma once

#include <string>
#include <string_view>

namespace common {

// The pid of the first running process (lowest pid first) whose image name contains `name`,
// compared case-insensitively; 0 when none matches or the process table cannot be read.
int findProcesses(std::string_view name);

// Terminates the process with SIGKILL; true when the signal was delivered. Pids <= 0 (which
// would address process groups) answer false.
bool killProcess(int pid);

// The base name of the process's executable (/proc/<pid>/exe), else its command name
// (/proc/<pid>/comm), else "unknown".
std::string ProcessImageName(int pid);

}  // namespace common

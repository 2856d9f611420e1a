// A program that carries no map: starting the crash log twice warns once on stderr, loads no
// map and hooks nothing; exceptions still work and leave no call stack.
#include <cstdio>
#include <stdexcept>

#include "crashlog/call_stack.hpp"
#include "crashlog/crash_log.hpp"

int main() {
  crashlog::StartCrashLog();
  crashlog::StopCrashLog();
  crashlog::StartCrashLog();
  bool caught = false;
  try {
    throw std::runtime_error("failure");
  } catch (const std::runtime_error&) {
    caught = true;
  }
  const bool quiet = !crashlog::MapLoaded() && !crashlog::ExceptionsHooked() && caught &&
                     crashlog::LastCallStackTexts().empty();
  crashlog::StopCrashLog();
  std::printf("%s\n", quiet ? "no map, no hooks" : "unexpected state");
  return quiet ? 0 : 1;
}

/*
 * Brackets the program's life. Starting clears this thread's stack, hooks exceptions only when the
 * map loads, then enables capture. Stopping disables capture first, unhooks, drops the map and
 * clears the stack. The stack texts are read from the loaded map.
 */
#include "crash_log.hpp"

#include "call_stack.hpp"

namespace crashlog {

void StartCrashLog() { StartCrashLog(ReadOwnMapSection); }

void StartCrashLog(const MapSource& source) {
  ClearLastCallStack();
  if (LoadAndParseMapFile(source)) HookExceptions();
  SetCaptureReady(true);
}

void StopCrashLog() {
  SetCaptureReady(false);
  if (ExceptionsHooked()) UnhookExceptions();
  CleanUpMapFile();
  ClearLastCallStack();
}

std::vector<std::string> LastCallStackTexts() {
  std::vector<std::string> texts;
  if (!MapLoaded()) return texts;
  for (const std::uintptr_t address : LastCallStack()) {
    std::string text = GetExcStr(address);
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return texts;
}

CallStackProvider CallStackTextProvider() { return LastCallStackTexts; }

}  // namespace crashlog

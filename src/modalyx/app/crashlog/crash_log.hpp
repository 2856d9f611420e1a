#pragma once

#include <functional>
#include <string>
#include <vector>

#include "map_file.hpp"

namespace crashlog {

// Call at the very start of main, before any window exists: loads the embedded map, hooks the
// raising of exceptions when the map is loaded, and makes the stack capture ready.
void StartCrashLog();
void StartCrashLog(const MapSource& source);
// Undoes StartCrashLog.
void StopCrashLog();

// The non-empty GetExcStr texts of this thread's last call stack, innermost first.
std::vector<std::string> LastCallStackTexts();

// What the error log asks for the call stack of the error it is writing.
using CallStackProvider = std::function<std::vector<std::string>()>;
CallStackProvider CallStackTextProvider();

class CrashLogSession {
 public:
  CrashLogSession() { StartCrashLog(); }
  ~CrashLogSession() { StopCrashLog(); }
  CrashLogSession(const CrashLogSession&) = delete;
  CrashLogSession& operator=(const CrashLogSession&) = delete;
};

}  // namespace crashlog

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace crashlog {

inline constexpr std::size_t kMaxCallStack = 128;
inline constexpr char kRunTimeLibrary[] = "libstdc++.so.6";
inline constexpr char kRaiseFunction[] = "__cxa_throw";

// Code addresses of the last call stack captured in this thread, innermost first. Each lies
// inside the instruction it stands for, never at its start, so that the map look-ups (procedure:
// the last one at or below; line: the record before the first one at or above) name that
// instruction: a frame adds its return address minus one (inside the call), a fault its
// address plus one (inside the faulting instruction).
std::vector<std::uintptr_t> LastCallStack();
void ClearLastCallStack();

// Refills this thread's last call stack from the chain of frame pointers. With an exception
// address (a processor fault) that address comes first. The frames of the capture itself are
// skipped. Does nothing until the capture is ready, and records nothing without a loaded map.
void BuildLastCallStack(std::uintptr_t exception_address = 0);

void SetCaptureReady(bool ready);
bool CaptureReady();

// Hooks the raising of C++ exceptions (the run-time library's "__cxa_throw" as imported by every
// loaded image) and chains the conversion of processor faults. Once only.
void HookExceptions();
void UnhookExceptions();
bool ExceptionsHooked();

}  // namespace crashlog

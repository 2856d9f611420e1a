// Functions whose frames the call-stack tests look for; the line constants point at the
// statements that raise.
#include "crash_samples.hpp"

#include <string>

namespace crashlog_samples {

const int kThrowLine = __LINE__ + 3;
[[gnu::noinline]] void ThrowFromSample(int code) {
  if (code > 0) {
    throw SampleError("sample failure " + std::to_string(code));
  }
}

volatile int g_value = 41;
[[gnu::noinline]] int NextValue() { return g_value + 1; }

// Faults after a call, where its frame is surely set up (a leaf may have no frame at all).
const int kFaultLine = __LINE__ + 3;
[[gnu::noinline]] int FaultInSample(volatile int* target) {
  const int value = NextValue();
  *target = value;
  return NextValue();
}

[[gnu::noinline]] void ThrowAtEnd(int code) { throw code; }

// Its last instruction is the call of ThrowAtEnd, so its return address is the next
// function's first byte.
const int kCallAtEndLine = __LINE__ + 2;
[[gnu::noinline]] void CallThrowAtEnd(int code) {
  if (code < 0) ThrowAtEnd(code);
}

}  // namespace crashlog_samples

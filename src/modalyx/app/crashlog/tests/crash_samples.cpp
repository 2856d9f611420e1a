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

const int kFaultLine = __LINE__ + 2;
[[gnu::noinline]] int FaultInSample(volatile int* target) {
  *target = 42;
  return *target + 1;
}

const int kThrowAtEndLine = __LINE__ + 2;
[[gnu::noinline]] void ThrowAtEnd(int code) {
  throw code;
}

[[gnu::noinline]] void FunctionAfterThrowAtEnd(int code) {
  if (code < 0) ThrowAtEnd(code);
}

}  // namespace crashlog_samples

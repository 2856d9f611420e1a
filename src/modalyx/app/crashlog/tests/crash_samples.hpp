/*
 * Declares the sample functions that stack tests throw or fault through, and the source lines the
 * tests compare resolved lines with.
 */
#pragma once

#include <stdexcept>

namespace crashlog_samples {

class SampleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

extern const int kThrowLine;
extern const int kFaultLine;
extern const int kCallAtEndLine;

void ThrowFromSample(int code);
int FaultInSample(volatile int* target);
[[noreturn]] void ThrowAtEnd(int code);
void CallThrowAtEnd(int code);

}  // namespace crashlog_samples

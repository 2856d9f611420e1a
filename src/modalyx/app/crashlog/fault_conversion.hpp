#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace crashlog {

// A processor fault (invalid memory access, arithmetic or instruction fault) in this thread.
struct FaultInfo {
  int signal = 0;
  int code = 0;
  std::uintptr_t address = 0;       // the faulting instruction
  std::uintptr_t data_address = 0;  // the memory accessed, when known
};

class ProcessorFault : public std::runtime_error {
 public:
  explicit ProcessorFault(const FaultInfo& fault);
  const FaultInfo& Fault() const { return fault_; }

 private:
  FaultInfo fault_;
};

std::string DescribeFault(const FaultInfo& fault);

// Turns a fault into an error by throwing; a conversion that returns leaves the fault to the
// action that was in place before InstallFaultConversion.
using FaultConversion = void (*)(const FaultInfo& fault);

// Throws ProcessorFault; the conversion in place unless replaced.
[[noreturn]] void RaiseProcessorFault(const FaultInfo& fault);

FaultConversion GetFaultConversion();
// Returns the conversion that was in place.
FaultConversion SetFaultConversion(FaultConversion conversion);

// Handles SIGSEGV, SIGBUS, SIGFPE and SIGILL of every thread by the current conversion. The code
// that may fault must be compiled with -fnon-call-exceptions for the error to reach its handlers.
void InstallFaultConversion();
void RemoveFaultConversion();

}  // namespace crashlog

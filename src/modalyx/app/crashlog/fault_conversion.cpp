/*
 * Turns processor fault signals into C++ exceptions. A handler for SIGSEGV, SIGBUS, SIGFPE and
 * SIGILL packs the signal, code, instruction address and data address into a FaultInfo. It passes
 * that to the current conversion, by default RaiseProcessorFault, which throws a ProcessorFault
 * described by DescribeFault. The conversion is an atomic pointer, so a hook can be swapped in
 * that calls the one it replaced. Installing saves the previous signal actions, so removal, or a
 * fault that is not converted, can put them back.
 */
#include "fault_conversion.hpp"

#include <signal.h>
#include <ucontext.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace crashlog {
namespace {

constexpr std::array<int, 4> kFaultSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Atomic because the signal handler reads it while other code may swap it; null means faults are
// not converted.
std::atomic<FaultConversion> g_conversion{RaiseProcessorFault};

struct Installed {
  std::mutex mutex;
  bool active = false;
  // The actions in place before installing, one per entry of kFaultSignals and in the same order.
  std::array<struct sigaction, kFaultSignals.size()> previous{};
};

Installed& Installation() {
  static Installed installed;
  return installed;
}

std::uintptr_t InstructionAddress(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#else
  // On other machines the instruction address is reported as 0.
  return 0;
#endif
}

// Puts back only the faulting signal's previous action; the other signals keep this handler.
void RestorePrevious(int signal) {
  Installed& installed = Installation();
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
    if (kFaultSignals[i] == signal) sigaction(signal, &installed.previous[i], nullptr);
  }
}

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
  const FaultInfo fault{signal, info->si_code, InstructionAddress(context),
                        reinterpret_cast<std::uintptr_t>(info->si_addr)};
  // A conversion that throws leaves the handler here and never reaches the restore below.
  if (const FaultConversion convert = g_conversion.load()) convert(fault);
  // Not converted: returning re-runs the instruction under the previous action.
  RestorePrevious(signal);
}

const char* FaultKind(const FaultInfo& fault) {
  switch (fault.signal) {
    case SIGSEGV:
      return "Access violation";
    case SIGBUS:
      return "Bus error";
    case SIGILL:
      return "Illegal instruction";
    case SIGFPE:
      // For SIGFPE, the code separates integer division by zero and integer overflow from all
      // other floating point faults.
      if (fault.code == FPE_INTDIV) return "Division by zero";
      if (fault.code == FPE_INTOVF) return "Integer overflow";
      return "Floating point fault";
    default:
      return "Processor fault";
  }
}

}  // namespace

std::string DescribeFault(const FaultInfo& fault) {
  char text[160];
  // Memory faults also name the accessed address. For example, SIGSEGV at 0x401000 touching
  // address 0 reads "Access violation at address 0x401000. Access of address 0", because %#zx adds
  // no prefix to zero.
  if (fault.signal == SIGSEGV || fault.signal == SIGBUS) {
    std::snprintf(text, sizeof text, "%s at address %#zx. Access of address %#zx", FaultKind(fault),
                  static_cast<std::size_t>(fault.address),
                  static_cast<std::size_t>(fault.data_address));
  } else {
    std::snprintf(text, sizeof text, "%s at address %#zx", FaultKind(fault),
                  static_cast<std::size_t>(fault.address));
  }
  return text;
}

// The message is built from the fault, and the FaultInfo itself is kept with the exception.
ProcessorFault::ProcessorFault(const FaultInfo& fault)
    : std::runtime_error(DescribeFault(fault)), fault_(fault) {}

void RaiseProcessorFault(const FaultInfo& fault) { throw ProcessorFault(fault); }

FaultConversion GetFaultConversion() { return g_conversion.load(); }

FaultConversion SetFaultConversion(FaultConversion conversion) {
  // Returns the previous conversion so the caller can chain to it or restore it later.
  return g_conversion.exchange(conversion);
}

void InstallFaultConversion() {
  Installed& installed = Installation();
  std::lock_guard lock(installed.mutex);
  // A second install does nothing. Otherwise the saved previous actions would be overwritten with
  // this handler's own.
  if (installed.active) return;
  struct sigaction action {};
  action.sa_sigaction = OnFaultSignal;
  // The handler leaves by an exception, never by returning, so the signal must stay unblocked.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
    sigaction(kFaultSignals[i], &action, &installed.previous[i]);
  }
  installed.active = true;
}

void RemoveFaultConversion() {
  Installed& installed = Installation();
  std::lock_guard lock(installed.mutex);
  // Removing without an install does nothing, so the zeroed saved actions are never applied.
  if (!installed.active) return;
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
    sigaction(kFaultSignals[i], &installed.previous[i], nullptr);
  }
  installed.active = false;
}

}  // namespace crashlog

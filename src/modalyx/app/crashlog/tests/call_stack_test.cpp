/*
 * Tests call-stack capture end to end. Each test throws or faults through the sample functions,
 * takes this thread's last recorded stack of addresses and resolves each address through the
 * embedded map into procedure, unit and line. The fixture starts the crash log and insists on a
 * loaded map and hooked exceptions; teardown removes fault conversion before stopping the log.
 * Further tests cover starting with an incomplete map, unhooking and restarting, and ReplaceImport
 * redirecting a libc import of the program and putting it back.
 */
#include "crashlog/call_stack.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>

#include "crash_samples.hpp"
#include "crashlog/crash_log.hpp"
#include "crashlog/fault_conversion.hpp"
#include "crashlog/import_patch.hpp"
#include "crashlog/own_image.hpp"
#include "map_fixture.hpp"

namespace crashlog {
namespace {

using crashlog_samples::FaultInSample;
using crashlog_samples::ThrowFromSample;
using testing::HasSubstr;
using testing::Not;

// What one stack address resolves to; line is 0 when the map gives no line text.
struct Where {
  std::string proc;
  std::string unit;
  int line = 0;
};

// Look-ups work on map addresses, so the run-time address is converted first. Empty line text
// becomes 0 instead of reaching std::stoi, which would throw on it.
Where Resolve(std::uintptr_t address) {
  const MapAddress m = GetMapAddressFromAddress(address);
  const std::string line = GetLineNumberFromAddress(m);
  return {GetProcNameFromAddress(m), GetModuleNameFromAddress(m),
          line.empty() ? 0 : std::stoi(line)};
}

// noinline keeps a real frame here, so the caller entry at stack[1] resolves to this function.
[[gnu::noinline]] void CallThrowingSample() {
  ThrowFromSample(7);
  asm volatile("");  // keeps this frame out of a tail call
}

class CallStackTest : public testing::Test {
 protected:
  // ASSERT in SetUp skips the test body, so no test runs without a map or without the exception
  // hook.
  void SetUp() override {
    StartCrashLog();
    ASSERT_TRUE(MapLoaded()) << "the test program must carry its map";
    ASSERT_TRUE(ExceptionsHooked());
  }
  void TearDown() override {
    RemoveFaultConversion();
    StopCrashLog();
  }
};

// stack[0] must be the thrower and stack[1] its caller. Lines may be off by up to 2, since an
// address can resolve to a neighbouring statement.
TEST_F(CallStackTest, ThrownExceptionRecordsTheThrowingFunctionFirst) {
  EXPECT_THROW(CallThrowingSample(), crashlog_samples::SampleError);
  const auto stack = LastCallStack();
  ASSERT_GE(stack.size(), 2u);
  const Where thrower = Resolve(stack[0]);
  EXPECT_EQ(thrower.proc, "crashlog_samples::ThrowFromSample(int)");
  EXPECT_EQ(thrower.unit, "crash_samples");
  EXPECT_NEAR(thrower.line, crashlog_samples::kThrowLine, 2);
  const Where caller = Resolve(stack[1]);
  EXPECT_THAT(caller.proc, HasSubstr("CallThrowingSample"));
  EXPECT_EQ(caller.unit, "call_stack_test");

  const std::vector<std::string> texts = LastCallStackTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(std::regex_match(texts[0], std::regex(R"(crashlog_samples::ThrowFromSample\(int\) )"
                                                    R"(\(Unit: crash_samples, Line \d+\))")))
      << texts[0];
  // No entry may come from the crash log's own unit. The trailing comma in the pattern keeps
  // "call_stack_test" from matching.
  for (const std::string& text : texts) EXPECT_THAT(text, Not(HasSubstr("Unit: call_stack,")));
}

// A later throw from inside std::string::at must replace the earlier stack entirely, so no address
// from the first throw is left.
TEST_F(CallStackTest, ExceptionsThrownInsideTheRunTimeLibraryAreCapturedToo) {
  EXPECT_THROW(CallThrowingSample(), crashlog_samples::SampleError);
  ASSERT_FALSE(LastCallStack().empty());
  std::string text = "short";
  EXPECT_THROW(text.at(100), std::out_of_range);
  for (const std::uintptr_t address : LastCallStack()) {
    EXPECT_NE(Resolve(address).proc, "crashlog_samples::ThrowFromSample(int)");
  }
}

// Regression: a return address right after a call that ends its function is the next
// function's first byte, and was named after that next function.
TEST_F(CallStackTest, NoReturnCallAtTheEndOfAFunctionIsNamedAfterThatFunction) {
  EXPECT_THROW(crashlog_samples::CallThrowAtEnd(-1), int);
  const auto stack = LastCallStack();
  ASSERT_GE(stack.size(), 2u);
  // Entries sit one byte before the return address, so adding 1 recovers it. The assertion checks
  // that the sample still places that return address in the following function.
  const std::uintptr_t return_address = stack[1] + 1;
  ASSERT_NE(Resolve(return_address).proc, "crashlog_samples::CallThrowAtEnd(int)")
      << "the sample no longer ends with the call; the case is not exercised";
  const Where caller = Resolve(stack[1]);
  EXPECT_EQ(caller.proc, "crashlog_samples::CallThrowAtEnd(int)");
  EXPECT_NEAR(caller.line, crashlog_samples::kCallAtEndLine, 2);
  EXPECT_EQ(Resolve(stack[0]).proc, "crashlog_samples::ThrowAtEnd(int)");
}

// Fault conversion turns a null-pointer write into ProcessorFault; the stack must then start at
// the faulting instruction.
TEST_F(CallStackTest, ProcessorFaultRecordsTheFaultingInstructionFirst) {
  InstallFaultConversion();
  volatile int* nowhere = nullptr;
  try {
    FaultInSample(nowhere);
    FAIL() << "no fault";
  } catch (const ProcessorFault& fault) {
    EXPECT_THAT(fault.what(), HasSubstr("Access violation at address"));
    const auto stack = LastCallStack();
    ASSERT_GE(stack.size(), 2u);
    // The first entry is the fault address plus one, not a return address.
    EXPECT_EQ(stack[0], fault.Fault().address + 1);
    const Where where = Resolve(stack[0]);
    EXPECT_EQ(where.proc, "crashlog_samples::FaultInSample(int volatile*)");
    EXPECT_NEAR(where.line, crashlog_samples::kFaultLine, 2);
    EXPECT_EQ(Resolve(stack[1]).unit, "call_stack_test");
    for (const std::string& text : LastCallStackTexts()) {
      EXPECT_THAT(text, Not(HasSubstr("Unit: call_stack,")));
      // Frames of the fault-conversion unit are left out just like those of the call-stack unit.
      EXPECT_THAT(text, Not(HasSubstr("Unit: fault_conversion,")));
    }
  }
  // The signal stays usable for the next fault.
  EXPECT_THROW(FaultInSample(nowhere), ProcessorFault);
}

// The stack is kept per thread: a throw on another thread leaves this thread's stack unchanged and
// records its own.
TEST_F(CallStackTest, EachThreadKeepsItsOwnLastCallStack) {
  EXPECT_THROW(CallThrowingSample(), crashlog_samples::SampleError);
  const auto mine = LastCallStack();
  std::vector<std::uintptr_t> theirs;
  std::thread other([&] {
    try {
      crashlog_samples::CallThrowAtEnd(-5);
    } catch (int) {
      theirs = LastCallStack();
    }
  });
  other.join();
  EXPECT_EQ(LastCallStack(), mine);
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(Resolve(theirs[0]).proc, "crashlog_samples::ThrowAtEnd(int)");
}

// Stopping the log must unhook, so a throw records nothing; starting again hooks anew.
TEST_F(CallStackTest, UnhookingRestoresTheOriginalRaise) {
  StopCrashLog();
  EXPECT_FALSE(ExceptionsHooked());
  EXPECT_THROW(CallThrowingSample(), crashlog_samples::SampleError);
  EXPECT_TRUE(LastCallStack().empty());
  StartCrashLog();
  EXPECT_THROW(CallThrowingSample(), crashlog_samples::SampleError);
  EXPECT_FALSE(LastCallStack().empty());
}

// The map text is loaded with every line-number table cut out, which makes it incomplete.
// StartCrashLog then must refuse it, install no hook and report no stacks or texts.
TEST(CallStackWithoutMapTest, IncompleteMapInstallsNoHook) {
  const std::string no_lines = crashlog_test::Without(crashlog_test::SampleMapText(),
                                                      "Line numbers for Alpha", "Bound resource");
  StartCrashLog([&] { return crashlog_test::Compressed(no_lines); });
  EXPECT_FALSE(MapLoaded());
  EXPECT_FALSE(ExceptionsHooked());
  EXPECT_THROW(CallThrowingSample(), crashlog_samples::SampleError);
  EXPECT_TRUE(LastCallStack().empty());
  EXPECT_TRUE(LastCallStackTexts().empty());
  StopCrashLog();
}

// A return value getppid and getpgrp never give, so a redirected call is easy to spot.
int FakeId() { return -4242; }

// ReplaceImport succeeds only when the program imports the named library and the slot holds the
// expected old address. Swapping back restores the real call.
TEST(ReplaceImportTest, RedirectsAndRestoresAnImportOfTheProgram) {
  const LoadedImage program = LoadedImages().front();
  void* real = dlsym(RTLD_DEFAULT, "getppid");
  auto* fake = reinterpret_cast<void*>(FakeId);
  const pid_t parent = getppid();  // bound from here on
  EXPECT_FALSE(ReplaceImport(program, "libnosuch.so.1", real, fake));
  // The library name is expected to match regardless of case.
  ASSERT_TRUE(ReplaceImport(program, "LIBC.SO.6", real, fake));
  EXPECT_EQ(getppid(), -4242);
  ASSERT_TRUE(ReplaceImport(program, "libc.so.6", fake, real));
  EXPECT_EQ(getppid(), parent);
  // After the restore the slot holds real, not fake, so the same swap must fail.
  EXPECT_FALSE(ReplaceImport(program, "libc.so.6", fake, real));
}

// The import has never been called, yet replacing it must still take effect and restoring it must
// give back a working call.
TEST(ReplaceImportTest, ReplacesAnImportThatIsNotBoundYet) {
  const LoadedImage program = LoadedImages().front();
  void* real = dlsym(RTLD_DEFAULT, "getpgrp");  // called nowhere before in this program
  auto* fake = reinterpret_cast<void*>(FakeId);
  ASSERT_TRUE(ReplaceImport(program, "libc.so.6", real, fake));
  EXPECT_EQ(getpgrp(), -4242);
  ASSERT_TRUE(ReplaceImport(program, "libc.so.6", fake, real));
  EXPECT_NE(getpgrp(), -4242);
}

}  // namespace
}  // namespace crashlog

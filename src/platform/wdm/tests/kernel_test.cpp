/*
 * Exercises the kernel model through calls a driver makes. I/O requests are sent down a two-device
 * stack and completed, parked, held by a completion routine or cancelled. Events are set from
 * another thread, pool blocks are tracked by tag along with frees of foreign pointers, and a spin
 * lock guards a counter shared by two threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "kernel_model.hpp"
#include "wdm.hpp"

namespace wdm {
namespace {

// A two-level stack: "upper" passes requests to "lower", which completes or queues them.
struct Stack {
  DRIVER_OBJECT* upper_driver = nullptr;
  DRIVER_OBJECT* lower_driver = nullptr;
  DEVICE_OBJECT* upper = nullptr;
  DEVICE_OBJECT* lower = nullptr;
  // It is static because the dispatch lambdas capture nothing, so they convert to function
  // pointers and cannot reach the Stack instance. As a result, only one parked request exists at a
  // time across all stacks.
  static inline IRP* parked = nullptr;  // a request the lower device holds

  Stack() {
    model::LoadDriver(
        [](DRIVER_OBJECT* d, UNICODE_STRING*) {
          // The upper device skips its own stack location, so the lower device sees the caller's
          // parameters unchanged.
          d->MajorFunction[IRP_MJ_DEVICE_CONTROL] = [](DEVICE_OBJECT* dev, IRP* irp) {
            IoSkipCurrentIrpStackLocation(irp);
            return IoCallDriver(dev->AttachedTo, irp);
          };
          return STATUS_SUCCESS;
        },
        &upper_driver);
    model::LoadDriver(
        [](DRIVER_OBJECT* d, UNICODE_STRING*) {
          d->MajorFunction[IRP_MJ_DEVICE_CONTROL] = [](DEVICE_OBJECT*, IRP* irp) {
            IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
            // Control code 1 makes the lower device park the request and return pending. Any other
            // code fills the whole output buffer with 0xAB and completes at once.
            if (s->Parameters.DeviceIoControl.IoControlCode == 1) {
              IoMarkIrpPending(irp);
              parked = irp;
              return STATUS_PENDING;
            }
            std::memset(irp->AssociatedIrp.SystemBuffer, 0xAB,
                        s->Parameters.DeviceIoControl.OutputBufferLength);
            // Information equals OutputBufferLength, never more, so the I/O manager does not count
            // a fault for this request.
            irp->IoStatus = {STATUS_SUCCESS, s->Parameters.DeviceIoControl.OutputBufferLength};
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            return STATUS_SUCCESS;
          };
          return STATUS_SUCCESS;
        },
        &lower_driver);
    // The lower device is created first so that the upper one can attach to it. Attaching gives
    // the upper device StackSize 2.
    IoCreateDevice(lower_driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &lower);
    IoCreateDevice(upper_driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &upper);
    IoAttachDeviceToDeviceStack(upper, lower);
  }
  ~Stack() {
    // Detach comes first, the devices are deleted next, and the drivers are unloaded only after
    // their devices are gone.
    IoDetachDevice(lower);
    IoDeleteDevice(upper);
    IoDeleteDevice(lower);
    model::UnloadDriver(upper_driver);
    model::UnloadDriver(lower_driver);
  }
};

TEST(Kernel, BufferedRequestCopiesOutputBackAndFreesEverything) {
  // The test compares against baselines rather than zero, since other tests may leave blocks. The
  // inner scope frees the stack before the final checks.
  size_t before = model::PoolOutstanding().size();
  size_t bad_frees = model::PoolBadFrees();
  {
    Stack s;
    EXPECT_EQ(s.upper->StackSize, 2);
    KEVENT done;
    IO_STATUS_BLOCK iosb{};
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    std::vector<uint8_t> out(5, 0);
    uint8_t in[3] = {1, 2, 3};
    IRP* irp = IoBuildDeviceIoControlRequest(CTL_CODE(0x22, 0x800, METHOD_BUFFERED, 0), s.upper, in,
                                             3, out.data(), 5, FALSE, &done, &iosb);
    // The lower device completes synchronously, so IoCallDriver returns success and the event is
    // already signalled. The 0xAB bytes reach `out` through the buffered copy-back.
    EXPECT_EQ(IoCallDriver(s.upper, irp), STATUS_SUCCESS);
    EXPECT_EQ(KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(iosb.Information, 5u);
    EXPECT_EQ(out, std::vector<uint8_t>(5, 0xAB));
  }
  EXPECT_EQ(model::PoolOutstanding().size(), before);
  EXPECT_EQ(model::PoolBadFrees(), bad_frees);
}

// Returning STATUS_MORE_PROCESSING_REQUIRED halts completion at this level, so the request's event
// stays unset until someone calls IoCompleteRequest again.
NTSTATUS HoldAtCompletion(DEVICE_OBJECT*, IRP*, PVOID context) {
  ++*static_cast<int*>(context);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

TEST(Kernel, CompletionRoutineCanStopCompletionAndTheCallerFinishesItLater) {
  Stack s;
  KEVENT done;
  IO_STATUS_BLOCK iosb{};
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IRP* irp = IoBuildDeviceIoControlRequest(1, s.upper, nullptr, 0, nullptr, 0, FALSE, &done, &iosb);
  int calls = 0;
  IoSetCompletionRoutine(irp, HoldAtCompletion, &calls, TRUE, TRUE, TRUE);
  EXPECT_EQ(IoCallDriver(s.upper, irp), STATUS_PENDING);
  // The status is set before completion, so it later reaches iosb unchanged.
  Stack::parked->IoStatus.Status = STATUS_CANCELLED;
  IoCompleteRequest(Stack::parked, IO_NO_INCREMENT);
  EXPECT_EQ(calls, 1);
  LARGE_INTEGER none{0};
  // A zero timeout polls the event. STATUS_TIMEOUT shows that the completion routine stopped
  // completion.
  EXPECT_EQ(KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, &none), STATUS_TIMEOUT);
  // Completing the same IRP again resumes past the routine, signals the event and fills iosb.
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  EXPECT_EQ(KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(iosb.Status, STATUS_CANCELLED);
}

TEST(Kernel, CancelCallsTheCancelRoutineOnce) {
  static int cancelled;
  cancelled = 0;
  IRP* irp = IoAllocateIrp(2, FALSE);
  IoSetCancelRoutine(irp, [](DEVICE_OBJECT*, IRP* i) {
    // The cancel routine must release the cancel spin lock that IoCancelIrp hands it.
    IoReleaseCancelSpinLock(i->CancelIrql);
    ++cancelled;
  });
  // Steps the freshly allocated IRP onto a stack location, as IoCallDriver would, before it is
  // cancelled.
  irp->CurrentLocation--;
  irp->Tail.Overlay.CurrentStackLocation--;
  EXPECT_TRUE(IoCancelIrp(irp));
  // The first cancel used up the cancel routine, so the second finds none and returns FALSE
  // without calling it.
  EXPECT_FALSE(IoCancelIrp(irp));
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(irp->Cancel);
  IoFreeIrp(irp);
}

TEST(Kernel, EventsWakeWaitersAcrossThreadsAndSynchronizationEventsReset) {
  KEVENT e;
  // The set may happen before or after the wait starts; either way the wait returns. A
  // synchronization event resets itself once a wait is satisfied, so the state then reads 0.
  KeInitializeEvent(&e, SynchronizationEvent, FALSE);
  std::thread t([&] { KeSetEvent(&e, IO_NO_INCREMENT, FALSE); });
  EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  t.join();
  EXPECT_EQ(KeReadStateEvent(&e), 0);
  // A negative timeout is relative and counted in 100 ns units, so -10000 means a 1 ms wait.
  LARGE_INTEGER ms{-10000};
  EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, &ms), STATUS_TIMEOUT);
}

TEST(Kernel, PoolReportsBlocksByTagAndRefusesForeignFrees) {
  const ULONG tag = model::Tag("Test");
  void* a = ExAllocatePoolWithTag(NonPagedPool, 10, tag);
  EXPECT_EQ(model::PoolOutstandingWithTag(tag), 1u);
  ExFreePool(a);
  EXPECT_EQ(model::PoolOutstandingWithTag(tag), 0u);
  size_t bad = model::PoolBadFrees();
  int local = 0;
  // The address of a stack variable never came from the pool. It only increments the bad-free
  // counter.
  ExFreePool(&local);
  EXPECT_EQ(model::PoolBadFrees(), bad + 1);
}

TEST(Kernel, SpinLockSerialisesInterlockedAndPlainUpdates) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  long plain = 0;
  LONG counted = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      KIRQL old = KfAcquireSpinLock(&lock);
      ++plain;
      KfReleaseSpinLock(&lock, old);
      InterlockedIncrement(&counted);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  // Two threads with 20000 iterations each give 40000. plain reaches that only because the spin
  // lock serialises the ++. InterlockedExchange returns the value it replaced.
  EXPECT_EQ(plain, 40000);
  EXPECT_EQ(counted, 40000);
  EXPECT_EQ(InterlockedExchange(&counted, 7), 40000);
}

}  // namespace
}  // namespace wdm

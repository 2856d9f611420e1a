/*
 * Simulates in user space the kernel services a driver calls. IRQL is kept per thread, spin locks
 * are atomic words, and events share one mutex and condition variable. Every object comes from a
 * pool that records each live block by tag. Requests move down through IofCallDriver, which steps
 * the stack location and dispatches by major function, and back up through IofCompleteRequest,
 * which runs completion routines. For requests built by IoBuildDeviceIoControlRequest, completion
 * also copies results to the caller and signals its event. The model namespace lets tests inspect
 * pool blocks, live devices, request faults and device interfaces.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "kernel_model.hpp"
#include "wdm.hpp"

namespace wdm {

// Compares the raw bytes of the whole struct rather than field by field.
bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// ---- IRQL and spin locks ---------------------------------------------------------------------

namespace {
// Per thread, so raising it on one thread never changes another's. Each thread starts at passive.
thread_local KIRQL current_irql = PASSIVE_LEVEL;
}

KIRQL KeGetCurrentIrql() { return current_irql; }

void KeInitializeSpinLock(KSPIN_LOCK* lock) { __atomic_store_n(lock, 0, __ATOMIC_RELEASE); }

// Raises IRQL before spinning and returns the previous level, which the caller must hand back to
// KfReleaseSpinLock. The lock word is 0 when free and 1 when held.
KIRQL KfAcquireSpinLock(KSPIN_LOCK* lock) {
  KIRQL old = current_irql;
  current_irql = DISPATCH_LEVEL;
  for (unsigned spins = 0;; ++spins) {
    // Reset on each pass because a failed compare-exchange overwrites expected with the word's
    // current value, 1.
    KSPIN_LOCK expected = 0;
    if (__atomic_compare_exchange_n(lock, &expected, 1, false, __ATOMIC_ACQUIRE,
                                    __ATOMIC_RELAXED)) {
      return old;
    }
    // A user-space "processor" can be preempted while holding the lock.
    if (spins > 64) std::this_thread::yield();
  }
}

// Releases the word first, then restores the caller's IRQL.
void KfReleaseSpinLock(KSPIN_LOCK* lock, KIRQL old_irql) {
  __atomic_store_n(lock, 0, __ATOMIC_RELEASE);
  current_irql = old_irql;
}

// Returns the new value (add-then-fetch). InterlockedExchange below instead returns the old one.
LONG InterlockedIncrement(LONG volatile* target) {
  return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(LONG volatile* target) {
  return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// ---- events ------------------------------------------------------------------------------

namespace {
// One mutex and condition variable serve every event. A set wakes all waiters, and each rechecks
// only its own event's state.
std::mutex dispatcher_lock;
std::condition_variable dispatcher_cv;
}  // namespace

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN state) {
  std::lock_guard g(dispatcher_lock);
  event->Type = type;
  event->SignalState = state ? 1 : 0;
}

// Returns the state before the set. The priority increment and wait arguments are ignored.
LONG KeSetEvent(KEVENT* event, LONG, BOOLEAN) {
  std::lock_guard g(dispatcher_lock);
  LONG old = event->SignalState;
  event->SignalState = 1;
  dispatcher_cv.notify_all();
  return old;
}

void KeClearEvent(KEVENT* event) {
  std::lock_guard g(dispatcher_lock);
  event->SignalState = 0;
}

LONG KeReadStateEvent(KEVENT* event) {
  std::lock_guard g(dispatcher_lock);
  return event->SignalState;
}

// Only KEVENT objects are handled. The timeout is in 100 ns units, so a QuadPart of -10000 waits 1
// ms.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN,
                               LARGE_INTEGER* timeout) {
  auto* event = static_cast<KEVENT*>(object);
  std::unique_lock g(dispatcher_lock);
  auto signalled = [event] { return event->SignalState != 0; };
  if (timeout == nullptr) {
    dispatcher_cv.wait(g, signalled);
  } else {
    // Absolute times are not used by the callers; they are read as relative.
    int64_t units = timeout->QuadPart < 0 ? -timeout->QuadPart : timeout->QuadPart;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(units * 100);
    if (!dispatcher_cv.wait_until(g, deadline, signalled)) return STATUS_TIMEOUT;
  }
  // Done under the lock, so when notify_all wakes several waiters on a synchronization event, only
  // the first to reacquire it sees the signal. The rest keep waiting. Notification events stay
  // set.
  if (event->Type == SynchronizationEvent) event->SignalState = 0;
  return STATUS_SUCCESS;
}

// ---- pool --------------------------------------------------------------------------------

namespace {
// Maps each live block's address to its tag and size. bad_frees counts frees of addresses not in
// the map.
struct PoolState {
  std::mutex lock;
  std::unordered_map<void*, model::PoolBlock> blocks;
  size_t bad_frees = 0;
};
PoolState& pool() {
  static PoolState* state = new PoolState;  // outlives every static destructor
  return *state;
}
// Counts completions the I/O manager found inconsistent: output longer than the caller's buffer,
// or a driver-allocated request completing past its top location.
std::atomic<size_t> request_faults{0};
std::atomic<ULONG> usbdi_version{0x600};
}  // namespace

PVOID ExAllocatePoolWithTag(POOL_TYPE, SIZE_T bytes, ULONG tag) {
  // Memory is zero-filled. A zero-byte request still gets 1 byte, so each call yields a distinct
  // non-null key for the map, while the recorded size stays 0.
  void* p = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (p == nullptr) return nullptr;
  std::lock_guard g(pool().lock);
  pool().blocks[p] = {tag, bytes};
  return p;
}

void ExFreePool(PVOID p) {
  if (p == nullptr) return;
  {
    std::lock_guard g(pool().lock);
    // An address the pool never handed out is counted and reported but not passed to free. The
    // real free happens after the lock is dropped.
    if (pool().blocks.erase(p) == 0) {
      ++pool().bad_frees;
      std::fprintf(stderr, "wdm: ExFreePool of a block the pool does not own: %p\n", p);
      return;
    }
  }
  std::free(p);
}

// Leaves the string empty, so calling this twice does not free the buffer twice.
void RtlFreeUnicodeString(UNICODE_STRING* s) {
  if (s->Buffer != nullptr) ExFreePool(s->Buffer);
  s->Buffer = nullptr;
  s->Length = s->MaximumLength = 0;
}

namespace {
// Each object kind has its own tag, so PoolOutstandingWithTag can count what is still outstanding
// per kind.
constexpr ULONG kIoTag = model::Tag("Io  ");
constexpr ULONG kMdlTag = model::Tag("Mdl ");
constexpr ULONG kDevTag = model::Tag("Dev ");
constexpr ULONG kIrpTag = model::Tag("Irp ");
constexpr ULONG kDrvTag = model::Tag("Drv ");
constexpr ULONG kIfTag = model::Tag("IoIf");
}  // namespace

// Records the caller's address and length only. No pages are locked or copied.
MDL* IoAllocateMdl(PVOID va, ULONG length) {
  auto* mdl = static_cast<MDL*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(MDL), kMdlTag));
  if (mdl == nullptr) return nullptr;
  mdl->StartVa = va;
  mdl->ByteCount = length;
  return mdl;
}

void IoFreeMdl(MDL* mdl) { ExFreePool(mdl); }

// The driver and caller share one address space, so the mapped address is the caller's address
// itself.
PVOID MmMapLockedPages(MDL* mdl, KPROCESSOR_MODE) {
  mdl->MappedSystemVa = mdl->StartVa;
  return mdl->MappedSystemVa;
}

// ---- IRPs --------------------------------------------------------------------------------

USHORT IoSizeOfIrp(CCHAR stack_size) {
  // The stack locations follow the IRP header in the same block. A stack_size of 3 adds three
  // IO_STACK_LOCATIONs.
  return static_cast<USHORT>(sizeof(IRP) + stack_size * sizeof(IO_STACK_LOCATION));
}

// CurrentLocation starts one past the last location, and the current pointer one past the array.
// With stack_size 2: location 3, the first IofCallDriver moves to 2, the second to 1, and a third
// would reach 0 and abort.
void IoInitializeIrp(IRP* irp, USHORT packet_size, CCHAR stack_size) {
  std::memset(static_cast<void*>(irp), 0, packet_size);
  irp->Size = packet_size;
  irp->StackCount = stack_size;
  irp->CurrentLocation = static_cast<CCHAR>(stack_size + 1);
  auto* stack = reinterpret_cast<IO_STACK_LOCATION*>(irp + 1);
  irp->Tail.Overlay.CurrentStackLocation = stack + stack_size;
}

IRP* IoAllocateIrp(CCHAR stack_size, BOOLEAN) {
  // Zero or negative sizes are rejected, since a request needs at least one location.
  if (stack_size < 1) return nullptr;
  USHORT size = IoSizeOfIrp(stack_size);
  auto* irp = static_cast<IRP*>(ExAllocatePoolWithTag(NonPagedPool, size, kIrpTag));
  if (irp != nullptr) IoInitializeIrp(irp, size, stack_size);
  return irp;
}

void IoFreeIrp(IRP* irp) { ExFreePool(irp); }

namespace {
KSPIN_LOCK cancel_spin_lock = 0;
}

void IoAcquireCancelSpinLock(KIRQL* irql) { *irql = KfAcquireSpinLock(&cancel_spin_lock); }
void IoReleaseCancelSpinLock(KIRQL irql) { KfReleaseSpinLock(&cancel_spin_lock, irql); }

// The atomic exchange returns the previous routine, so when cancellation races with a driver
// clearing it, only one side gets the non-null routine.
DRIVER_CANCEL* IoSetCancelRoutine(IRP* irp, DRIVER_CANCEL* routine) {
  return __atomic_exchange_n(&irp->CancelRoutine, routine, __ATOMIC_SEQ_CST);
}

// Cancel is set before the routine is taken, so a driver that sets its routine and then checks
// Cancel still sees the cancellation. With no routine it returns FALSE, but Cancel stays TRUE.
BOOLEAN IoCancelIrp(IRP* irp) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  __atomic_store_n(&irp->Cancel, TRUE, __ATOMIC_SEQ_CST);
  DRIVER_CANCEL* routine = IoSetCancelRoutine(irp, nullptr);
  if (routine == nullptr) {
    IoReleaseCancelSpinLock(irql);
    return FALSE;
  }
  // The routine gets the IRQL to release with through CancelIrql.
  irp->CancelIrql = irql;
  // The routine releases the cancel spin lock itself.
  routine(IoGetCurrentIrpStackLocation(irp)->DeviceObject, irp);
  return TRUE;
}

// The completion fields are cleared so that completing the lower location does not run the upper
// driver's routine a second time.
void IoCopyCurrentIrpStackLocationToNext(IRP* irp) {
  IO_STACK_LOCATION* current = IoGetCurrentIrpStackLocation(irp);
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  *next = *current;
  next->CompletionRoutine = nullptr;
  next->Context = nullptr;
  next->Control = 0;
}

// The routine is stored in the lower driver's location. IofCompleteRequest runs it as that
// location completes, passing the device of this level.
void IoSetCompletionRoutine(IRP* irp, IO_COMPLETION_ROUTINE* routine, PVOID context,
                            BOOLEAN on_success, BOOLEAN on_error, BOOLEAN on_cancel) {
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->CompletionRoutine = routine;
  next->Context = context;
  next->Control = 0;
  if (on_success) next->Control |= SL_INVOKE_ON_SUCCESS;
  if (on_error) next->Control |= SL_INVOKE_ON_ERROR;
  if (on_cancel) next->Control |= SL_INVOKE_ON_CANCEL;
}

// The location is moved down before dispatch. Running out of locations aborts, because there would
// be nowhere to write the parameters.
NTSTATUS IofCallDriver(DEVICE_OBJECT* device, IRP* irp) {
  irp->CurrentLocation--;
  if (irp->CurrentLocation <= 0) {
    std::fprintf(stderr, "wdm: request has no stack location left (NO_MORE_IRP_STACK_LOCATIONS)\n");
    std::abort();
  }
  irp->Tail.Overlay.CurrentStackLocation--;
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  stack->DeviceObject = device;
  // The major function comes from what the caller filled into the next location. Unset entries
  // hold LoadDriver's default, which fails the request.
  DRIVER_DISPATCH* dispatch = device->DriverObject->MajorFunction[stack->MajorFunction];
  return dispatch(device, irp);
}

namespace {

// The I/O manager's part of completing a request it built.
void FinishThreadedIrp(IRP* irp) {
  // Copied first because the IRP is freed before the caller's status block is written.
  IO_STATUS_BLOCK status = irp->IoStatus;
  // Clamps a driver that reported more bytes than the caller's output length and counts it as a
  // fault. For example, Information 16 against an 8-byte buffer copies only 8.
  if (status.Information > irp->UserOutputLength &&
      (irp->Method == METHOD_BUFFERED || irp->Method == METHOD_IN_DIRECT ||
       irp->Method == METHOD_OUT_DIRECT)) {
    ++request_faults;
    status.Information = irp->UserOutputLength;
  }
  // Buffered results reach the caller only on success.
  if (irp->Method == METHOD_BUFFERED && irp->AssociatedIrp.SystemBuffer != nullptr &&
      irp->UserBuffer != nullptr && NT_SUCCESS(status.Status)) {
    std::memcpy(irp->UserBuffer, irp->AssociatedIrp.SystemBuffer, status.Information);
  }
  // METHOD_NEITHER never allocates a system buffer; it passes the caller's pointers through
  // instead.
  if (irp->Method != METHOD_NEITHER && irp->AssociatedIrp.SystemBuffer != nullptr) {
    ExFreePool(irp->AssociatedIrp.SystemBuffer);
  }
  if (irp->MdlAddress != nullptr) IoFreeMdl(irp->MdlAddress);
  IO_STATUS_BLOCK* iosb = irp->UserIosb;
  KEVENT* event = irp->UserEvent;
  // The IRP is freed before the event is set, so a woken waiter already sees the pool without this
  // request.
  IoFreeIrp(irp);
  if (iosb != nullptr) *iosb = status;
  if (event != nullptr) KeSetEvent(event, IO_NO_INCREMENT, FALSE);
}

// A cancelled request with the on-cancel flag always runs the routine. Otherwise the status picks
// the success or error flag.
bool Invoke(UCHAR control, const IRP* irp) {
  if (irp->Cancel && (control & SL_INVOKE_ON_CANCEL)) return true;
  return NT_SUCCESS(irp->IoStatus.Status) ? (control & SL_INVOKE_ON_SUCCESS) != 0
                                          : (control & SL_INVOKE_ON_ERROR) != 0;
}

}  // namespace

// Walks upward from the current location. Each location's fields are cleared before its routine
// runs, so completing again after MORE_PROCESSING_REQUIRED never repeats a routine.
void IofCompleteRequest(IRP* irp, CCHAR) {
  while (irp->CurrentLocation <= irp->StackCount) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    // Read from the location being completed, before moving up.
    irp->PendingReturned = (stack->Control & SL_PENDING_RETURNED) != 0;
    IO_COMPLETION_ROUTINE* routine = stack->CompletionRoutine;
    PVOID context = stack->Context;
    UCHAR control = stack->Control;
    stack->CompletionRoutine = nullptr;
    stack->Context = nullptr;
    stack->Control = 0;
    IoSkipCurrentIrpStackLocation(irp);
    // Past the last location there is no owning device, so the originator's routine receives a
    // null device.
    bool at_top = irp->CurrentLocation > irp->StackCount;
    if (routine != nullptr && Invoke(control, irp)) {
      DEVICE_OBJECT* device = at_top ? nullptr : IoGetCurrentIrpStackLocation(irp)->DeviceObject;
      // Stops the walk. Whoever owns the routine must complete the request again later, and the
      // walk resumes from the location reached.
      if (routine(device, irp, context) == STATUS_MORE_PROCESSING_REQUIRED) return;
    } else if (irp->PendingReturned && !at_top) {
      IoMarkIrpPending(irp);
    }
  }
  // Only IoBuildDeviceIoControlRequest sets Threaded. A driver-allocated request has to be stopped
  // by its own routine returning MORE_PROCESSING_REQUIRED, so reaching this point is counted as a
  // fault.
  if (irp->Threaded) {
    FinishThreadedIrp(irp);
  } else {
    ++request_faults;
    std::fprintf(stderr, "wdm: a driver-allocated request completed past its top location\n");
  }
}

IRP* IoBuildDeviceIoControlRequest(ULONG code, DEVICE_OBJECT* device, PVOID input,
                                   ULONG input_length, PVOID output, ULONG output_length,
                                   BOOLEAN internal, KEVENT* event, IO_STATUS_BLOCK* iosb) {
  IRP* irp = IoAllocateIrp(device->StackSize, FALSE);
  if (irp == nullptr) return nullptr;
  irp->Threaded = TRUE;
  irp->UserIosb = iosb;
  irp->UserEvent = event;
  irp->UserOutputLength = output_length;
  // The transfer method is the code's low two bits.
  irp->Method = code & 3;
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = code;
  next->Parameters.DeviceIoControl.InputBufferLength = input_length;
  next->Parameters.DeviceIoControl.OutputBufferLength = output_length;

  // Undoes a partly built request. The system buffer is freed here because the IRP alone does not
  // own it until completion.
  auto fail = [irp] {
    if (irp->AssociatedIrp.SystemBuffer != nullptr) ExFreePool(irp->AssociatedIrp.SystemBuffer);
    IoFreeIrp(irp);
    return nullptr;
  };
  switch (irp->Method) {
    case METHOD_BUFFERED: {
      // Input and output share one buffer sized to the larger of the two. For example, input 4 and
      // output 16 give 16 bytes, with the first 4 holding the input.
      ULONG size = std::max(input_length, output_length);
      if (size > 0) {
        irp->AssociatedIrp.SystemBuffer = ExAllocatePoolWithTag(NonPagedPool, size, kIoTag);
        if (irp->AssociatedIrp.SystemBuffer == nullptr) return fail();
        if (input != nullptr && input_length > 0) {
          std::memcpy(irp->AssociatedIrp.SystemBuffer, input, input_length);
        }
      }
      irp->UserBuffer = output;
      break;
    }
    case METHOD_IN_DIRECT:
    case METHOD_OUT_DIRECT:
      if (input_length > 0 && input != nullptr) {
        irp->AssociatedIrp.SystemBuffer = ExAllocatePoolWithTag(NonPagedPool, input_length, kIoTag);
        if (irp->AssociatedIrp.SystemBuffer == nullptr) return fail();
        std::memcpy(irp->AssociatedIrp.SystemBuffer, input, input_length);
      }
      if (output_length > 0 && output != nullptr) {
        irp->MdlAddress = IoAllocateMdl(output, output_length);
        if (irp->MdlAddress == nullptr) return fail();
      }
      break;
    default:
      // METHOD_NEITHER hands the caller's pointers through unchanged.
      next->Parameters.DeviceIoControl.Type3InputBuffer = input;
      irp->UserBuffer = output;
      break;
  }
  return irp;
}

// ---- device objects ----------------------------------------------------------------------

namespace {
std::atomic<size_t> live_devices{0};
std::mutex device_lock;

// The extension is a separate pool block and is freed on its own.
void FreeDevice(DEVICE_OBJECT* device) {
  if (device->DeviceExtension != nullptr) ExFreePool(device->DeviceExtension);
  ExFreePool(device);
  --live_devices;
}
}  // namespace

// The name and the exclusive flag are ignored. StackSize stays 1 until the device is attached
// above another.
NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, ULONG extension_size, UNICODE_STRING*,
                        ULONG device_type, ULONG characteristics, BOOLEAN, DEVICE_OBJECT** device) {
  auto* d = static_cast<DEVICE_OBJECT*>(
      ExAllocatePoolWithTag(NonPagedPool, sizeof(DEVICE_OBJECT), kDevTag));
  if (d == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  if (extension_size > 0) {
    d->DeviceExtension = ExAllocatePoolWithTag(NonPagedPool, extension_size, kDevTag);
    if (d->DeviceExtension == nullptr) {
      ExFreePool(d);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  d->DriverObject = driver;
  d->DeviceType = device_type;
  d->Characteristics = characteristics;
  // Left set for the driver to clear.
  d->Flags = DO_DEVICE_INITIALIZING;
  d->StackSize = 1;
  {
    std::lock_guard g(device_lock);
    d->NextDevice = driver->DeviceObject;
    driver->DeviceObject = d;
  }
  ++live_devices;
  *device = d;
  return STATUS_SUCCESS;
}

// Unlinks the device from its driver's list. If references remain, DereferenceDevice frees it when
// the count reaches zero.
void IoDeleteDevice(DEVICE_OBJECT* device) {
  bool free_now;
  {
    std::lock_guard g(device_lock);
    DEVICE_OBJECT** link = &device->DriverObject->DeviceObject;
    while (*link != nullptr && *link != device) link = &(*link)->NextDevice;
    if (*link == device) *link = device->NextDevice;
    device->DeletePending = TRUE;
    free_now = device->ReferenceCount == 0;
  }
  if (free_now) FreeDevice(device);
}

DEVICE_OBJECT* IoGetAttachedDevice(DEVICE_OBJECT* device) {
  std::lock_guard g(device_lock);
  while (device->AttachedDevice != nullptr) device = device->AttachedDevice;
  return device;
}

// Attaches to the current top of the stack, not necessarily target, and returns that top.
// StackSize becomes the top's plus one, so a top of 1 gives 2.
DEVICE_OBJECT* IoAttachDeviceToDeviceStack(DEVICE_OBJECT* source, DEVICE_OBJECT* target) {
  std::lock_guard g(device_lock);
  DEVICE_OBJECT* top = target;
  while (top->AttachedDevice != nullptr) top = top->AttachedDevice;
  top->AttachedDevice = source;
  source->AttachedTo = top;
  source->StackSize = static_cast<CCHAR>(top->StackSize + 1);
  return top;
}

// Removes only the link directly above target.
void IoDetachDevice(DEVICE_OBJECT* target) {
  std::lock_guard g(device_lock);
  if (target->AttachedDevice != nullptr) {
    target->AttachedDevice->AttachedTo = nullptr;
    target->AttachedDevice = nullptr;
  }
}

// ---- device interfaces -------------------------------------------------------------------

namespace {
std::mutex interface_lock;
std::vector<model::DeviceInterface>& interfaces() {
  static auto* list = new std::vector<model::DeviceInterface>;
  return *list;
}

// "{" + 8-4-4-4-12 hex digits + "}" is 38 characters, so 40 bytes leaves room for the NUL.
std::string GuidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}
}  // namespace

// The link is built from the PDO's address, so it differs per device object. Each call allocates a
// fresh buffer for the caller to free. A link already registered returns success without a
// duplicate entry, and new entries start disabled.
NTSTATUS IoRegisterDeviceInterface(DEVICE_OBJECT* pdo, const GUID* interface_class,
                                   UNICODE_STRING* reference, UNICODE_STRING* symbolic_link) {
  char id[32];
  std::snprintf(id, sizeof id, "%p", static_cast<void*>(pdo));
  std::string link = std::string("\\??\\USB#") + id + "#" + GuidText(*interface_class);
  if (reference != nullptr && reference->Buffer != nullptr)
    link += "\\" + model::ToString(*reference);
  size_t bytes = (link.size() + 1) * sizeof(WCHAR);
  auto* buffer = static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, bytes, kIfTag));
  if (buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Each char is widened on its own. The final WCHAR stays zero from the pool's zero fill,
  // terminating the string.
  for (size_t i = 0; i < link.size(); ++i) buffer[i] = static_cast<WCHAR>(link[i]);
  symbolic_link->Buffer = buffer;
  symbolic_link->Length = static_cast<USHORT>(link.size() * sizeof(WCHAR));
  symbolic_link->MaximumLength = static_cast<USHORT>(bytes);
  std::lock_guard g(interface_lock);
  for (auto& entry : interfaces()) {
    if (entry.symbolic_link == link) return STATUS_SUCCESS;
  }
  interfaces().push_back({link, *interface_class, pdo, false});
  return STATUS_SUCCESS;
}

NTSTATUS IoSetDeviceInterfaceState(UNICODE_STRING* symbolic_link, BOOLEAN enable) {
  std::string link = model::ToString(*symbolic_link);
  std::lock_guard g(interface_lock);
  for (auto& entry : interfaces()) {
    if (entry.symbolic_link == link) {
      entry.enabled = enable != 0;
      return STATUS_SUCCESS;
    }
  }
  return STATUS_OBJECT_NAME_NOT_FOUND;
}

// ---- power -------------------------------------------------------------------------------

void PoStartNextPowerIrp(IRP*) {}
// Power requests take the same path as other requests.
NTSTATUS PoCallDriver(DEVICE_OBJECT* device, IRP* irp) { return IofCallDriver(device, irp); }

// ---- model inspection --------------------------------------------------------------------

namespace model {

// Returns a copy, so the caller can read it without holding the pool lock.
std::vector<PoolBlock> PoolOutstanding() {
  std::lock_guard g(pool().lock);
  std::vector<PoolBlock> out;
  for (auto& [p, block] : pool().blocks) out.push_back(block);
  return out;
}

size_t PoolOutstandingWithTag(ULONG tag) {
  std::lock_guard g(pool().lock);
  return static_cast<size_t>(std::count_if(pool().blocks.begin(), pool().blocks.end(),
                                           [tag](auto& entry) { return entry.second.tag == tag; }));
}

size_t PoolBadFrees() {
  std::lock_guard g(pool().lock);
  return pool().bad_frees;
}

size_t LiveDeviceObjects() { return live_devices; }
size_t RequestFaults() { return request_faults; }

std::vector<DeviceInterface> DeviceInterfaces() {
  std::lock_guard g(interface_lock);
  return interfaces();
}

// Returns the first enabled match, or an empty string if there is none.
std::string EnabledInterface(DEVICE_OBJECT* pdo, const GUID& interface_class) {
  std::lock_guard g(interface_lock);
  for (auto& entry : interfaces()) {
    if (entry.pdo == pdo && entry.interface_class == interface_class && entry.enabled) {
      return entry.symbolic_link;
    }
  }
  return {};
}

DEVICE_OBJECT* OpenInterface(const std::string& symbolic_link) {
  std::lock_guard g(interface_lock);
  for (auto& entry : interfaces()) {
    if (entry.symbolic_link == symbolic_link && entry.enabled) return entry.pdo;
  }
  return nullptr;
}

// Removes every entry for the PDO, enabled or not.
void DropInterfaces(DEVICE_OBJECT* pdo) {
  std::lock_guard g(interface_lock);
  std::erase_if(interfaces(), [pdo](auto& entry) { return entry.pdo == pdo; });
}

// Every major function starts with a handler that completes the request with
// STATUS_INVALID_DEVICE_REQUEST. The entry receives an empty registry path. If the entry fails,
// the object is freed without calling DriverUnload.
NTSTATUS LoadDriver(DRIVER_INITIALIZE* entry, DRIVER_OBJECT** driver) {
  auto* d = static_cast<DRIVER_OBJECT*>(
      ExAllocatePoolWithTag(NonPagedPool, sizeof(DRIVER_OBJECT), kDrvTag));
  if (d == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Points into the object itself, so the extension is freed together with it.
  d->DriverExtension = &d->ExtensionStorage;
  for (auto& dispatch : d->MajorFunction) {
    dispatch = [](DEVICE_OBJECT*, IRP* irp) {
      irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      return STATUS_INVALID_DEVICE_REQUEST;
    };
  }
  UNICODE_STRING registry{};
  NTSTATUS status = entry(d, &registry);
  if (!NT_SUCCESS(status)) {
    ExFreePool(d);
    return status;
  }
  *driver = d;
  return STATUS_SUCCESS;
}

// DriverUnload runs while the object is still valid; the object is freed only afterwards.
void UnloadDriver(DRIVER_OBJECT* driver) {
  if (driver->DriverUnload != nullptr) driver->DriverUnload(driver);
  ExFreePool(driver);
}

void SetUsbdiVersion(ULONG version) { usbdi_version = version; }
ULONG UsbdiVersion() { return usbdi_version; }

void ReferenceDevice(DEVICE_OBJECT* device) {
  std::lock_guard g(device_lock);
  device->ReferenceCount++;
}

// Frees the device only once it has no references left and IoDeleteDevice has already marked it
// for deletion.
void DereferenceDevice(DEVICE_OBJECT* device) {
  bool free_now;
  {
    std::lock_guard g(device_lock);
    free_now = --device->ReferenceCount == 0 && device->DeletePending;
  }
  if (free_now) FreeDevice(device);
}

// Length counts bytes, so 10 bytes give 5 characters. Only the low byte of each WCHAR is kept.
std::string ToString(const UNICODE_STRING& s) {
  std::string out;
  for (size_t i = 0; i < s.Length / sizeof(WCHAR); ++i) out += static_cast<char>(s.Buffer[i]);
  return out;
}

}  // namespace model
}  // namespace wdm

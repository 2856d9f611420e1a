// User-space model of the kernel routines a WDM function driver calls: device objects,
// IRPs with stack locations and completion routines, events, spin locks, interlocked
// counters, non-paged pool with tags and memory descriptor lists.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wdm {

using NTSTATUS = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using USHORT = uint16_t;
using UCHAR = uint8_t;
using CHAR = char;
using CCHAR = int8_t;
using CSHORT = int16_t;
using BOOLEAN = uint8_t;
using PVOID = void*;
using ULONG_PTR = uintptr_t;
using SIZE_T = size_t;
using KIRQL = uint8_t;
using KPROCESSOR_MODE = int8_t;
using WCHAR = char16_t;

constexpr BOOLEAN TRUE = 1;
constexpr BOOLEAN FALSE = 0;

// Status values keep the kernel's severity bits, so success and informational codes are
// non-negative while error codes (0xC...) and warnings such as STATUS_DEVICE_BUSY (0x8...) are
// negative as int32.
constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;
// A success value meaning the request will be completed later, so a caller that needs the final
// result must wait rather than rely on NT_SUCCESS.
constexpr NTSTATUS STATUS_PENDING = 0x00000103;
constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = static_cast<NTSTATUS>(0xC000000E);
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = static_cast<NTSTATUS>(0xC0000010);
// Returned by a completion routine to halt completion and keep the IRP; as an error code it fails
// NT_SUCCESS.
constexpr NTSTATUS STATUS_MORE_PROCESSING_REQUIRED = static_cast<NTSTATUS>(0xC0000016);
constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS STATUS_DELETE_PENDING = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = static_cast<NTSTATUS>(0xC000009A);
constexpr NTSTATUS STATUS_DEVICE_NOT_CONNECTED = static_cast<NTSTATUS>(0xC000009D);
constexpr NTSTATUS STATUS_NOT_SUPPORTED = static_cast<NTSTATUS>(0xC00000BB);
constexpr NTSTATUS STATUS_CANCELLED = static_cast<NTSTATUS>(0xC0000120);
constexpr NTSTATUS STATUS_DEVICE_BUSY = static_cast<NTSTATUS>(0x80000011);

// Any non-negative value passes: STATUS_PENDING (0x103) and STATUS_TIMEOUT succeed, while
// STATUS_DEVICE_BUSY (0x80000011, negative as int32) fails.
constexpr bool NT_SUCCESS(NTSTATUS s) { return s >= 0; }

// Only the 64-bit view exists; wait timeouts are given through it.
union LARGE_INTEGER {
  int64_t QuadPart;
};

struct GUID {
  ULONG Data1;
  USHORT Data2;
  USHORT Data3;
  UCHAR Data4[8];
};
bool operator==(const GUID& a, const GUID& b);

struct UNICODE_STRING {
  USHORT Length;  // bytes, without terminator
  // Capacity of Buffer in bytes; Length may not exceed it.
  USHORT MaximumLength;
  WCHAR* Buffer;
};

// ---- IRQL, spin locks, interlocked -------------------------------------------------------

constexpr KIRQL PASSIVE_LEVEL = 0;
constexpr KIRQL DISPATCH_LEVEL = 2;

using KSPIN_LOCK = ULONG_PTR;
void KeInitializeSpinLock(KSPIN_LOCK* lock);
// Returns the previous IRQL, which must be passed back to KfReleaseSpinLock for the same lock.
KIRQL KfAcquireSpinLock(KSPIN_LOCK* lock);
void KfReleaseSpinLock(KSPIN_LOCK* lock, KIRQL old_irql);
KIRQL KeGetCurrentIrql();

// Increment and Decrement return the resulting value; Exchange returns the value it replaced.
LONG InterlockedIncrement(LONG volatile* target);
LONG InterlockedDecrement(LONG volatile* target);
LONG InterlockedExchange(LONG volatile* target, LONG value);
// Flags read on one processor and set on another.
inline BOOLEAN ReadBooleanAcquire(BOOLEAN const volatile* source) {
  // The acquire load pairs with the release store below, so writes made before WriteBooleanRelease
  // are visible to a thread that reads the new value.
  return __atomic_load_n(source, __ATOMIC_ACQUIRE);
}
inline void WriteBooleanRelease(BOOLEAN volatile* destination, BOOLEAN value) {
  __atomic_store_n(destination, value, __ATOMIC_RELEASE);
}

// ---- dispatcher objects ------------------------------------------------------------------

enum EVENT_TYPE { NotificationEvent, SynchronizationEvent };
enum KWAIT_REASON { Executive };
constexpr KPROCESSOR_MODE KernelMode = 0;
constexpr KPROCESSOR_MODE UserMode = 1;

// Plain data like the kernel's; all waits share one dispatcher lock inside the model.
struct KEVENT {
  LONG Type;
  LONG SignalState;
};
using PKEVENT = KEVENT*;

// A notification event stays signaled until cleared and releases every waiter; a synchronization
// event releases one waiter and resets.
void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN state);
// Returns the state the event had before it was set.
LONG KeSetEvent(KEVENT* event, LONG increment, BOOLEAN wait);
void KeClearEvent(KEVENT* event);
LONG KeReadStateEvent(KEVENT* event);
// timeout: null = forever; negative = relative in 100 ns units. STATUS_SUCCESS or STATUS_TIMEOUT.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode,
                               BOOLEAN alertable, LARGE_INTEGER* timeout);

// ---- pool --------------------------------------------------------------------------------

enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1 };
// Returns null when the allocation fails, which USBD_CreateConfigurationRequestEx checks.
PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag);
void ExFreePool(PVOID p);
// Releases the Buffer of a string handed out by the system, such as the symbolic link from
// IoRegisterDeviceInterface.
void RtlFreeUnicodeString(UNICODE_STRING* s);

// ---- memory descriptor lists ---------------------------------------------------------------

struct MDL {
  // Links further descriptors when one buffer is described in pieces.
  MDL* Next;
  PVOID StartVa;
  ULONG ByteCount;
  PVOID MappedSystemVa;
};
// Describes length bytes starting at va; release with IoFreeMdl.
MDL* IoAllocateMdl(PVOID va, ULONG length);
void IoFreeMdl(MDL* mdl);
inline ULONG MmGetMdlByteCount(const MDL* mdl) { return mdl->ByteCount; }
// Gives an address through which the driver can reach the described buffer.
PVOID MmMapLockedPages(MDL* mdl, KPROCESSOR_MODE mode);

// ---- objects -----------------------------------------------------------------------------

struct IRP;
struct DEVICE_OBJECT;
struct DRIVER_OBJECT;

using DRIVER_DISPATCH = NTSTATUS(DEVICE_OBJECT*, IRP*);
using DRIVER_ADD_DEVICE = NTSTATUS(DRIVER_OBJECT*, DEVICE_OBJECT*);
using DRIVER_UNLOAD = void(DRIVER_OBJECT*);
using DRIVER_CANCEL = void(DEVICE_OBJECT*, IRP*);
using IO_COMPLETION_ROUTINE = NTSTATUS(DEVICE_OBJECT*, IRP*, PVOID);
using DRIVER_INITIALIZE = NTSTATUS(DRIVER_OBJECT*, UNICODE_STRING*);

// Major codes index DRIVER_OBJECT::MajorFunction; with IRP_MJ_MAXIMUM_FUNCTION at 0x1B the table
// holds 0x1C entries.
constexpr UCHAR IRP_MJ_CREATE = 0x00;
constexpr UCHAR IRP_MJ_CLOSE = 0x02;
constexpr UCHAR IRP_MJ_READ = 0x03;
constexpr UCHAR IRP_MJ_WRITE = 0x04;
constexpr UCHAR IRP_MJ_DEVICE_CONTROL = 0x0E;
constexpr UCHAR IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F;
constexpr UCHAR IRP_MJ_POWER = 0x16;
constexpr UCHAR IRP_MJ_PNP = 0x1B;
constexpr UCHAR IRP_MJ_MAXIMUM_FUNCTION = 0x1B;

// Minor codes of IRP_MJ_PNP requests, the kind UsbBus::SendPnp sends.
constexpr UCHAR IRP_MN_START_DEVICE = 0x00;
constexpr UCHAR IRP_MN_QUERY_REMOVE_DEVICE = 0x01;
constexpr UCHAR IRP_MN_REMOVE_DEVICE = 0x02;
constexpr UCHAR IRP_MN_CANCEL_REMOVE_DEVICE = 0x03;
constexpr UCHAR IRP_MN_STOP_DEVICE = 0x04;
constexpr UCHAR IRP_MN_QUERY_STOP_DEVICE = 0x05;
constexpr UCHAR IRP_MN_CANCEL_STOP_DEVICE = 0x06;
constexpr UCHAR IRP_MN_QUERY_CAPABILITIES = 0x09;
constexpr UCHAR IRP_MN_SURPRISE_REMOVAL = 0x17;

// Power minors reuse the values of PnP minors, so a minor code means something only together with
// its major code.
constexpr UCHAR IRP_MN_WAIT_WAKE = 0x00;
constexpr UCHAR IRP_MN_SET_POWER = 0x02;
constexpr UCHAR IRP_MN_QUERY_POWER = 0x03;

constexpr ULONG FILE_DEVICE_UNKNOWN = 0x22;
// Buffering flags on a device object choose how read and write buffers reach its driver.
constexpr ULONG DO_BUFFERED_IO = 0x00000004;
constexpr ULONG DO_DIRECT_IO = 0x00000010;
constexpr ULONG DO_DEVICE_INITIALIZING = 0x00000080;
constexpr ULONG DO_POWER_PAGABLE = 0x00002000;

constexpr ULONG METHOD_BUFFERED = 0;
constexpr ULONG METHOD_IN_DIRECT = 1;
constexpr ULONG METHOD_OUT_DIRECT = 2;
constexpr ULONG METHOD_NEITHER = 3;
constexpr ULONG FILE_ANY_ACCESS = 0;
// The method sits in the low two bits and the function starts at bit 2; for example
// FILE_DEVICE_UNKNOWN, function 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS gives 0x220000 | 0x2000 =
// 0x222000.
constexpr ULONG CTL_CODE(ULONG type, ULONG function, ULONG method, ULONG access) {
  return (type << 16) | (access << 14) | (function << 2) | method;
}

constexpr CCHAR IO_NO_INCREMENT = 0;

// Holds the add-device routine that UsbBus::AddDevice calls for a new PDO.
struct DRIVER_EXTENSION {
  DRIVER_ADD_DEVICE* AddDevice;
};

struct DRIVER_OBJECT {
  DEVICE_OBJECT* DeviceObject;  // first device created by this driver
  DRIVER_EXTENSION* DriverExtension;
  DRIVER_UNLOAD* DriverUnload;
  // One dispatch routine per major function code.
  DRIVER_DISPATCH* MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
  DRIVER_EXTENSION ExtensionStorage;
};

struct DEVICE_OBJECT {
  DRIVER_OBJECT* DriverObject;
  DEVICE_OBJECT* NextDevice;      // next device of the same driver
  DEVICE_OBJECT* AttachedDevice;  // device attached directly above
  DEVICE_OBJECT* AttachedTo;      // device this one is attached to
  ULONG Flags;
  ULONG Characteristics;
  // Driver-owned area of the size given to IoCreateDevice.
  PVOID DeviceExtension;
  ULONG DeviceType;
  // IRPs sent to this device need at least this many stack locations, the stack_size given to
  // IoAllocateIrp.
  CCHAR StackSize;
  LONG ReferenceCount;  // open handles; deletion waits for them
  BOOLEAN DeletePending;
};

struct IO_STATUS_BLOCK {
  // Final status of the request.
  NTSTATUS Status;
  // Request-specific result; for device I/O control it is the byte count returned to the caller,
  // which UserHandle::DeviceIoControl reports.
  ULONG_PTR Information;
};

// Set in a location's Control by IoMarkIrpPending.
constexpr UCHAR SL_PENDING_RETURNED = 0x01;
// These three choose when a location's completion routine runs, matching IoSetCompletionRoutine's
// on_cancel, on_success and on_error arguments.
constexpr UCHAR SL_INVOKE_ON_CANCEL = 0x20;
constexpr UCHAR SL_INVOKE_ON_SUCCESS = 0x40;
constexpr UCHAR SL_INVOKE_ON_ERROR = 0x80;

// Answer to IRP_MN_QUERY_CAPABILITIES, filled by the driver below; Size and Version are set by the
// sender.
struct DEVICE_CAPABILITIES {
  USHORT Size;
  USHORT Version;
  // Ten one-bit flags and 22 reserved bits fill exactly one 32-bit ULONG.
  ULONG DeviceD1 : 1;
  ULONG DeviceD2 : 1;
  ULONG LockSupported : 1;
  ULONG EjectSupported : 1;
  ULONG Removable : 1;
  ULONG DockDevice : 1;
  ULONG UniqueID : 1;
  ULONG SilentInstall : 1;
  ULONG RawDeviceOK : 1;
  ULONG SurpriseRemovalOK : 1;
  ULONG Reserved : 22;
  ULONG Address;
  ULONG UINumber;
};

// The parameter groups are kept apart (not overlaid) so no request can misread another's.
struct IO_STACK_LOCATION {
  // Which parameter group is meaningful depends on MajorFunction and MinorFunction.
  UCHAR MajorFunction;
  UCHAR MinorFunction;
  UCHAR Flags;
  // Holds the SL_ flags: pending-returned and the completion-routine invoke conditions.
  UCHAR Control;
  struct {
    struct {
      ULONG OutputBufferLength;
      ULONG InputBufferLength;
      ULONG IoControlCode;
      // For METHOD_NEITHER the input pointer is passed exactly as the caller gave it.
      PVOID Type3InputBuffer;
    } DeviceIoControl;
    struct {
      // Buffer the driver below fills for IRP_MN_QUERY_CAPABILITIES.
      DEVICE_CAPABILITIES* Capabilities;
    } DeviceCapabilities;
    struct {
      ULONG Type;
      ULONG State;
    } Power;
    struct {
      // USB internal device control requests carry their URB in Argument1.
      PVOID Argument1;
      PVOID Argument2;
      PVOID Argument3;
      PVOID Argument4;
    } Others;
  } Parameters;
  // Device this location is addressed to, filled as the IRP passes down.
  DEVICE_OBJECT* DeviceObject;
  // Set on the next location by IoSetCompletionRoutine, so it runs as the lower driver completes,
  // with Context as its last argument.
  IO_COMPLETION_ROUTINE* CompletionRoutine;
  PVOID Context;
};

struct IRP {
  USHORT Size;
  // CurrentLocation and CurrentStackLocation move together: sending down lowers both,
  // IoSkipCurrentIrpStackLocation raises both.
  CCHAR StackCount;
  CCHAR CurrentLocation;
  // Describes the caller's buffer for direct I/O.
  MDL* MdlAddress;
  struct {
    // Buffered I/O uses one system buffer for input and output; the output part is copied back at
    // completion for requests built by IoBuildDeviceIoControlRequest.
    PVOID SystemBuffer;
  } AssociatedIrp;
  IO_STATUS_BLOCK IoStatus;
  KPROCESSOR_MODE RequestorMode;
  // Set when a lower driver marked its location pending; a completion routine passes it upward
  // with IoMarkIrpPending.
  BOOLEAN PendingReturned;
  BOOLEAN Cancel;
  KIRQL CancelIrql;
  // IoSetCancelRoutine swaps it and returns the old value, so a null return means cancellation
  // already took the routine.
  DRIVER_CANCEL* volatile CancelRoutine;
  PVOID UserBuffer;
  // Where the I/O manager writes the final status of a request it built, and the event it then
  // signals.
  IO_STATUS_BLOCK* UserIosb;
  KEVENT* UserEvent;
  struct {
    struct {
      IO_STACK_LOCATION* CurrentStackLocation;
    } Overlay;
  } Tail;
  // Model bookkeeping: requests built by the I/O manager are finished and freed by it.
  BOOLEAN Threaded;
  // Caller's output length and buffer method, kept for the copy-back at completion.
  ULONG UserOutputLength;
  ULONG Method;
};

USHORT IoSizeOfIrp(CCHAR stack_size);
IRP* IoAllocateIrp(CCHAR stack_size, BOOLEAN charge_quota);
void IoInitializeIrp(IRP* irp, USHORT packet_size, CCHAR stack_size);
void IoFreeIrp(IRP* irp);
// Returns whether a cancel routine was called.
BOOLEAN IoCancelIrp(IRP* irp);
DRIVER_CANCEL* IoSetCancelRoutine(IRP* irp, DRIVER_CANCEL* routine);
// A cancel routine is entered holding the cancel spin lock and must release it with the IRP's
// CancelIrql.
void IoAcquireCancelSpinLock(KIRQL* irql);
void IoReleaseCancelSpinLock(KIRQL irql);

// Location of the driver handling the request now.
inline IO_STACK_LOCATION* IoGetCurrentIrpStackLocation(IRP* irp) {
  return irp->Tail.Overlay.CurrentStackLocation;
}
// One below the current location; the driver fills it before IoCallDriver.
inline IO_STACK_LOCATION* IoGetNextIrpStackLocation(IRP* irp) {
  return irp->Tail.Overlay.CurrentStackLocation - 1;
}
// Moves up one location so that, once IoCallDriver steps down again, the lower driver sees the
// caller's own location unchanged; no completion routine can be set after a skip.
inline void IoSkipCurrentIrpStackLocation(IRP* irp) {
  irp->CurrentLocation++;
  irp->Tail.Overlay.CurrentStackLocation++;
}
// Use instead of skipping when a completion routine is to be set on the next location.
void IoCopyCurrentIrpStackLocationToNext(IRP* irp);
void IoSetCompletionRoutine(IRP* irp, IO_COMPLETION_ROUTINE* routine, PVOID context,
                            BOOLEAN on_success, BOOLEAN on_error, BOOLEAN on_cancel);
// Needed before a dispatch routine returns STATUS_PENDING.
inline void IoMarkIrpPending(IRP* irp) {
  IoGetCurrentIrpStackLocation(irp)->Control |= SL_PENDING_RETURNED;
}

// Steps to the next location and calls the dispatch routine of the target's driver for its major
// function.
NTSTATUS IofCallDriver(DEVICE_OBJECT* device, IRP* irp);
inline NTSTATUS IoCallDriver(DEVICE_OBJECT* device, IRP* irp) { return IofCallDriver(device, irp); }
// Runs completion routines from the lowest location upward.
void IofCompleteRequest(IRP* irp, CCHAR boost);
inline void IoCompleteRequest(IRP* irp, CCHAR boost) { IofCompleteRequest(irp, boost); }

// Builds a request the I/O manager owns: on completion it copies buffered output back, fills
// *iosb, signals event and frees the request. METHOD_NEITHER passes the buffers as given.
IRP* IoBuildDeviceIoControlRequest(ULONG code, DEVICE_OBJECT* device, PVOID input,
                                   ULONG input_length, PVOID output, ULONG output_length,
                                   BOOLEAN internal, KEVENT* event, IO_STATUS_BLOCK* iosb);

// DeviceExtension gets extension_size bytes for the driver's own use.
NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, ULONG extension_size, UNICODE_STRING* name,
                        ULONG device_type, ULONG characteristics, BOOLEAN exclusive,
                        DEVICE_OBJECT** device);
void IoDeleteDevice(DEVICE_OBJECT* device);
// Attaches source to the top of target's stack and returns the device it landed on, which may sit
// above target.
DEVICE_OBJECT* IoAttachDeviceToDeviceStack(DEVICE_OBJECT* source, DEVICE_OBJECT* target);
void IoDetachDevice(DEVICE_OBJECT* target);
// Highest device of the stack containing device; UserHandle::OpenStack sends its requests there.
DEVICE_OBJECT* IoGetAttachedDevice(DEVICE_OBJECT* device);

// The new symbolic link comes back in symbolic_link and is released with RtlFreeUnicodeString.
NTSTATUS IoRegisterDeviceInterface(DEVICE_OBJECT* pdo, const GUID* interface_class,
                                   UNICODE_STRING* reference, UNICODE_STRING* symbolic_link);
// Once enabled, UserHandle::Open can find the stack by that link.
NTSTATUS IoSetDeviceInterfaceState(UNICODE_STRING* symbolic_link, BOOLEAN enable);

// Lets the next power request start; called for each power IRP.
void PoStartNextPowerIrp(IRP* irp);
// Sends power requests, taking IoCallDriver's place for them.
NTSTATUS PoCallDriver(DEVICE_OBJECT* device, IRP* irp);

}  // namespace wdm

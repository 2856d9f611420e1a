// Internal declarations of the vtusb function driver: the device extension, the ring
// buffers and the routines the dispatch code shares.
#pragma once

#include "usb.hpp"
#include "vtusb_ioctl.hpp"
#include "wdm.hpp"

namespace vtusb {

using namespace wdm;

constexpr ULONG kPoolTag = 0x206D6457;  // "Wdm " in memory order
extern const GUID kInterfaceClass;

// Fill is shared between the completion that writes and the request that reads; each
// pointer belongs to one side.
struct RING_BUFFER {
  UCHAR* WritePointer;
  UCHAR* ReadPointer;
  ULONG Capacity;
  ULONG Fill;
  KSPIN_LOCK Lock;
  UCHAR* Data;
};

RING_BUFFER* RingAllocate(ULONG capacity);
void RingFree(RING_BUFFER* ring);
ULONG RingSpace(RING_BUFFER* ring);
// Writes all n bytes or nothing; false when they do not fit.
bool RingWrite(RING_BUFFER* ring, const UCHAR* data, ULONG n);
// Takes min(n, fill) bytes; 0 when n exceeds the capacity or the ring is empty.
ULONG RingRead(RING_BUFFER* ring, UCHAR* out, ULONG n);

struct STREAM_CONTEXT;

struct DEVICE_EXTENSION {
  DEVICE_OBJECT* PhysicalDevice;
  DEVICE_OBJECT* LowerDevice;
  UNICODE_STRING InterfaceName;
  volatile BOOLEAN Started;
  volatile BOOLEAN Configured;
  USBD_CONFIGURATION_HANDLE ConfigHandle;
  USB_DEVICE_DESCRIPTOR* DeviceDescriptor;
  USBD_INTERFACE_INFORMATION* InterfaceInfo;
  LONG OpenCount;
  LONG LastUsbdStatus;
  LONG PendingIo;
  KEVENT RemoveEvent;
  volatile BOOLEAN Removing;
  volatile BOOLEAN StopStreaming;
  RING_BUFFER* DataRing[kMaxStreamPipes];
  RING_BUFFER* DescRing[kMaxStreamPipes];
  // Guards InterfaceInfo against replacement while a request reads a pipe entry.
  KSPIN_LOCK InterfaceLock;
  // Guards the ring pointers and Stream while a stream starts, ends or is looked up.
  KSPIN_LOCK StreamLock;
  STREAM_CONTEXT* Stream[kMaxStreamPipes];
};

inline DEVICE_EXTENSION* Extension(DEVICE_OBJECT* device) {
  return static_cast<DEVICE_EXTENSION*>(device->DeviceExtension);
}

// PendingIo: false (and nothing held) when the device is being removed.
bool AcquireIo(DEVICE_EXTENSION* ext);
void ReleaseIo(DEVICE_EXTENSION* ext);

NTSTATUS CompleteRequest(IRP* irp, NTSTATUS status, ULONG_PTR information);

// ---- URB submission ----
NTSTATUS CallUsbd(DEVICE_EXTENSION* ext, URB* urb);
NTSTATUS CallUsbdWithTimeout(DEVICE_EXTENSION* ext, URB* urb, ULONG timeout_ms);
URB* AllocateUrb(ULONG size);
NTSTATUS GetDescriptor(DEVICE_EXTENSION* ext, UCHAR type, UCHAR index, USHORT language,
                       PVOID buffer, ULONG length, ULONG* transferred);
NTSTATUS PipeRequest(DEVICE_EXTENSION* ext, USHORT function, USBD_PIPE_HANDLE pipe);
NTSTATUS ResetPort(DEVICE_EXTENSION* ext);
// Copies pipe entry `index` of the stored interface; STATUS_UNSUCCESSFUL when unconfigured,
// STATUS_INVALID_PARAMETER when the index is out of range.
NTSTATUS GetPipe(DEVICE_EXTENSION* ext, ULONG index, USBD_PIPE_INFORMATION* pipe);
ULONG PipeCount(DEVICE_EXTENSION* ext);
void ReplaceInterfaceInfo(DEVICE_EXTENSION* ext, USBD_INTERFACE_INFORMATION* info);

// ---- start and configuration ----
NTSTATUS StartDevice(DEVICE_EXTENSION* ext);
NTSTATUS StopDevice(DEVICE_EXTENSION* ext);
NTSTATUS SelectInterface(DEVICE_EXTENSION* ext, UCHAR number, UCHAR alternate);
void AbortAllPipes(DEVICE_EXTENSION* ext);

// ---- isochronous URBs ----
// The largest packets-per-URB whose URB length still fits the 16-bit header field.
constexpr ULONG kMaxIsoPacketsPerUrb =
    (0xFFFF - sizeof(URB_ISOCH_TRANSFER)) / sizeof(USBD_ISO_PACKET_DESCRIPTOR) + 1;
// Lays out an isochronous URB over `packets` packets of packet_size bytes at buffer.
void BuildIsoUrb(URB* urb, ULONG packets, ULONG packet_size, USBD_PIPE_HANDLE pipe, ULONG flags,
                 UCHAR* buffer);
ULONG IsoFlags(const USBD_PIPE_INFORMATION& pipe);
// (Re)initialises a driver-owned request to carry urb to the lower device.
void PrepareUrbIrp(DEVICE_EXTENSION* ext, IRP* irp, URB* urb, IO_COMPLETION_ROUTINE* routine,
                   PVOID context);
CCHAR UrbIrpStackSize(DEVICE_EXTENSION* ext);

// ---- device-control handlers: each returns the status and sets *information ----
NTSTATUS PipeTransferRequest(DEVICE_EXTENSION* ext, IRP* irp, ULONG_PTR* information);
NTSTATUS ControlTransferRequest(DEVICE_EXTENSION* ext, IRP* irp, ULONG_PTR* information);
NTSTATUS VendorRequestRequest(DEVICE_EXTENSION* ext, IRP* irp, ULONG_PTR* information);
NTSTATUS IsoTransferRequest(DEVICE_EXTENSION* ext, IRP* irp, ULONG_PTR* information);
NTSTATUS StartStreamRequest(DEVICE_EXTENSION* ext, IRP* irp);
NTSTATUS StopStreamRequest(DEVICE_EXTENSION* ext);
NTSTATUS ReadStreamRequest(DEVICE_EXTENSION* ext, IRP* irp, ULONG_PTR* information);

// ---- dispatch routines ----
NTSTATUS DispatchCreate(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchClose(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchDeviceControl(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchPower(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchPnp(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS AddDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* pdo);
void DriverUnload(DRIVER_OBJECT* driver);
NTSTATUS DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registry_path);

}  // namespace vtusb

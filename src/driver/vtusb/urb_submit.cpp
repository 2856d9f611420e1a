/*
 * Submits URBs and port resets to the lower USB stack as internal device-control requests and
 * waits for them, optionally cancelling after a timeout; failing USBD statuses are kept in
 * LastUsbdStatus. The stored interface description is read and replaced only under InterfaceLock,
 * so GetPipe hands out copies and AbortAllPipes rechecks each index.
 */
#include <cstddef>
#include <cstring>

#include "vtusb_driver.hpp"

namespace vtusb {

namespace {

// States of one timed request, moved only by InterlockedExchange between the waiting thread and
// TimeoutCompletion.
enum : LONG { kPending = 0, kCancelling = 1, kCompleted = 2, kCancelled = 3 };

NTSTATUS TimeoutCompletion(DEVICE_OBJECT*, IRP*, PVOID context) {
  // Seeing kCancelling means the waiter may still be inside IoCancelIrp, so completion halts here
  // and the waiter resumes it.
  if (InterlockedExchange(static_cast<LONG*>(context), kCompleted) == kCancelling) {
    return STATUS_MORE_PROCESSING_REQUIRED;  // the canceller finishes the request
  }
  return STATUS_SUCCESS;
}

// A failed URB status is kept in LastUsbdStatus and turns a successful request status into
// STATUS_UNSUCCESSFUL; a failed request status is returned unchanged.
NTSTATUS Result(DEVICE_EXTENSION* ext, URB* urb, NTSTATUS status) {
  if (!USBD_SUCCESS(urb->UrbHeader.Status)) {
    InterlockedExchange(&ext->LastUsbdStatus, urb->UrbHeader.Status);
    if (NT_SUCCESS(status)) status = STATUS_UNSUCCESSFUL;
  }
  return status;
}

// The I/O manager sets event and iosb when the request completes, so both must outlive it; the URB
// travels in Argument1 of the lower stack location.
IRP* BuildUrbRequest(DEVICE_EXTENSION* ext, ULONG code, URB* urb, KEVENT* event,
                     IO_STATUS_BLOCK* iosb) {
  KeInitializeEvent(event, NotificationEvent, FALSE);
  IRP* irp = IoBuildDeviceIoControlRequest(code, ext->LowerDevice, nullptr, 0, nullptr, 0, TRUE,
                                           event, iosb);
  if (irp != nullptr) IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = urb;
  return irp;
}

}  // namespace

// Tagged nonpaged pool; null on failure, and callers free it with ExFreePool.
URB* AllocateUrb(ULONG size) {
  return static_cast<URB*>(ExAllocatePoolWithTag(NonPagedPool, size, kPoolTag));
}

NTSTATUS CallUsbd(DEVICE_EXTENSION* ext, URB* urb) {
  KEVENT event;
  IO_STATUS_BLOCK iosb{};
  IRP* irp = BuildUrbRequest(ext, IOCTL_INTERNAL_USB_SUBMIT_URB, urb, &event, &iosb);
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = IoCallDriver(ext->LowerDevice, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
  }
  return Result(ext, urb, iosb.Status);
}

NTSTATUS CallUsbdWithTimeout(DEVICE_EXTENSION* ext, URB* urb, ULONG timeout_ms) {
  KEVENT event;
  IO_STATUS_BLOCK iosb{};
  IRP* irp = BuildUrbRequest(ext, IOCTL_INTERNAL_USB_SUBMIT_URB, urb, &event, &iosb);
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  LONG state = kPending;
  IoSetCompletionRoutine(irp, TimeoutCompletion, &state, TRUE, TRUE, TRUE);
  NTSTATUS status = IoCallDriver(ext->LowerDevice, irp);
  bool cancelled = false;
  if (status == STATUS_PENDING) {
    // Negative means a relative wait in 100-nanosecond units: 250 ms gives -2,500,000.
    LARGE_INTEGER timeout{-static_cast<int64_t>(timeout_ms) * 10000};
    if (KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT) {
      if (InterlockedExchange(&state, kCancelling) == kPending) {
        cancelled = true;
        IoCancelIrp(irp);
        // kCompleted here means the completion ran during IoCancelIrp and halted the request, so
        // it is resumed; otherwise the completion later sees kCancelled and lets it finish.
        if (InterlockedExchange(&state, kCancelled) == kCompleted) {
          IoCompleteRequest(irp, IO_NO_INCREMENT);
        }
      }
      // Waits without limit so event, iosb and state stay on this stack until the request has
      // finished.
      KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
    }
  }
  // A transfer that finished before the cancel took hold keeps its data and its result.
  if (cancelled && !NT_SUCCESS(iosb.Status)) {
    if (!USBD_SUCCESS(urb->UrbHeader.Status)) {
      InterlockedExchange(&ext->LastUsbdStatus, urb->UrbHeader.Status);
    }
    // A cancelled request that failed reports STATUS_TIMEOUT rather than its own status.
    return STATUS_TIMEOUT;
  }
  return Result(ext, urb, iosb.Status);
}

NTSTATUS GetDescriptor(DEVICE_EXTENSION* ext, UCHAR type, UCHAR index, USHORT language,
                       PVOID buffer, ULONG length, ULONG* transferred) {
  *transferred = 0;
  URB* urb = AllocateUrb(sizeof(URB_CONTROL_DESCRIPTOR_REQUEST));
  if (urb == nullptr) return STATUS_NO_MEMORY;
  UsbBuildGetDescriptorRequest(urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), type, index, language,
                               buffer, nullptr, length);
  NTSTATUS status = CallUsbd(ext, urb);
  // Set only on success, from the length field as it stands after the call; on failure it stays 0.
  if (NT_SUCCESS(status)) *transferred = urb->UrbControlDescriptorRequest.TransferBufferLength;
  ExFreePool(urb);
  return status;
}

NTSTATUS PipeRequest(DEVICE_EXTENSION* ext, USHORT function, USBD_PIPE_HANDLE pipe) {
  URB* urb = AllocateUrb(sizeof(URB_PIPE_REQUEST));
  if (urb == nullptr) return STATUS_NO_MEMORY;
  USBD_VERSION_INFORMATION version{};
  USBD_GetUSBDIVersion(&version);
  // Older USBD stacks know the request without its trailing reserved word.
  ULONG length = version.USBDI_Version <= 0x100 ? offsetof(URB_PIPE_REQUEST, Reserved)
                                                : sizeof(URB_PIPE_REQUEST);
  urb->UrbHeader.Length = static_cast<USHORT>(length);
  urb->UrbHeader.Function = function;
  urb->UrbPipeRequest.PipeHandle = pipe;
  NTSTATUS status = CallUsbd(ext, urb);
  ExFreePool(urb);
  return status;
}

NTSTATUS ResetPort(DEVICE_EXTENSION* ext) {
  KEVENT event;
  IO_STATUS_BLOCK iosb{};
  IRP* irp = BuildUrbRequest(ext, IOCTL_INTERNAL_USB_RESET_PORT, nullptr, &event, &iosb);
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  if (IoCallDriver(ext->LowerDevice, irp) == STATUS_PENDING) {
    KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
  }
  return iosb.Status;
}

// Copies the entry under InterfaceLock, so ReplaceInterfaceInfo cannot free the array while it is
// read.
NTSTATUS GetPipe(DEVICE_EXTENSION* ext, ULONG index, USBD_PIPE_INFORMATION* pipe) {
  KIRQL irql = KfAcquireSpinLock(&ext->InterfaceLock);
  NTSTATUS status = STATUS_SUCCESS;
  if (!ReadBooleanAcquire(&ext->Configured) || ext->InterfaceInfo == nullptr) {
    status = STATUS_UNSUCCESSFUL;
  } else if (index >= ext->InterfaceInfo->NumberOfPipes) {
    status = STATUS_INVALID_PARAMETER;
  } else {
    *pipe = ext->InterfaceInfo->Pipes[index];
  }
  KfReleaseSpinLock(&ext->InterfaceLock, irql);
  return status;
}

ULONG PipeCount(DEVICE_EXTENSION* ext) {
  KIRQL irql = KfAcquireSpinLock(&ext->InterfaceLock);
  ULONG count = ext->InterfaceInfo != nullptr ? ext->InterfaceInfo->NumberOfPipes : 0;
  KfReleaseSpinLock(&ext->InterfaceLock, irql);
  return count;
}

void ReplaceInterfaceInfo(DEVICE_EXTENSION* ext, USBD_INTERFACE_INFORMATION* info) {
  KIRQL irql = KfAcquireSpinLock(&ext->InterfaceLock);
  USBD_INTERFACE_INFORMATION* old = ext->InterfaceInfo;
  ext->InterfaceInfo = info;
  KfReleaseSpinLock(&ext->InterfaceLock, irql);
  // Freed after the lock is released; GetPipe and PipeCount read the pointer only while holding
  // that lock.
  if (old != nullptr) ExFreePool(old);
}

void AbortAllPipes(DEVICE_EXTENSION* ext) {
  ULONG count = PipeCount(ext);
  for (ULONG i = 0; i < count; ++i) {
    USBD_PIPE_INFORMATION pipe;
    // GetPipe rechecks each index, so pipes dropped by a replacement after PipeCount are skipped,
    // as are null handles; abort results are ignored.
    if (NT_SUCCESS(GetPipe(ext, i, &pipe)) && pipe.PipeHandle != nullptr) {
      PipeRequest(ext, URB_FUNCTION_ABORT_PIPE, pipe.PipeHandle);
    }
  }
}

}  // namespace vtusb

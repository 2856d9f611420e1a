/*
 * Handles plug-and-play requests for the device. Start and stop are sent to the lower drivers
 * first, and this driver's StartDevice or StopDevice runs only if they succeed. Remove tears the
 * device down and passes the request on. Capabilities are marked surprise-removal-capable once the
 * lower drivers have filled them in, and every other minor code goes down unchanged. Each request
 * holds an I/O reference from AcquireIo for as long as it runs.
 */
#include "vtusb_driver.hpp"

namespace vtusb {

namespace {

NTSTATUS SignalCompletion(DEVICE_OBJECT*, IRP*, PVOID context) {
  // Returning STATUS_MORE_PROCESSING_REQUIRED stops completion here, so the IRP still belongs to
  // this driver and ForwardAndWait's caller can read its status and complete it later.
  KeSetEvent(static_cast<KEVENT*>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// Passes the request down and waits until the lower drivers are done with it.
NTSTATUS ForwardAndWait(DEVICE_EXTENSION* ext, IRP* irp) {
  // The event can live on the stack because this function does not return until the completion
  // routine has set it.
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, SignalCompletion, &done, TRUE, TRUE, TRUE);
  // When the call does not return pending, the completion routine has already run, so no wait is
  // needed and IoStatus is final.
  if (IoCallDriver(ext->LowerDevice, irp) == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  }
  return irp->IoStatus.Status;
}

NTSTATUS PassDown(DEVICE_EXTENSION* ext, IRP* irp) {
  // No completion routine is set, so the IRP belongs to the lower drivers from here on and must
  // not be touched again.
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(ext->LowerDevice, irp);
}

void FreeDeviceState(DEVICE_EXTENSION* ext) {
  // A null Buffer means no interface name is held; the interface is disabled before its name is
  // freed.
  if (ext->InterfaceName.Buffer != nullptr) {
    IoSetDeviceInterfaceState(&ext->InterfaceName, FALSE);
    RtlFreeUnicodeString(&ext->InterfaceName);
  }
  if (ext->DeviceDescriptor != nullptr) ExFreePool(ext->DeviceDescriptor);
  ext->DeviceDescriptor = nullptr;
  ReplaceInterfaceInfo(ext, nullptr);
}

NTSTATUS RemoveDevice(DEVICE_OBJECT* device, IRP* irp) {
  DEVICE_EXTENSION* ext = Extension(device);
  // Removing is set, with release ordering, before either reference is dropped.
  WriteBooleanRelease(&ext->Removing, TRUE);
  WriteBooleanRelease(&ext->Started, FALSE);
  WriteBooleanRelease(&ext->StopStreaming, TRUE);
  ReleaseIo(ext);  // this request
  ReleaseIo(ext);  // the reference held since the device was added
  // A request that got past the Removing check can still send a transfer after an abort;
  // abort again until every request and stream has drained.
  for (;;) {
    AbortAllPipes(ext);
    // A negative timeout is relative, in 100 ns units: -1000000 is a 100 ms pause between aborts.
    LARGE_INTEGER interval{-1000000};
    if (KeWaitForSingleObject(&ext->RemoveEvent, Executive, KernelMode, FALSE, &interval) ==
        STATUS_SUCCESS) {
      break;
    }
  }
  FreeDeviceState(ext);
  // The extension is part of the device object, so the lower device is read before IoDeleteDevice.
  DEVICE_OBJECT* lower = ext->LowerDevice;
  IoDetachDevice(lower);
  IoDeleteDevice(device);
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(lower, irp);
}

}  // namespace

NTSTATUS DispatchPnp(DEVICE_OBJECT* device, IRP* irp) {
  DEVICE_EXTENSION* ext = Extension(device);
  // Each exit must balance this AcquireIo: the other branches fall through to the ReleaseIo at the
  // end, and remove releases inside RemoveDevice.
  if (!AcquireIo(ext)) return CompleteRequest(irp, STATUS_DELETE_PENDING, 0);
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  NTSTATUS status;
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
      status = ForwardAndWait(ext, irp);
      if (NT_SUCCESS(status)) status = StartDevice(ext);
      CompleteRequest(irp, status, 0);
      break;
    case IRP_MN_REMOVE_DEVICE:
      return RemoveDevice(device, irp);
    case IRP_MN_STOP_DEVICE:
      status = ForwardAndWait(ext, irp);
      if (NT_SUCCESS(status)) status = StopDevice(ext);
      CompleteRequest(irp, status, 0);
      break;
    case IRP_MN_QUERY_CAPABILITIES: {
      DEVICE_CAPABILITIES* caps = stack->Parameters.DeviceCapabilities.Capabilities;
      // A missing buffer, or a structure older than version 1, goes down untouched.
      if (caps == nullptr || caps->Version < 1) {
        status = PassDown(ext, irp);
        break;
      }
      status = ForwardAndWait(ext, irp);
      if (NT_SUCCESS(status)) caps->SurpriseRemovalOK = 1;
      // Information is passed through as the lower drivers left it.
      CompleteRequest(irp, status, irp->IoStatus.Information);
      break;
    }
    default:
      status = PassDown(ext, irp);
      break;
  }
  ReleaseIo(ext);
  return status;
}

}  // namespace vtusb

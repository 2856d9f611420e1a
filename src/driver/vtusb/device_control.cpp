/*
 * Serves the driver's device-control requests. DispatchDeviceControl takes an I/O reference,
 * dispatches on the control code, completes the IRP and then drops the reference. Information is
 * reported only on success. Buffered requests share one system buffer for input and output, so
 * handlers copy their input out before writing results over it. Transfer and stream codes are
 * handed the whole IRP instead of the buffer view.
 */
#include <cstring>

#include "vtusb_driver.hpp"

namespace vtusb {

namespace {

struct Buffers {
  UCHAR* system;
  ULONG in;
  ULONG out;
};

// Collects the shared system buffer and both lengths from the current stack location.
Buffers BuffersOf(IRP* irp) {
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  return {static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer),
          stack->Parameters.DeviceIoControl.InputBufferLength,
          stack->Parameters.DeviceIoControl.OutputBufferLength};
}

// Writes through memcpy, so the buffer needs no particular alignment.
void Store32(UCHAR* at, ULONG value) { std::memcpy(at, &value, sizeof value); }

NTSTATUS GetInterfaceInfo(DEVICE_EXTENSION* ext, Buffers b, ULONG_PTR* information) {
  // The spin lock keeps the stored interface information from being replaced while it is copied.
  KIRQL irql = KfAcquireSpinLock(&ext->InterfaceLock);
  NTSTATUS status = STATUS_SUCCESS;
  const USBD_INTERFACE_INFORMATION* info =
      ReadBooleanAcquire(&ext->Configured) ? ext->InterfaceInfo : nullptr;
  // An unconfigured device, or one without stored information, succeeds with zero bytes.
  if (info != nullptr) {
    if (b.out < info->Length) {
      status = STATUS_BUFFER_TOO_SMALL;
    } else {
      std::memcpy(b.system, info, info->Length);
      *information = info->Length;
    }
  }
  KfReleaseSpinLock(&ext->InterfaceLock, irql);
  return status;
}

NTSTATUS GetDescriptorRequest(DEVICE_EXTENSION* ext, Buffers b, UCHAR type, ULONG limit,
                              ULONG_PTR* information) {
  if (b.out == 0) return STATUS_INVALID_PARAMETER;
  // The output size is capped by the descriptor limit. Example: a 4096-byte buffer asking for the
  // device descriptor reads only its 18 bytes.
  ULONG length = b.out < limit ? b.out : limit;
  ULONG got = 0;
  NTSTATUS status = GetDescriptor(ext, type, 0, 0, b.system, length, &got);
  if (NT_SUCCESS(status)) *information = got;
  return status;
}

NTSTATUS GetStringDescriptor(DEVICE_EXTENSION* ext, Buffers b, ULONG_PTR* information) {
  if (b.in < sizeof(StringRequest) || b.out == 0) return STATUS_INVALID_PARAMETER;
  StringRequest request;
  // The request is copied out before the descriptor overwrites the same buffer.
  std::memcpy(&request, b.system, sizeof request);
  ULONG length = b.out < 0xFFFF ? b.out : 0xFFFF;
  ULONG got = 0;
  NTSTATUS status = GetDescriptor(ext, USB_STRING_DESCRIPTOR_TYPE, request.index,
                                  request.language_id, b.system, length, &got);
  // An empty string descriptor counts as a failure.
  if (NT_SUCCESS(status) && got == 0) status = STATUS_UNSUCCESSFUL;
  if (NT_SUCCESS(status)) *information = got;
  return status;
}

NTSTATUS GetFrameNumber(DEVICE_EXTENSION* ext, Buffers b, ULONG_PTR* information) {
  if (b.out < sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  URB* urb = AllocateUrb(sizeof(URB_GET_CURRENT_FRAME_NUMBER));
  if (urb == nullptr) return STATUS_NO_MEMORY;
  urb->UrbHeader.Length = sizeof(URB_GET_CURRENT_FRAME_NUMBER);
  urb->UrbHeader.Function = URB_FUNCTION_GET_CURRENT_FRAME_NUMBER;
  NTSTATUS status = CallUsbd(ext, urb);
  // The frame number is read before the URB is freed. A frame of 0 is then reported as a failure.
  ULONG frame = urb->UrbGetCurrentFrameNumber.FrameNumber;
  ExFreePool(urb);
  if (NT_SUCCESS(status) && frame == 0) status = STATUS_UNSUCCESSFUL;
  if (NT_SUCCESS(status)) {
    Store32(b.system, frame);
    *information = sizeof(ULONG);
  }
  return status;
}

NTSTATUS PipeControl(DEVICE_EXTENSION* ext, Buffers b, USHORT function) {
  // The input is a single ULONG pipe index.
  if (b.in < sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  ULONG index;
  std::memcpy(&index, b.system, sizeof index);
  USBD_PIPE_INFORMATION pipe;
  NTSTATUS status = GetPipe(ext, index, &pipe);
  if (!NT_SUCCESS(status)) return status;
  // A pipe without a handle has not been opened by a selection.
  if (pipe.PipeHandle == nullptr) return STATUS_UNSUCCESSFUL;
  return PipeRequest(ext, function, pipe.PipeHandle);
}

NTSTATUS SelectInterfaceRequestOf(DEVICE_EXTENSION* ext, Buffers b) {
  if (b.in < sizeof(SelectInterfaceRequest)) return STATUS_INVALID_PARAMETER;
  SelectInterfaceRequest request;
  std::memcpy(&request, b.system, sizeof request);
  return SelectInterface(ext, request.interface_number, request.alternate_setting);
}

NTSTATUS SetFeature(DEVICE_EXTENSION* ext, Buffers b) {
  // The input must be exactly one FeatureRequest; both shorter and longer input are refused.
  if (b.in != sizeof(FeatureRequest)) return STATUS_INVALID_PARAMETER;
  FeatureRequest request;
  std::memcpy(&request, b.system, sizeof request);
  URB* urb = AllocateUrb(sizeof(URB_CONTROL_FEATURE_REQUEST));
  if (urb == nullptr) return STATUS_NO_MEMORY;
  UsbBuildFeatureRequest(urb, URB_FUNCTION_SET_FEATURE_TO_DEVICE, request.selector, request.index);
  NTSTATUS status = CallUsbd(ext, urb);
  ExFreePool(urb);
  return status;
}

NTSTATUS GetVersion(Buffers b, ULONG_PTR* information) {
  // A buffer that is too small gives STATUS_UNSUCCESSFUL, not STATUS_BUFFER_TOO_SMALL.
  if (b.out < sizeof(DriverVersion)) return STATUS_UNSUCCESSFUL;
  const DriverVersion version{1, 1, 0};
  std::memcpy(b.system, &version, sizeof version);
  *information = sizeof version;
  return STATUS_SUCCESS;
}

NTSTATUS GetLastStatus(DEVICE_EXTENSION* ext, Buffers b, ULONG_PTR* information) {
  if (b.out < sizeof(LONG)) return STATUS_UNSUCCESSFUL;
  // Returns the status stored in LastUsbdStatus, read without a lock.
  LONG last = ext->LastUsbdStatus;
  std::memcpy(b.system, &last, sizeof last);
  *information = sizeof last;
  return STATUS_SUCCESS;
}

NTSTATUS Dispatch(DEVICE_EXTENSION* ext, IRP* irp, ULONG code, ULONG_PTR* information) {
  Buffers b = BuffersOf(irp);
  switch (code) {
    case IOCTL_VTUSB_GET_INTERFACE_INFO:
      return GetInterfaceInfo(ext, b, information);
    case IOCTL_VTUSB_GET_DEVICE_DESCRIPTOR:
      return GetDescriptorRequest(ext, b, USB_DEVICE_DESCRIPTOR_TYPE, sizeof(USB_DEVICE_DESCRIPTOR),
                                  information);
    case IOCTL_VTUSB_GET_CONFIG_DESCRIPTOR:
      // The limit 0xFFFF is the largest value the 16-bit total length can hold.
      return GetDescriptorRequest(ext, b, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0xFFFF, information);
    case IOCTL_VTUSB_VENDOR_REQUEST:
      return VendorRequestRequest(ext, irp, information);
    case IOCTL_VTUSB_NOP:
      return STATUS_SUCCESS;
    case IOCTL_VTUSB_RESET_PORT:
      return ResetPort(ext);
    case IOCTL_VTUSB_RESET_PIPE:
      return PipeControl(ext, b, URB_FUNCTION_RESET_PIPE);
    case IOCTL_VTUSB_ABORT_PIPE:
      return PipeControl(ext, b, URB_FUNCTION_ABORT_PIPE);
    case IOCTL_VTUSB_SELECT_INTERFACE:
      return SelectInterfaceRequestOf(ext, b);
    case IOCTL_VTUSB_GET_STRING_DESCRIPTOR:
      return GetStringDescriptor(ext, b, information);
    case IOCTL_VTUSB_PIPE_READ:
    case IOCTL_VTUSB_PIPE_WRITE:
      return PipeTransferRequest(ext, irp, information);
    case IOCTL_VTUSB_GET_FRAME_NUMBER:
      return GetFrameNumber(ext, b, information);
    case IOCTL_VTUSB_CONTROL_TRANSFER:
      return ControlTransferRequest(ext, irp, information);
    case IOCTL_VTUSB_GET_LAST_STATUS:
      return GetLastStatus(ext, b, information);
    case IOCTL_VTUSB_ISO_READ:
    case IOCTL_VTUSB_ISO_WRITE:
      return IsoTransferRequest(ext, irp, information);
    case IOCTL_VTUSB_GET_VERSION:
      return GetVersion(b, information);
    case IOCTL_VTUSB_START_STREAM:
      return StartStreamRequest(ext, irp);
    case IOCTL_VTUSB_STOP_STREAM:
      return StopStreamRequest(ext);
    case IOCTL_VTUSB_READ_STREAM:
      return ReadStreamRequest(ext, irp, information);
    case IOCTL_VTUSB_SET_FEATURE:
      return SetFeature(ext, b);
    // Unknown codes fail with STATUS_INVALID_PARAMETER, and their IRPs are completed with no data.
    default:
      return STATUS_INVALID_PARAMETER;
  }
}

}  // namespace

NTSTATUS DispatchDeviceControl(DEVICE_OBJECT* device, IRP* irp) {
  DEVICE_EXTENSION* ext = Extension(device);
  // While the device is being removed, requests complete at once with STATUS_DELETE_PENDING.
  if (!AcquireIo(ext)) return CompleteRequest(irp, STATUS_DELETE_PENDING, 0);
  ULONG code = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode;
  ULONG_PTR information = 0;
  NTSTATUS status = Dispatch(ext, irp, code, &information);
  CompleteRequest(irp, status, NT_SUCCESS(status) ? information : 0);
  // The reference is dropped only after completion, so removal waits for the request to finish.
  ReleaseIo(ext);
  return status;
}

}  // namespace vtusb

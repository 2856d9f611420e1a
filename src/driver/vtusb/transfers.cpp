/*
 * These handlers serve three device-control requests: a bulk or interrupt pipe transfer, a class
 * or vendor control transfer using the caller's MDL, and a vendor device request whose data comes
 * from the system buffer or a generated pattern. Each one copies a fixed record out of the system
 * buffer, checks it against the buffer lengths, builds a URB from AllocateUrb and sends it down
 * with CallUsbd or CallUsbdWithTimeout. Each frees its URB before returning. A byte count is
 * written to information only when the call succeeds, and only a failed pipe transfer triggers
 * pipe recovery.
 */
#include <cstring>

#include "vtusb_driver.hpp"

namespace vtusb {

namespace {

// These fields hold the buffered system buffer, the input and output lengths from the stack
// location, and the MDL describing the caller's output buffer.
struct Request {
  UCHAR* system;
  ULONG in;
  ULONG out;
  MDL* mdl;
};

Request RequestOf(IRP* irp) {
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  return {static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer),
          stack->Parameters.DeviceIoControl.InputBufferLength,
          stack->Parameters.DeviceIoControl.OutputBufferLength, irp->MdlAddress};
}

// Pipe recovery after a failed bulk or interrupt transfer.
void RecoverPipe(DEVICE_EXTENSION* ext, USBD_PIPE_HANDLE pipe) {
  // Pending transfers are aborted first, then the port is reset, then the pipe is reset. The
  // transfer tests count one of each.
  PipeRequest(ext, URB_FUNCTION_ABORT_PIPE, pipe);
  ResetPort(ext);
  PipeRequest(ext, URB_FUNCTION_RESET_PIPE, pipe);
}

USHORT ControlFunction(UCHAR type, UCHAR recipient) {
  static const USHORT kClass[4] = {URB_FUNCTION_CLASS_DEVICE, URB_FUNCTION_CLASS_INTERFACE,
                                   URB_FUNCTION_CLASS_ENDPOINT, URB_FUNCTION_CLASS_OTHER};
  static const USHORT kVendor[4] = {URB_FUNCTION_VENDOR_DEVICE, URB_FUNCTION_VENDOR_INTERFACE,
                                    URB_FUNCTION_VENDOR_ENDPOINT, URB_FUNCTION_VENDOR_OTHER};
  // Type 1 selects the class table and type 2 the vendor table, indexed by recipient 0 to 3. For
  // example, type 2 with recipient 1 gives URB_FUNCTION_VENDOR_INTERFACE. Any other combination
  // returns 0, which the caller rejects.
  if (recipient > 3) return 0;
  if (type == 1) return kClass[recipient];
  if (type == 2) return kVendor[recipient];
  return 0;
}

}  // namespace

NTSTATUS PipeTransferRequest(DEVICE_EXTENSION* ext, IRP* irp, ULONG_PTR* information) {
  Request r = RequestOf(irp);
  // The input must be at least the size of PipeTransfer, and any extra bytes are ignored. memcpy
  // takes the record without relying on the buffer's alignment.
  if (r.in < sizeof(PipeTransfer)) return STATUS_INVALID_PARAMETER;
  PipeTransfer transfer;
  std::memcpy(&transfer, r.system, sizeof transfer);
  USBD_PIPE_INFORMATION pipe;
  NTSTATUS status = GetPipe(ext, transfer.pipe_index, &pipe);
  if (!NT_SUCCESS(status)) return status;
  if (pipe.PipeType != UsbdPipeTypeBulk && pipe.PipeType != UsbdPipeTypeInterrupt) {
    return STATUS_INVALID_PARAMETER;
  }
  // A request whose output length exceeds the pipe's maximum transfer size is rejected before any
  // URB is built.
  if (r.out > pipe.MaximumTransferSize) return STATUS_INVALID_PARAMETER;
  if (pipe.PipeHandle == nullptr) return STATUS_UNSUCCESSFUL;

  URB* urb = AllocateUrb(sizeof(URB_BULK_OR_INTERRUPT_TRANSFER));
  if (urb == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  ULONG flags = USBD_SHORT_TRANSFER_OK;
  // Bit 7 of the endpoint address gives the direction. For example, 0x81 reads and 0x02 writes, in
  // both cases through the caller's MDL with length r.out.
  if (pipe.EndpointAddress & 0x80) flags |= USBD_TRANSFER_DIRECTION_IN;
  UsbBuildInterruptOrBulkTransferRequest(urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER),
                                         pipe.PipeHandle, nullptr, r.mdl, r.out, flags);
  status = CallUsbdWithTimeout(ext, urb, transfer.timeout_ms);
  // STATUS_TIMEOUT counts as success under NT_SUCCESS, so a time-out skips recovery. The test
  // expects no port reset in that case. The time-out branch also leaves information at zero.
  if (!NT_SUCCESS(status)) {
    RecoverPipe(ext, pipe.PipeHandle);
  } else if (status != STATUS_TIMEOUT) {
    *information = urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
  }
  ExFreePool(urb);
  return status;
}

NTSTATUS ControlTransferRequest(DEVICE_EXTENSION* ext, IRP* irp, ULONG_PTR* information) {
  Request r = RequestOf(irp);
  // The input must be exactly the size of ControlRequest, which the layout check fixes at 10
  // bytes.
  if (r.in != sizeof(ControlRequest)) return STATUS_INVALID_PARAMETER;
  ControlRequest request;
  std::memcpy(&request, r.system, sizeof request);
  USHORT function = ControlFunction(request.type, request.recipient);
  if (function == 0) return STATUS_INVALID_PARAMETER;
  URB* urb = AllocateUrb(sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST));
  if (urb == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Short transfers are always accepted. The IN flag is added only when direction is nonzero.
  ULONG flags = request.direction != 0 ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK
                                       : USBD_SHORT_TRANSFER_OK;
  UsbBuildVendorRequest(urb, function, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST), flags, 0,
                        request.request, request.value, request.index, nullptr, r.mdl, r.out);
  NTSTATUS status = CallUsbd(ext, urb);
  // On success, the byte count the bus reports is returned to the caller.
  if (NT_SUCCESS(status)) *information = urb->UrbControlVendorClassRequest.TransferBufferLength;
  ExFreePool(urb);
  return status;
}

NTSTATUS VendorRequestRequest(DEVICE_EXTENSION* ext, IRP* irp, ULONG_PTR* information) {
  Request r = RequestOf(irp);
  if (r.in < sizeof(VendorRequest)) return STATUS_INVALID_PARAMETER;
  VendorRequest request;
  std::memcpy(&request, r.system, sizeof request);
  const bool in = request.direction != 0;
  // An IN answer lands in the system buffer, which goes back to the caller's output buffer.
  if (in && request.length > r.out) return STATUS_INVALID_PARAMETER;

  UCHAR* data = nullptr;
  UCHAR* pattern = nullptr;
  if (in) {
    // An IN request with zero length passes no buffer at all.
    data = request.length > 0 ? r.system : nullptr;
  } else if (request.length == 1) {
    // A one-byte OUT request sends the data byte from the local copy of the request.
    data = &request.data;
  } else if (request.length > 1) {
    // Longer OUT requests send generated bytes 0, 1, 2 and so on, wrapping after 255. For example,
    // a length of 4 sends 00 01 02 03.
    pattern = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, request.length, kPoolTag));
    if (pattern == nullptr) return STATUS_NO_MEMORY;
    for (ULONG i = 0; i < request.length; ++i) pattern[i] = static_cast<UCHAR>(i);
    data = pattern;
  }
  URB* urb = AllocateUrb(sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST));
  if (urb == nullptr) {
    if (pattern != nullptr) ExFreePool(pattern);
    return STATUS_NO_MEMORY;
  }
  // OUT requests carry no transfer flags.
  ULONG flags = in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0;
  // Unlike the control transfer, this request passes a plain buffer pointer and no MDL.
  UsbBuildVendorRequest(urb, URB_FUNCTION_VENDOR_DEVICE,
                        sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST), flags, 0, request.request,
                        request.value, request.index, data, nullptr, request.length);
  NTSTATUS status = CallUsbd(ext, urb);
  // Only IN requests report a byte count back to the caller.
  if (NT_SUCCESS(status) && in) {
    *information = urb->UrbControlVendorClassRequest.TransferBufferLength;
  }
  ExFreePool(urb);
  // The pattern is freed only after the URB has completed, because the bus reads from it during
  // the call.
  if (pattern != nullptr) ExFreePool(pattern);
  return status;
}

}  // namespace vtusb

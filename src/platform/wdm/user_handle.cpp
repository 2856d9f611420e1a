/*
 * Drives a device stack the way a user-mode client does: each request is built as an
 * I/O-manager-owned IRP, sent to the top of the stack and waited on through a notification event.
 * A handle holds a reference on the top device from OpenStack until its destruction. The close
 * request goes out at most once, from Close or else from the destructor, and never after a failed
 * create.
 */
#include "user_handle.hpp"

#include "kernel_model.hpp"

namespace wdm {

namespace {
// The return of IoCallDriver is ignored: whether the request finished inline or pended, the I/O
// manager signals done at completion and has filled iosb by then.
NTSTATUS Wait(IRP* irp, DEVICE_OBJECT* device, KEVENT* done, IO_STATUS_BLOCK* iosb) {
  IoCallDriver(device, irp);
  KeWaitForSingleObject(done, Executive, UserMode, FALSE, nullptr);
  return iosb->Status;
}
}  // namespace

NTSTATUS UserHandle::Open(const std::string& symbolic_link, std::unique_ptr<UserHandle>* handle) {
  DEVICE_OBJECT* pdo = model::OpenInterface(symbolic_link);
  if (pdo == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  return OpenStack(pdo, handle);
}

NTSTATUS UserHandle::OpenStack(DEVICE_OBJECT* pdo, std::unique_ptr<UserHandle>* handle) {
  // The handle targets the highest device attached above the PDO, so the top driver sees create
  // first.
  DEVICE_OBJECT* top = IoGetAttachedDevice(pdo);
  // Taken before create so device deletion waits for this handle; the destructor drops it even
  // when create failed.
  model::ReferenceDevice(top);
  std::unique_ptr<UserHandle> h(new UserHandle(top));
  NTSTATUS status = h->Send(IRP_MJ_CREATE);
  if (!NT_SUCCESS(status)) {
    // A failed create leaves nothing to close, so the destructor only releases the reference.
    h->open_ = false;
    return status;
  }
  *handle = std::move(h);
  return status;
}

UserHandle::~UserHandle() {
  if (open_) Close();
  model::DereferenceDevice(device_);
}

NTSTATUS UserHandle::Close() {
  if (!open_) return STATUS_SUCCESS;
  // Cleared before sending so a failing close is not sent again by the destructor.
  open_ = false;
  return Send(IRP_MJ_CLOSE);
}

NTSTATUS UserHandle::Send(UCHAR major) {
  KEVENT done;
  IO_STATUS_BLOCK iosb{};
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  // Code 0 and no buffers: for create and close only the major function set on the next location
  // matters.
  IRP* irp = IoBuildDeviceIoControlRequest(0, device_, nullptr, 0, nullptr, 0, FALSE, &done, &iosb);
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  IoGetNextIrpStackLocation(irp)->MajorFunction = major;
  return Wait(irp, device_, &done, &iosb);
}

NTSTATUS UserHandle::DeviceIoControl(ULONG code, const void* input, ULONG input_length,
                                     void* output, ULONG output_length, ULONG* returned) {
  if (returned != nullptr) *returned = 0;
  KEVENT done;
  IO_STATUS_BLOCK iosb{};
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IRP* irp = IoBuildDeviceIoControlRequest(code, device_, const_cast<void*>(input), input_length,
                                           output, output_length, FALSE, &done, &iosb);
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Only device I/O control requests are marked as coming from user mode.
  irp->RequestorMode = UserMode;
  NTSTATUS status = Wait(irp, device_, &done, &iosb);
  // Information holds the length the driver reported; buffered output has already been copied back
  // when done is signaled.
  if (returned != nullptr) *returned = static_cast<ULONG>(iosb.Information);
  return status;
}

}  // namespace wdm

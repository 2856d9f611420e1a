/*
 * Registers the driver's dispatch routines and creates one function device object per physical
 * device. The device object is attached to the stack and registered under the driver's interface
 * class. AcquireIo and ReleaseIo count I/O in flight and signal RemoveEvent when the count reaches
 * zero. Create and close keep an open count, and power requests are passed down unchanged.
 */
#include "vtusb_driver.hpp"

namespace vtusb {

// Copies the fields of kVtusbInterfaceGuid one by one into the kernel GUID layout.
const GUID kInterfaceClass = {
    kVtusbInterfaceGuid.data1,
    kVtusbInterfaceGuid.data2,
    kVtusbInterfaceGuid.data3,
    {kVtusbInterfaceGuid.data4[0], kVtusbInterfaceGuid.data4[1], kVtusbInterfaceGuid.data4[2],
     kVtusbInterfaceGuid.data4[3], kVtusbInterfaceGuid.data4[4], kVtusbInterfaceGuid.data4[5],
     kVtusbInterfaceGuid.data4[6], kVtusbInterfaceGuid.data4[7]}};

NTSTATUS DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  KEVENT settle;
  KeInitializeEvent(&settle, NotificationEvent, FALSE);
  // The time is in 100-nanosecond units, and a negative value means relative, so -5000000 is half
  // a second. The event is never signalled, so the wait is a plain timed pause before setup.
  LARGE_INTEGER half_second{-5000000};
  KeWaitForSingleObject(&settle, Executive, KernelMode, FALSE, &half_second);

  driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
  driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
  driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  driver->DriverUnload = DriverUnload;
  driver->DriverExtension->AddDevice = AddDevice;
  return STATUS_SUCCESS;
}

void DriverUnload(DRIVER_OBJECT*) {}

NTSTATUS AddDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* pdo) {
  DEVICE_OBJECT* fdo = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(DEVICE_EXTENSION), nullptr, FILE_DEVICE_UNKNOWN,
                                   0, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  DEVICE_EXTENSION* ext = Extension(fdo);
  *ext = DEVICE_EXTENSION{};
  ext->PhysicalDevice = pdo;
  // The count starts at 1, so RemoveEvent can only be set after this base reference is dropped as
  // well.
  ext->PendingIo = 1;
  KeInitializeEvent(&ext->RemoveEvent, NotificationEvent, FALSE);
  KeInitializeSpinLock(&ext->InterfaceLock);
  KeInitializeSpinLock(&ext->StreamLock);
  // A null lower device means the attach failed; the new device object is deleted.
  ext->LowerDevice = IoAttachDeviceToDeviceStack(fdo, pdo);
  if (ext->LowerDevice == nullptr) {
    IoDeleteDevice(fdo);
    return STATUS_NO_SUCH_DEVICE;
  }
  status = IoRegisterDeviceInterface(pdo, &kInterfaceClass, nullptr, &ext->InterfaceName);
  if (!NT_SUCCESS(status)) {
    IoDetachDevice(ext->LowerDevice);
    IoDeleteDevice(fdo);
    return status;
  }
  fdo->Flags |= DO_DIRECT_IO | DO_POWER_PAGABLE;
  // Initialization is marked complete last, after all setup has succeeded.
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

bool AcquireIo(DEVICE_EXTENSION* ext) {
  // The counter is raised before Removing is checked, so a remover that sets Removing and then
  // waits cannot miss this request.
  InterlockedIncrement(&ext->PendingIo);
  if (ReadBooleanAcquire(&ext->Removing)) {
    ReleaseIo(ext);
    return false;
  }
  return true;
}

void ReleaseIo(DEVICE_EXTENSION* ext) {
  // The last reference to go sets RemoveEvent.
  if (InterlockedDecrement(&ext->PendingIo) == 0) {
    KeSetEvent(&ext->RemoveEvent, IO_NO_INCREMENT, FALSE);
  }
}

NTSTATUS CompleteRequest(IRP* irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS DispatchCreate(DEVICE_OBJECT* device, IRP* irp) {
  DEVICE_EXTENSION* ext = Extension(device);
  if (ReadBooleanAcquire(&ext->Removing)) return CompleteRequest(irp, STATUS_DELETE_PENDING, 0);
  // Opens are refused until StartDevice has set Started.
  if (!ReadBooleanAcquire(&ext->Started)) return CompleteRequest(irp, STATUS_UNSUCCESSFUL, 0);
  InterlockedIncrement(&ext->OpenCount);
  return CompleteRequest(irp, STATUS_SUCCESS, 0);
}

NTSTATUS DispatchClose(DEVICE_OBJECT* device, IRP* irp) {
  InterlockedDecrement(&Extension(device)->OpenCount);
  return CompleteRequest(irp, STATUS_SUCCESS, 0);
}

NTSTATUS DispatchPower(DEVICE_OBJECT* device, IRP* irp) {
  // No completion routine: the I/O manager carries a pending return up the stack itself,
  // so the request is not touched again once it has gone down.
  PoStartNextPowerIrp(irp);
  IoCopyCurrentIrpStackLocationToNext(irp);
  return PoCallDriver(Extension(device)->LowerDevice, irp);
}

}  // namespace vtusb

/*
 * Simulates a USB bus driver. UsbBus loads its own driver object, creates one PDO per plugged
 * SimulatedModule, and answers internal IOCTLs by decoding URBs. Configuration, interface, pipe,
 * descriptor and control URBs complete synchronously inside SubmitUrb. Bulk, interrupt and
 * isochronous transfers go onto pending_ and are completed later by the Worker thread once Ready
 * says the module can move data. lock_ guards pdos_, pending_, each PDO's pipe and alternate maps,
 * and the counters. Whichever path clears a non-null cancel routine with IoSetCancelRoutine owns
 * the completion of that queued IRP.
 */
#include "usb_bus.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kernel_model.hpp"

namespace wdm {

// pipe_handles is the only record of valid pipe handles: Endpoint looks handles up here,
// FillInterface replaces an interface's entries, and Deconfigure clears the whole map along with
// alternate.
struct UsbBus::Pdo {
  DEVICE_OBJECT* device = nullptr;
  SimulatedModule* module = nullptr;
  bool configured = false;
  USBD_CONFIGURATION_HANDLE config_handle = nullptr;
  std::map<UCHAR, UCHAR> alternate;                                  // interface -> setting
  std::map<USBD_PIPE_HANDLE, std::pair<UCHAR, UCHAR>> pipe_handles;  // -> interface, endpoint
};

namespace {

// Plug stores this in each device extension. pdo is the owning Pdo, kept as void* and cast back by
// the dispatch routines.
struct PdoExtension {
  UsbBus* bus;
  void* pdo;
};

UsbBus* BusOf(DEVICE_OBJECT* device) {
  return static_cast<PdoExtension*>(device->DeviceExtension)->bus;
}

URB* UrbOf(IRP* irp) {
  return static_cast<URB*>(IoGetCurrentIrpStackLocation(irp)->Parameters.Others.Argument1);
}

// Any non-negative USBD status maps to STATUS_SUCCESS. Failures not listed here, such as
// USBD_STATUS_STALL_PID, become STATUS_UNSUCCESSFUL.
NTSTATUS StatusFor(USBD_STATUS usbd) {
  if (USBD_SUCCESS(usbd)) return STATUS_SUCCESS;
  switch (usbd) {
    case USBD_STATUS_CANCELED:
      return STATUS_CANCELLED;
    case USBD_STATUS_DEVICE_GONE:
      return STATUS_DEVICE_NOT_CONNECTED;
    case USBD_STATUS_INVALID_PARAMETER:
    case USBD_STATUS_INVALID_PIPE_HANDLE:
    case USBD_STATUS_INVALID_URB_FUNCTION:
      return STATUS_INVALID_PARAMETER;
    default:
      return STATUS_UNSUCCESSFUL;
  }
}

// The data area of a transfer URB, or null with ok=false when it cannot hold the length.
uint8_t* TransferArea(URB_TRANSFER_COMMON& t, bool* ok) {
  *ok = true;
  // A zero length returns null with ok still true. Callers must therefore skip any copy when no
  // bytes are moved, as Descriptor does with its n > 0 check.
  if (t.TransferBufferLength == 0) return nullptr;
  if (t.TransferBufferMDL != nullptr) {
    if (t.TransferBufferLength > MmGetMdlByteCount(t.TransferBufferMDL)) {
      *ok = false;
      return nullptr;
    }
    return static_cast<uint8_t*>(MmMapLockedPages(t.TransferBufferMDL, KernelMode));
  }
  *ok = t.TransferBuffer != nullptr;
  // Without an MDL, a non-zero length is accepted only if TransferBuffer is non-null.
  return static_cast<uint8_t*>(t.TransferBuffer);
}

// Returning STATUS_MORE_PROCESSING_REQUIRED stops completion processing, so the sender still owns
// the IRP after the event fires and can read IoStatus and free it.
NTSTATUS SignalDone(DEVICE_OBJECT*, IRP*, PVOID context) {
  KeSetEvent(static_cast<KEVENT*>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

UsbBus::UsbBus() {
  // The lambda acts as the driver's entry routine. It routes internal control, PnP and power IRPs
  // to the handlers below and rejects create, close and device control through DispatchOther.
  NTSTATUS status = model::LoadDriver(
      [](DRIVER_OBJECT* driver, UNICODE_STRING*) {
        driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = DispatchInternal;
        driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
        driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
        driver->MajorFunction[IRP_MJ_CREATE] = DispatchOther;
        driver->MajorFunction[IRP_MJ_CLOSE] = DispatchOther;
        driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchOther;
        return STATUS_SUCCESS;
      },
      &driver_);
  (void)status;
  // The thread starts last, once driver_ is set, because Worker only ever waits on work_ and
  // touches pending_.
  worker_ = std::thread([this] { Worker(); });
}

// The order matters. The worker stops first so it cannot take a job during teardown; every pending
// IRP is then cancelled; and each listener is cleared before its device is deleted so module
// callbacks stop reaching work_.
UsbBus::~UsbBus() {
  {
    std::lock_guard g(lock_);
    stopping_ = true;
  }
  work_.notify_all();
  worker_.join();
  CancelWhere([](const Pending&) { return true; });
  for (auto& [device, pdo] : pdos_) {
    pdo->module->SetListener(nullptr);
    model::DropInterfaces(device);
    IoDeleteDevice(device);
  }
  pdos_.clear();
  model::UnloadDriver(driver_);
}

DEVICE_OBJECT* UsbBus::Plug(SimulatedModule& module) {
  DEVICE_OBJECT* device = nullptr;
  if (!NT_SUCCESS(IoCreateDevice(driver_, sizeof(PdoExtension), nullptr, FILE_DEVICE_UNKNOWN, 0,
                                 FALSE, &device))) {
    return nullptr;
  }
  auto pdo = std::make_unique<Pdo>();
  pdo->device = device;
  pdo->module = &module;
  *static_cast<PdoExtension*>(device->DeviceExtension) = {this, pdo.get()};
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  // The listener wakes Worker whenever the module signals, so Ready is checked again. It takes
  // lock_ before notifying so the wake cannot fall between the worker's predicate check and its
  // wait.
  module.SetListener([this] {
    std::lock_guard g(lock_);
    work_.notify_all();
  });
  std::lock_guard g(lock_);
  pdos_[device] = std::move(pdo);
  return device;
}

// pdos_.at throws for an unknown device. MarkUnplugged runs first so SubmitUrb, Ready and Carry
// already see the module as absent. The PDO itself is only deleted later, by IRP_MN_REMOVE_DEVICE.
void UsbBus::Unplug(DEVICE_OBJECT* pdo) {
  Pdo* state;
  {
    std::lock_guard g(lock_);
    state = pdos_.at(pdo).get();
  }
  state->module->MarkUnplugged();
  std::vector<IRP*> failed;
  {
    std::lock_guard g(lock_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      // An IRP whose cancel routine is already gone belongs to CancelTransfer or Worker, and that
      // path completes it.
      if (it->pdo == state && IoSetCancelRoutine(it->irp, nullptr) != nullptr) {
        failed.push_back(it->irp);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (IRP* irp : failed)
    Finish(irp, UrbOf(irp), USBD_STATUS_DEVICE_GONE, STATUS_DEVICE_NOT_CONNECTED);
}

NTSTATUS UsbBus::AddDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* pdo) {
  return driver->DriverExtension->AddDevice(driver, pdo);
}

// Status is preset to STATUS_NOT_SUPPORTED, so a minor code that no driver in the stack handles
// reports that. The call blocks until SignalDone fires, which lets the IRP and the event live on
// this stack frame.
NTSTATUS UsbBus::SendPnp(DEVICE_OBJECT* pdo, UCHAR minor, DEVICE_CAPABILITIES* capabilities) {
  DEVICE_OBJECT* top = IoGetAttachedDevice(pdo);
  IRP* irp = IoAllocateIrp(top->StackSize, FALSE);
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_PNP;
  next->MinorFunction = minor;
  next->Parameters.DeviceCapabilities.Capabilities = capabilities;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
  IoCallDriver(top, irp);
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  NTSTATUS status = irp->IoStatus.Status;
  IoFreeIrp(irp);
  return status;
}

// This mirrors SendPnp but goes through PoCallDriver and sets no parameters.
NTSTATUS UsbBus::SendPower(DEVICE_OBJECT* pdo, UCHAR minor) {
  DEVICE_OBJECT* top = IoGetAttachedDevice(pdo);
  IRP* irp = IoAllocateIrp(top->StackSize, FALSE);
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_POWER;
  next->MinorFunction = minor;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
  PoCallDriver(top, irp);
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  NTSTATUS status = irp->IoStatus.Status;
  IoFreeIrp(irp);
  return status;
}

int UsbBus::PowerRequests() const {
  std::lock_guard g(lock_);
  return power_requests_;
}

// The length is recorded before validation, so a rejected abort or reset URB still updates it.
USHORT UsbBus::LastPipeRequestLength() const {
  std::lock_guard g(lock_);
  return last_pipe_request_length_;
}

size_t UsbBus::PendingTransfers() const {
  std::lock_guard g(lock_);
  return pending_.size();
}

// The count covers every PDO and matches only on the endpoint address.
size_t UsbBus::PendingTransfers(UCHAR endpoint) const {
  std::lock_guard g(lock_);
  return static_cast<size_t>(
      std::count_if(pending_.begin(), pending_.end(),
                    [endpoint](const Pending& p) { return p.endpoint == endpoint; }));
}

bool UsbBus::Configured(DEVICE_OBJECT* pdo) const {
  std::lock_guard g(lock_);
  auto it = pdos_.find(pdo);
  return it != pdos_.end() && it->second->configured;
}

bool UsbBus::PdoExists(DEVICE_OBJECT* pdo) const {
  std::lock_guard g(lock_);
  return pdos_.count(pdo) != 0;
}

// ---- dispatch ----------------------------------------------------------------------------

NTSTATUS UsbBus::DispatchOther(DEVICE_OBJECT*, IRP* irp) {
  irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_INVALID_DEVICE_REQUEST;
}

// Every power IRP is counted and succeeds. PoStartNextPowerIrp runs before completion, as the
// power manager expects.
NTSTATUS UsbBus::DispatchPower(DEVICE_OBJECT* device, IRP* irp) {
  UsbBus* bus = BusOf(device);
  {
    std::lock_guard g(bus->lock_);
    bus->power_requests_++;
  }
  PoStartNextPowerIrp(irp);
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

NTSTATUS UsbBus::DispatchPnp(DEVICE_OBJECT* device, IRP* irp) {
  UsbBus* bus = BusOf(device);
  Pdo* pdo = static_cast<Pdo*>(static_cast<PdoExtension*>(device->DeviceExtension)->pdo);
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  // Minor codes not handled below keep the incoming status, for example the STATUS_NOT_SUPPORTED
  // that SendPnp presets.
  NTSTATUS status = irp->IoStatus.Status;
  bool delete_pdo = false;
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
      status = STATUS_SUCCESS;
      break;
    case IRP_MN_QUERY_CAPABILITIES:
      if (DEVICE_CAPABILITIES* caps = stack->Parameters.DeviceCapabilities.Capabilities) {
        caps->Removable = 1;
        caps->UniqueID = 1;
      }
      status = STATUS_SUCCESS;
      break;
    case IRP_MN_REMOVE_DEVICE:
      // Removal always cancels pending transfers and drops the configuration. The PDO is deleted
      // only when the module is no longer present, so a removal while the module is still present
      // keeps the PDO.
      bus->Deconfigure(*pdo);
      delete_pdo = !pdo->module->Present();
      status = STATUS_SUCCESS;
      break;
    default:
      break;
  }
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  // Deletion happens after completion. Erasing the map entry destroys the Pdo, so pdo must not be
  // used after that point.
  if (delete_pdo) {
    pdo->module->SetListener(nullptr);
    model::DropInterfaces(device);
    {
      std::lock_guard g(bus->lock_);
      bus->pdos_.erase(device);
    }
    IoDeleteDevice(device);
  }
  return status;
}

NTSTATUS UsbBus::DispatchInternal(DEVICE_OBJECT* device, IRP* irp) {
  UsbBus* bus = BusOf(device);
  Pdo* pdo = static_cast<Pdo*>(static_cast<PdoExtension*>(device->DeviceExtension)->pdo);
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case IOCTL_INTERNAL_USB_SUBMIT_URB:
      return bus->SubmitUrb(*pdo, irp, UrbOf(irp));
    case IOCTL_INTERNAL_USB_RESET_PORT: {
      // A port reset reaches the module only while it is present; otherwise it fails with
      // STATUS_DEVICE_NOT_CONNECTED.
      NTSTATUS status = STATUS_DEVICE_NOT_CONNECTED;
      if (pdo->module->Present()) {
        pdo->module->ResetPort();
        status = STATUS_SUCCESS;
      }
      irp->IoStatus.Status = status;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      return status;
    }
    default:
      irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

// Information is always 0. Any byte count is returned in the URB's TransferBufferLength instead.
NTSTATUS UsbBus::Finish(IRP* irp, URB* urb, USBD_STATUS usbd, NTSTATUS status) {
  urb->UrbHeader.Status = usbd;
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS UsbBus::SubmitUrb(Pdo& pdo, IRP* irp, URB* urb) {
  auto finish = [&](USBD_STATUS usbd) { return Finish(irp, urb, usbd, StatusFor(usbd)); };
  // A null URB is completed without touching the URB, because there is no header in which to write
  // a USBD status.
  if (urb == nullptr) {
    irp->IoStatus.Status = STATUS_INVALID_PARAMETER;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_INVALID_PARAMETER;
  }
  if (!pdo.module->Present()) return finish(USBD_STATUS_DEVICE_GONE);
  SimulatedModule& module = *pdo.module;
  switch (urb->UrbHeader.Function) {
    case URB_FUNCTION_SELECT_CONFIGURATION:
      return SelectConfiguration(pdo, irp, urb);
    case URB_FUNCTION_SELECT_INTERFACE:
      return SelectInterface(pdo, irp, urb);
    case URB_FUNCTION_ABORT_PIPE:
    case URB_FUNCTION_RESET_PIPE:
      return finish(PipeRequest(pdo, urb));
    case URB_FUNCTION_GET_CURRENT_FRAME_NUMBER:
      urb->UrbGetCurrentFrameNumber.FrameNumber = module.FrameNumber();
      return finish(USBD_STATUS_SUCCESS);
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
      return finish(Descriptor(module, urb));
    // The output count n from this control call is discarded.
    case URB_FUNCTION_SET_FEATURE_TO_DEVICE: {
      auto& r = urb->UrbControlFeatureRequest;
      ULONG n;
      return finish(module.Control(
          {URB_FUNCTION_SET_FEATURE_TO_DEVICE, false, 3, r.FeatureSelector, r.Index, {}}, nullptr,
          0, &n));
    }
    case URB_FUNCTION_VENDOR_DEVICE:
    case URB_FUNCTION_VENDOR_INTERFACE:
    case URB_FUNCTION_VENDOR_ENDPOINT:
    case URB_FUNCTION_VENDOR_OTHER:
    case URB_FUNCTION_CLASS_DEVICE:
    case URB_FUNCTION_CLASS_INTERFACE:
    case URB_FUNCTION_CLASS_ENDPOINT:
    case URB_FUNCTION_CLASS_OTHER:
      return finish(VendorOrClass(module, urb));
    case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER:
    // A transfer is checked before it is queued. The handle must resolve to an endpoint in the
    // current alternate setting, and the URB kind must match the pipe type. An isochronous URB
    // also needs at least one packet and a Length covering every packet descriptor; for 4 packets
    // that is GET_ISO_URB_SIZE(4).
    case URB_FUNCTION_ISOCH_TRANSFER: {
      const EndpointSpec* spec = nullptr;
      UCHAR endpoint = Endpoint(pdo, urb->UrbBulkOrInterruptTransfer.PipeHandle, &spec);
      if (endpoint == 0) return finish(USBD_STATUS_INVALID_PIPE_HANDLE);
      bool iso = urb->UrbHeader.Function == URB_FUNCTION_ISOCH_TRANSFER;
      if (iso != (spec->type == UsbdPipeTypeIsochronous)) {
        return finish(USBD_STATUS_INVALID_PARAMETER);
      }
      if (iso &&
          (urb->UrbIsochronousTransfer.NumberOfPackets == 0 ||
           urb->UrbHeader.Length < GET_ISO_URB_SIZE(urb->UrbIsochronousTransfer.NumberOfPackets))) {
        return finish(USBD_STATUS_INVALID_PARAMETER);
      }
      return Queue(pdo, irp, endpoint);
    }
    default:
      return finish(USBD_STATUS_INVALID_URB_FUNCTION);
  }
}

// A configuration descriptor is returned only for index 0, and every other type or index stalls.
// The copy is cut to the caller's buffer: asking for 9 bytes of a 32-byte descriptor copies 9 and
// sets TransferBufferLength to 9.
USBD_STATUS UsbBus::Descriptor(SimulatedModule& module, URB* urb) {
  auto& r = urb->UrbControlDescriptorRequest;
  bool ok;
  uint8_t* buffer = TransferArea(r, &ok);
  if (!ok) return USBD_STATUS_INVALID_PARAMETER;
  std::optional<std::vector<uint8_t>> d;
  if (r.DescriptorType == USB_DEVICE_DESCRIPTOR_TYPE) d = module.DeviceDescriptor();
  if (r.DescriptorType == USB_CONFIGURATION_DESCRIPTOR_TYPE && r.Index == 0) {
    d = module.ConfigurationDescriptor();
  }
  if (r.DescriptorType == USB_STRING_DESCRIPTOR_TYPE) {
    d = module.StringDescriptor(r.Index, r.LanguageId);
  }
  if (!d) return USBD_STATUS_STALL_PID;
  ULONG n = std::min<ULONG>(r.TransferBufferLength, static_cast<ULONG>(d->size()));
  if (n > 0) std::memcpy(buffer, d->data(), n);
  r.TransferBufferLength = n;
  return USBD_STATUS_SUCCESS;
}

USBD_STATUS UsbBus::VendorOrClass(SimulatedModule& module, URB* urb) {
  auto& r = urb->UrbControlVendorClassRequest;
  bool ok;
  uint8_t* buffer = TransferArea(r, &ok);
  if (!ok) return USBD_STATUS_INVALID_PARAMETER;
  ULONG n = 0;
  ControlRecord record{urb->UrbHeader.Function,
                       (r.TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0,
                       r.Request,
                       r.Value,
                       r.Index,
                       {}};
  // TransferBufferLength is replaced by the module's count even when the control request fails.
  USBD_STATUS usbd = module.Control(record, buffer, r.TransferBufferLength, &n);
  r.TransferBufferLength = n;
  return usbd;
}

USBD_STATUS UsbBus::PipeRequest(Pdo& pdo, URB* urb) {
  {
    std::lock_guard g(lock_);
    last_pipe_request_length_ = urb->UrbHeader.Length;
  }
  // The URB only has to reach through PipeHandle; Reserved may lie outside the claimed length.
  if (urb->UrbHeader.Length < offsetof(URB_PIPE_REQUEST, Reserved)) {
    return USBD_STATUS_INVALID_PARAMETER;
  }
  const EndpointSpec* spec = nullptr;
  UCHAR endpoint = Endpoint(pdo, urb->UrbPipeRequest.PipeHandle, &spec);
  if (endpoint == 0) return USBD_STATUS_INVALID_PIPE_HANDLE;
  if (urb->UrbHeader.Function == URB_FUNCTION_RESET_PIPE) {
    pdo.module->ResetPipe(endpoint);
  } else {
    pdo.module->CountAbort(endpoint);
    Pdo* target = &pdo;
    // An abort cancels only that PDO's queued transfers on this endpoint. They complete before the
    // abort URB itself, which SubmitUrb finishes afterwards.
    CancelWhere([&](const Pending& p) { return p.pdo == target && p.endpoint == endpoint; });
  }
  return USBD_STATUS_SUCCESS;
}

// room is the number of URB bytes from info to the end of the claimed length. Both room and the
// record's own Length must cover every pipe of the interface: an interface with 2 endpoints needs
// GET_USBD_INTERFACE_SIZE(2) for each. On failure, no handle or alternate entry has changed yet.
bool UsbBus::FillInterface(Pdo& pdo, USBD_INTERFACE_INFORMATION* info, ULONG room) {
  if (room < offsetof(USBD_INTERFACE_INFORMATION, Pipes)) return false;
  const InterfaceSpec* spec =
      pdo.module->FindInterface(info->InterfaceNumber, info->AlternateSetting);
  if (spec == nullptr) return false;
  auto pipes = static_cast<ULONG>(spec->endpoints.size());
  if (room < GET_USBD_INTERFACE_SIZE(pipes) || info->Length < GET_USBD_INTERFACE_SIZE(pipes)) {
    return false;
  }
  std::lock_guard g(lock_);
  // All old handles for this interface number are dropped, so handles from an earlier selection
  // stop resolving in Endpoint.
  std::erase_if(pdo.pipe_handles,
                [&](const auto& entry) { return entry.second.first == spec->number; });
  pdo.alternate[spec->number] = spec->alternate;
  info->Class = spec->interface_class;
  info->SubClass = 0;
  info->Protocol = 0;
  info->InterfaceHandle = reinterpret_cast<USBD_INTERFACE_HANDLE>(0x1000 + spec->number);
  info->NumberOfPipes = pipes;
  for (ULONG i = 0; i < pipes; ++i) {
    const EndpointSpec& e = spec->endpoints[i];
    USBD_PIPE_INFORMATION& p = info->Pipes[i];
    p.MaximumPacketSize = e.max_packet;
    p.EndpointAddress = e.address;
    p.Interval = e.interval;
    p.PipeType = e.type;
    // Pipe and configuration handles share next_handle_, so no two handles the bus hands out are
    // equal.
    p.PipeHandle = reinterpret_cast<USBD_PIPE_HANDLE>(next_handle_++);
    pdo.pipe_handles[p.PipeHandle] = {spec->number, e.address};
  }
  return true;
}

NTSTATUS UsbBus::SelectConfiguration(Pdo& pdo, IRP* irp, URB* urb) {
  auto finish = [&](USBD_STATUS usbd) { return Finish(irp, urb, usbd, StatusFor(usbd)); };
  auto& r = urb->UrbSelectConfiguration;
  // Any select, including a failed one, first cancels every pending transfer on this PDO and drops
  // its pipes. A null descriptor then just leaves the device unconfigured. The descriptor's
  // contents are never read; only its pointer is tested.
  Deconfigure(pdo);
  if (r.ConfigurationDescriptor == nullptr) return finish(USBD_STATUS_SUCCESS);
  if (urb->UrbHeader.Length < sizeof(URB_SELECT_CONFIGURATION)) {
    return finish(USBD_STATUS_INVALID_PARAMETER);
  }
  {
    std::lock_guard g(lock_);
    // Every interface starts at alternate 0, so Endpoint resolves pipes against setting 0 unless a
    // record asks for another.
    for (const auto& i : pdo.module->spec().interfaces) pdo.alternate[i.number] = 0;
  }
  auto* record = reinterpret_cast<uint8_t*>(&r.Interface);
  auto* end = reinterpret_cast<uint8_t*>(urb) + urb->UrbHeader.Length;
  while (record + offsetof(USBD_INTERFACE_INFORMATION, Pipes) <= end) {
    auto* info = reinterpret_cast<USBD_INTERFACE_INFORMATION*>(record);
    // A zero Length would keep record from moving forward, so it is rejected. Any failing record
    // undoes the interfaces filled so far.
    if (info->Length == 0 || !FillInterface(pdo, info, static_cast<ULONG>(end - record))) {
      Deconfigure(pdo);
      return finish(USBD_STATUS_INVALID_PARAMETER);
    }
    record += info->Length;
  }
  std::lock_guard g(lock_);
  pdo.configured = true;
  pdo.config_handle = reinterpret_cast<USBD_CONFIGURATION_HANDLE>(next_handle_++);
  r.ConfigurationHandle = pdo.config_handle;
  urb->UrbHeader.Status = USBD_STATUS_SUCCESS;
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

NTSTATUS UsbBus::SelectInterface(Pdo& pdo, IRP* irp, URB* urb) {
  auto finish = [&](USBD_STATUS usbd) { return Finish(irp, urb, usbd, StatusFor(usbd)); };
  auto& r = urb->UrbSelectInterface;
  {
    std::lock_guard g(lock_);
    // The handle must be the one from the current configuration. Deconfigure resets it to null, so
    // a selection made before a reconfiguration is refused.
    if (!pdo.configured || r.ConfigurationHandle != pdo.config_handle) {
      return finish(USBD_STATUS_INVALID_PARAMETER);
    }
  }
  ULONG offset = offsetof(URB_SELECT_INTERFACE, Interface);
  if (urb->UrbHeader.Length < offset + offsetof(USBD_INTERFACE_INFORMATION, Pipes) ||
      pdo.module->FindInterface(r.Interface.InterfaceNumber, r.Interface.AlternateSetting) ==
          nullptr) {
    return finish(USBD_STATUS_INVALID_PARAMETER);
  }
  Pdo* target = &pdo;
  UCHAR number = r.Interface.InterfaceNumber;
  // Transfers on this interface's current pipes are cancelled before FillInterface replaces those
  // handles. The lambda reads pipe_handles while CancelWhere holds lock_.
  CancelWhere([&](const Pending& p) {
    auto it = target->pipe_handles.find(UrbOf(p.irp)->UrbBulkOrInterruptTransfer.PipeHandle);
    return p.pdo == target && it != target->pipe_handles.end() && it->second.first == number;
  });
  if (!FillInterface(pdo, &r.Interface, urb->UrbHeader.Length - offset)) {
    return finish(USBD_STATUS_INVALID_PARAMETER);
  }
  return finish(USBD_STATUS_SUCCESS);
}

// A return of 0 means failure: either the handle is unknown, or its endpoint is missing from the
// interface's current alternate setting. The lookup through operator[] inserts setting 0 for an
// interface that has no entry. *spec is left untouched when the handle is unknown.
UCHAR UsbBus::Endpoint(Pdo& pdo, USBD_PIPE_HANDLE handle, const EndpointSpec** spec) {
  std::lock_guard g(lock_);
  auto it = pdo.pipe_handles.find(handle);
  if (it == pdo.pipe_handles.end()) return 0;
  auto [number, address] = it->second;
  *spec = pdo.module->FindEndpoint(number, pdo.alternate[number], address);
  return *spec == nullptr ? 0 : address;
}

// The cancel spin lock is released first. This routine only runs when no other path cleared it, so
// removing the IRP from pending_ and completing it both belong to this routine.
void UsbBus::CancelTransfer(DEVICE_OBJECT* device, IRP* irp) {
  IoReleaseCancelSpinLock(irp->CancelIrql);
  UsbBus* bus = BusOf(device);
  {
    std::lock_guard g(bus->lock_);
    std::erase_if(bus->pending_, [irp](const Pending& p) { return p.irp == irp; });
  }
  bus->Finish(irp, UrbOf(irp), USBD_STATUS_CANCELED, STATUS_CANCELLED);
}

NTSTATUS UsbBus::Queue(Pdo& pdo, IRP* irp, UCHAR endpoint) {
  std::unique_lock g(lock_);
  // The routine is set under lock_. If the IRP was already cancelled and the routine is reclaimed
  // here, it completes at once. If the routine is already gone, CancelTransfer blocks on lock_
  // until the entry below is pushed, then removes and completes it.
  IoSetCancelRoutine(irp, CancelTransfer);
  if (irp->Cancel && IoSetCancelRoutine(irp, nullptr) != nullptr) {
    g.unlock();
    return Finish(irp, UrbOf(irp), USBD_STATUS_CANCELED, STATUS_CANCELLED);
  }
  // The IRP is marked pending before it becomes visible in pending_, so Worker cannot complete it
  // before the mark is set.
  IoMarkIrpPending(irp);
  pending_.push_back({irp, &pdo, endpoint});
  work_.notify_all();
  return STATUS_PENDING;
}

// Only IRPs whose cancel routine this call clears are taken. Completion happens after lock_ is
// released.
void UsbBus::CancelWhere(const std::function<bool(const Pending&)>& match) {
  std::vector<IRP*> cancelled;
  {
    std::lock_guard g(lock_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (match(*it) && IoSetCancelRoutine(it->irp, nullptr) != nullptr) {
        cancelled.push_back(it->irp);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (IRP* irp : cancelled) Finish(irp, UrbOf(irp), USBD_STATUS_CANCELED, STATUS_CANCELLED);
}

void UsbBus::Deconfigure(Pdo& pdo) {
  Pdo* target = &pdo;
  CancelWhere([target](const Pending& p) { return p.pdo == target; });
  std::lock_guard g(lock_);
  pdo.pipe_handles.clear();
  pdo.alternate.clear();
  pdo.configured = false;
  pdo.config_handle = nullptr;
}

// This runs inside the worker's wait predicate with lock_ held. An absent module counts as ready
// so that Carry fails the transfer with DEVICE_GONE. Isochronous transfers are always ready. IN
// transfers wait for data, and OUT transfers wait until the endpoint is not held.
bool UsbBus::Ready(const Pending& p) const {
  if (!p.pdo->module->Present()) return true;
  const bool in = (p.endpoint & 0x80) != 0;
  if (UrbOf(p.irp)->UrbHeader.Function == URB_FUNCTION_ISOCH_TRANSFER) return true;
  return in ? p.pdo->module->HasInData(p.endpoint) : !p.pdo->module->OutHeld(p.endpoint);
}

void UsbBus::Worker() {
  for (;;) {
    Pending job{};
    {
      std::unique_lock g(lock_);
      bool found = false;
      // Each wake scans pending_ in order and takes the first ready IRP whose cancel routine it
      // can clear. stopping_ wins over ready jobs, which are left for the destructor to cancel.
      work_.wait(g, [&] {
        if (stopping_) return true;
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
          if (Ready(*it) && IoSetCancelRoutine(it->irp, nullptr) != nullptr) {
            job = *it;
            pending_.erase(it);
            found = true;
            return true;
          }
        }
        return false;
      });
      if (!found) return;
    }
    Carry(job);
  }
}

void UsbBus::Carry(const Pending& p) {
  URB* urb = UrbOf(p.irp);
  SimulatedModule& module = *p.pdo->module;
  auto finish = [&](USBD_STATUS usbd) { Finish(p.irp, urb, usbd, StatusFor(usbd)); };
  // The module can vanish between Ready and this point, so presence is checked again.
  if (!module.Present()) return finish(USBD_STATUS_DEVICE_GONE);
  auto& t = urb->UrbBulkOrInterruptTransfer;
  bool ok;
  uint8_t* buffer = TransferArea(t, &ok);
  if (!ok) return finish(USBD_STATUS_INVALID_PARAMETER);
  const bool in = (p.endpoint & 0x80) != 0;

  if (urb->UrbHeader.Function == URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER) {
    if (in) {
      ULONG n = 0;
      USBD_STATUS usbd = module.ReadIn(p.endpoint, buffer, t.TransferBufferLength, &n);
      t.TransferBufferLength = n;
      return finish(usbd);
    }
    return finish(module.WriteOut(p.endpoint, buffer, t.TransferBufferLength));
  }

  auto& iso = urb->UrbIsochronousTransfer;
  const ULONG count = iso.NumberOfPackets;
  // Packet offsets must not decrease and must stay within the buffer. For example, offsets 0, 192
  // and 384 with a length of 576 give each of the three packets 192 bytes of room.
  for (ULONG k = 0; k < count; ++k) {
    ULONG end = k + 1 < count ? iso.IsoPacket[k + 1].Offset : iso.TransferBufferLength;
    if (iso.IsoPacket[k].Offset > end || end > iso.TransferBufferLength) {
      return finish(USBD_STATUS_INVALID_PARAMETER);
    }
  }
  const EndpointSpec* spec = nullptr;
  // The pipe is resolved again because the interface may have changed after queueing, and
  // max_packet comes from the current spec.
  if (Endpoint(*p.pdo, iso.PipeHandle, &spec) == 0) return finish(USBD_STATUS_INVALID_PIPE_HANDLE);
  iso.StartFrame = module.AdvanceFrames(count);
  iso.ErrorCount = 0;
  ULONG total = 0;
  for (ULONG k = 0; k < count; ++k) {
    USBD_ISO_PACKET_DESCRIPTOR& d = iso.IsoPacket[k];
    ULONG end = k + 1 < count ? iso.IsoPacket[k + 1].Offset : iso.TransferBufferLength;
    ULONG room = end - d.Offset;
    if (in) {
      // Each IN packet is capped at the smaller of its room and max_packet; with a room of 192 and
      // a max_packet of 188, at most 188 bytes are read.
      IsoPacket packet = module.NextIsoPacket(p.endpoint, std::min<ULONG>(room, spec->max_packet));
      auto n = static_cast<ULONG>(packet.data.size());
      if (n > 0) std::memcpy(buffer + d.Offset, packet.data.data(), n);
      d.Length = n;
      d.Status = packet.status;
      total += n;
    } else {
      module.IsoOut(p.endpoint, buffer + d.Offset, room);
      d.Length = 0;
      d.Status = USBD_STATUS_SUCCESS;
    }
    if (!USBD_SUCCESS(d.Status)) iso.ErrorCount++;
  }
  if (in) t.TransferBufferLength = total;
  // The URB fails only when every packet failed. count is never 0 here, because SubmitUrb rejects
  // URBs with zero packets.
  finish(iso.ErrorCount == count ? USBD_STATUS_ISO_NOT_ACCESSED_BY_HW : USBD_STATUS_SUCCESS);
}

}  // namespace wdm

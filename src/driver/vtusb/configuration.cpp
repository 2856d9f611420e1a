/*
 * Takes the USB device through its configuration states. StartDevice reads the device descriptor
 * and then the configuration header, reads the full configuration, selects its first interface,
 * enables the device interface and finally sets Started. StopDevice clears Started, disables the
 * interface, deselects the configuration and clears Configured and the handle. SelectInterface
 * needs a configured device with a handle; it reads the configuration again and switches to a
 * given alternate setting. Each successful selection stores a pool copy of the interface
 * information through KeepInterfaceInfo.
 */
#include <cstring>

#include "vtusb_driver.hpp"

namespace vtusb {

namespace {

constexpr ULONG kMaximumTransferSize = 0xFFFF;
constexpr ULONG kFirstConfigurationRead = 265;

// Reads the whole configuration descriptor into pool; extra bytes are allocated on top.
NTSTATUS ReadConfiguration(DEVICE_EXTENSION* ext, ULONG first_read, ULONG extra,
                           USB_CONFIGURATION_DESCRIPTOR** config) {
  *config = nullptr;
  // There are at most two attempts: the first uses the caller's length, and the second uses the
  // wTotalLength the device reported. Example: first_read 265 with a reported total of 300 retries
  // with a 300-byte buffer and no extra. On success the caller owns *config and frees it with
  // ExFreePool.
  ULONG length = first_read;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto* buffer = static_cast<USB_CONFIGURATION_DESCRIPTOR*>(
        ExAllocatePoolWithTag(NonPagedPool, length + extra, kPoolTag));
    if (buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    ULONG got = 0;
    NTSTATUS status =
        GetDescriptor(ext, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, buffer, length + extra, &got);
    // Fewer bytes than a header means wTotalLength cannot be trusted.
    if (NT_SUCCESS(status) && got < sizeof(USB_CONFIGURATION_DESCRIPTOR)) {
      status = STATUS_UNSUCCESSFUL;
    }
    if (!NT_SUCCESS(status)) {
      ExFreePool(buffer);
      return status;
    }
    ULONG total = buffer->wTotalLength;
    if (total <= length + extra && got >= total && total >= sizeof(USB_CONFIGURATION_DESCRIPTOR)) {
      *config = buffer;
      return STATUS_SUCCESS;
    }
    ExFreePool(buffer);
    // If the total already fits the request, a bigger buffer would not help, so there is no retry.
    if (total <= length || total < sizeof(USB_CONFIGURATION_DESCRIPTOR)) break;
    length = total;
    extra = 0;
  }
  return STATUS_UNSUCCESSFUL;
}

// Keeps a copy of the selected interface's information in the device extension.
NTSTATUS KeepInterfaceInfo(DEVICE_EXTENSION* ext, const USBD_INTERFACE_INFORMATION* info) {
  auto* copy = static_cast<USBD_INTERFACE_INFORMATION*>(
      ExAllocatePoolWithTag(NonPagedPool, info->Length, kPoolTag));
  if (copy == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Info->Length covers the header and every pipe entry. Nothing here frees the copy after handing
  // it over.
  std::memcpy(copy, info, info->Length);
  ReplaceInterfaceInfo(ext, copy);
  return STATUS_SUCCESS;
}

NTSTATUS SelectFirstInterface(DEVICE_EXTENSION* ext, USB_CONFIGURATION_DESCRIPTOR* config) {
  // The second, zeroed entry ends the list for USBD_CreateConfigurationRequestEx.
  USBD_INTERFACE_LIST_ENTRY list[2] = {};
  list[0].InterfaceDescriptor =
      USBD_ParseConfigurationDescriptorEx(config, config, -1, -1, -1, -1, -1);
  if (list[0].InterfaceDescriptor == nullptr) return STATUS_UNSUCCESSFUL;
  URB* urb = USBD_CreateConfigurationRequestEx(config, list);
  if (urb == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // The list entry now points into the URB, so the pipe limits set below travel with the request.
  USBD_INTERFACE_INFORMATION* info = list[0].Interface;
  for (ULONG i = 0; i < info->NumberOfPipes; ++i) {
    info->Pipes[i].MaximumTransferSize = kMaximumTransferSize;
  }
  NTSTATUS status = CallUsbd(ext, urb);
  if (NT_SUCCESS(status)) {
    // The handle and the pipe handles filled in by the bus are only valid after a successful call.
    ext->ConfigHandle = urb->UrbSelectConfiguration.ConfigurationHandle;
    status = KeepInterfaceInfo(ext, info);
  }
  ExFreePool(urb);
  return status;
}

}  // namespace

NTSTATUS StartDevice(DEVICE_EXTENSION* ext) {
  WriteBooleanRelease(&ext->Configured, TRUE);
  auto* descriptor = static_cast<USB_DEVICE_DESCRIPTOR*>(
      ExAllocatePoolWithTag(NonPagedPool, sizeof(USB_DEVICE_DESCRIPTOR), kPoolTag));
  if (descriptor == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  ULONG got = 0;
  NTSTATUS status = GetDescriptor(ext, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, descriptor,
                                  sizeof(USB_DEVICE_DESCRIPTOR), &got);
  if (!NT_SUCCESS(status)) {
    ExFreePool(descriptor);
    return status;
  }
  // A previous descriptor is released so repeated starts do not leak it.
  if (ext->DeviceDescriptor != nullptr) ExFreePool(ext->DeviceDescriptor);
  ext->DeviceDescriptor = descriptor;

  USB_CONFIGURATION_DESCRIPTOR head{};
  // Only the fixed-size header is read first, to learn wTotalLength.
  status = GetDescriptor(ext, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, &head, sizeof head, &got);
  if (NT_SUCCESS(status) && got < sizeof head) status = STATUS_UNSUCCESSFUL;
  if (!NT_SUCCESS(status)) return status;
  USB_CONFIGURATION_DESCRIPTOR* config = nullptr;
  // The 16 extra bytes give room beyond the reported total in the first read.
  status = ReadConfiguration(ext, head.wTotalLength, 16, &config);
  if (!NT_SUCCESS(status)) return status;
  status = SelectFirstInterface(ext, config);
  ExFreePool(config);
  if (!NT_SUCCESS(status)) return status;

  status = IoSetDeviceInterfaceState(&ext->InterfaceName, TRUE);
  // Started is set only after the device interface is enabled; DispatchCreate refuses opens until
  // then.
  if (NT_SUCCESS(status)) WriteBooleanRelease(&ext->Started, TRUE);
  return status;
}

NTSTATUS StopDevice(DEVICE_EXTENSION* ext) {
  // Started is cleared first, so new opens fail while the device is being stopped.
  WriteBooleanRelease(&ext->Started, FALSE);
  if (ext->InterfaceName.Buffer != nullptr) {
    IoSetDeviceInterfaceState(&ext->InterfaceName, FALSE);
  }
  URB* urb = AllocateUrb(sizeof(URB_SELECT_CONFIGURATION));
  if (urb == nullptr) return STATUS_NO_MEMORY;
  // A null configuration descriptor asks the bus to deselect the configuration.
  UsbBuildSelectConfigurationRequest(urb, sizeof(URB_SELECT_CONFIGURATION), nullptr);
  NTSTATUS status = CallUsbd(ext, urb);
  ExFreePool(urb);
  // Configured and the handle are cleared even when the bus call failed; that call's status is
  // still returned.
  WriteBooleanRelease(&ext->Configured, FALSE);
  ext->ConfigHandle = nullptr;
  return status;
}

NTSTATUS SelectInterface(DEVICE_EXTENSION* ext, UCHAR number, UCHAR alternate) {
  if (!ReadBooleanAcquire(&ext->Configured) || ext->ConfigHandle == nullptr)
    return STATUS_UNSUCCESSFUL;
  USB_CONFIGURATION_DESCRIPTOR* config = nullptr;
  // The configuration is read from scratch, starting with 265 bytes and growing once if the device
  // reports more.
  NTSTATUS status = ReadConfiguration(ext, kFirstConfigurationRead, 0, &config);
  if (!NT_SUCCESS(status)) return status;
  USB_INTERFACE_DESCRIPTOR* wanted =
      USBD_ParseConfigurationDescriptorEx(config, config, number, alternate, -1, -1, -1);
  if (wanted == nullptr) {
    ExFreePool(config);
    return STATUS_INVALID_PARAMETER;
  }
  ULONG pipes = wanted->bNumEndpoints;
  // The URB holds the select-interface header plus interface information sized for this setting's
  // endpoints.
  ULONG size = offsetof(URB_SELECT_INTERFACE, Interface) + GET_USBD_INTERFACE_SIZE(pipes);
  URB* urb = AllocateUrb(size);
  if (urb == nullptr) {
    ExFreePool(config);
    return STATUS_NO_MEMORY;
  }
  urb->UrbHeader.Length = static_cast<USHORT>(size);
  urb->UrbHeader.Function = URB_FUNCTION_SELECT_INTERFACE;
  urb->UrbSelectInterface.ConfigurationHandle = ext->ConfigHandle;
  USBD_INTERFACE_INFORMATION* info = &urb->UrbSelectInterface.Interface;
  info->Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(pipes));
  info->InterfaceNumber = wanted->bInterfaceNumber;
  info->AlternateSetting = wanted->bAlternateSetting;
  info->NumberOfPipes = pipes;
  for (ULONG i = 0; i < pipes; ++i) info->Pipes[i].MaximumTransferSize = kMaximumTransferSize;
  // Every field needed from the descriptor has been copied into the URB, so the configuration
  // buffer can go before the call.
  ExFreePool(config);
  status = CallUsbd(ext, urb);
  if (NT_SUCCESS(status)) status = KeepInterfaceInfo(ext, info);
  ExFreePool(urb);
  return status;
}

}  // namespace vtusb

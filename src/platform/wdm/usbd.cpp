/*
 * Models the USBD helper routines a function driver calls to find an interface descriptor in a
 * configuration descriptor and to build the select-configuration URB from a list of interfaces.
 * Both walk descriptors by their own bLength, bounded by the configuration's wTotalLength. The URB
 * built here comes from non-paged pool under this file's tag and belongs to the caller. Each list
 * entry's Interface is pointed into that URB, so the caller can read the pipe records there once
 * the bus has completed it.
 */
#include <cstring>

#include "kernel_model.hpp"
#include "usb.hpp"

namespace wdm {

namespace {
// Pool tag of every URB this file allocates.
constexpr ULONG kUsbdTag = model::Tag("Usbd");
// Starting MaximumTransferSize written into each pipe record of a new select-configuration URB.
constexpr ULONG kDefaultMaximumTransferSize = 4096;

// One past the last byte of the configuration, trusting wTotalLength to cover the buffer the
// caller holds.
UCHAR* ConfigEnd(USB_CONFIGURATION_DESCRIPTOR* config) {
  return reinterpret_cast<UCHAR*>(config) + config->wTotalLength;
}

// A bLength of 0 would not advance, which is why the parse loop demands bLength >= 2 before
// stepping.
USB_COMMON_DESCRIPTOR* NextDescriptor(USB_COMMON_DESCRIPTOR* d) {
  return reinterpret_cast<USB_COMMON_DESCRIPTOR*>(reinterpret_cast<UCHAR*>(d) + d->bLength);
}
}  // namespace

void USBD_GetUSBDIVersion(USBD_VERSION_INFORMATION* info) {
  info->USBDI_Version = model::UsbdiVersion();
  info->Supported_USB_Version = 0x200;
}

// Scans from start (the configuration itself, or a descriptor after an earlier match) for the
// first interface descriptor whose fields all match; -1 in a criterion means any value. With
// interface_number 1 and the rest -1, the first alternate setting of interface 1 is returned.
USB_INTERFACE_DESCRIPTOR* USBD_ParseConfigurationDescriptorEx(USB_CONFIGURATION_DESCRIPTOR* config,
                                                              PVOID start, LONG interface_number,
                                                              LONG alternate_setting,
                                                              LONG interface_class,
                                                              LONG interface_subclass,
                                                              LONG interface_protocol) {
  UCHAR* end = ConfigEnd(config);
  auto* d = static_cast<USB_COMMON_DESCRIPTOR*>(start);
  auto matches = [](LONG wanted, UCHAR value) { return wanted == -1 || wanted == value; };
  // The walk ends with null if a header would be read past end, a length is under 2 (no progress
  // or a misread) or a descriptor runs past end.
  while (reinterpret_cast<UCHAR*>(d) + sizeof(USB_COMMON_DESCRIPTOR) <= end && d->bLength >= 2 &&
         reinterpret_cast<UCHAR*>(d) + d->bLength <= end) {
    if (d->bDescriptorType == USB_INTERFACE_DESCRIPTOR_TYPE &&
        d->bLength >= sizeof(USB_INTERFACE_DESCRIPTOR)) {
      auto* i = reinterpret_cast<USB_INTERFACE_DESCRIPTOR*>(d);
      if (matches(interface_number, i->bInterfaceNumber) &&
          matches(alternate_setting, i->bAlternateSetting) &&
          matches(interface_class, i->bInterfaceClass) &&
          matches(interface_subclass, i->bInterfaceSubClass) &&
          matches(interface_protocol, i->bInterfaceProtocol)) {
        return i;
      }
    }
    d = NextDescriptor(d);
  }
  return nullptr;
}

URB* USBD_CreateConfigurationRequestEx(USB_CONFIGURATION_DESCRIPTOR* config,
                                       USBD_INTERFACE_LIST_ENTRY* interface_list) {
  // The URB type already holds one interface record, so sizing starts from the header alone and
  // adds a record sized for each interface's endpoint count.
  ULONG size = sizeof(URB_SELECT_CONFIGURATION) - sizeof(USBD_INTERFACE_INFORMATION);
  // The list ends at the first entry whose InterfaceDescriptor is null.
  for (auto* entry = interface_list; entry->InterfaceDescriptor != nullptr; ++entry) {
    size += GET_USBD_INTERFACE_SIZE(entry->InterfaceDescriptor->bNumEndpoints);
  }
  // With an empty list the sum is below the structure's own size, so it is raised to keep every
  // URB at least a full URB_SELECT_CONFIGURATION.
  if (size < sizeof(URB_SELECT_CONFIGURATION)) size = sizeof(URB_SELECT_CONFIGURATION);
  auto* urb = static_cast<URB*>(ExAllocatePoolWithTag(NonPagedPool, size, kUsbdTag));
  if (urb == nullptr) return nullptr;
  UsbBuildSelectConfigurationRequest(urb, static_cast<USHORT>(size), config);
  // Records are packed back to back from the embedded Interface member, each step advanced by the
  // record's own Length.
  auto* record = reinterpret_cast<UCHAR*>(&urb->UrbSelectConfiguration.Interface);
  for (auto* entry = interface_list; entry->InterfaceDescriptor != nullptr; ++entry) {
    auto* info = reinterpret_cast<USBD_INTERFACE_INFORMATION*>(record);
    ULONG pipes = entry->InterfaceDescriptor->bNumEndpoints;
    info->Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(pipes));
    info->InterfaceNumber = entry->InterfaceDescriptor->bInterfaceNumber;
    info->AlternateSetting = entry->InterfaceDescriptor->bAlternateSetting;
    info->NumberOfPipes = pipes;
    for (ULONG p = 0; p < pipes; ++p) {
      info->Pipes[p].MaximumTransferSize = kDefaultMaximumTransferSize;
      info->Pipes[p].PipeFlags = 0;
    }
    // The caller gets a pointer to its record inside the URB, valid only while the URB lives.
    entry->Interface = info;
    record += info->Length;
  }
  return urb;
}

}  // namespace wdm

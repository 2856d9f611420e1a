// USB descriptors, USB request blocks (URBs) and the USBD helper routines of the model.
#pragma once

#include "wdm.hpp"

namespace wdm {

// Internal control codes that UsbBus::DispatchInternal switches on; it completes any other code
// with STATUS_INVALID_DEVICE_REQUEST.
constexpr ULONG IOCTL_INTERNAL_USB_SUBMIT_URB = 0x220003;
constexpr ULONG IOCTL_INTERNAL_USB_RESET_PORT = 0x220007;

// ---- descriptors (wire layout) -------------------------------------------------------------

constexpr UCHAR USB_DEVICE_DESCRIPTOR_TYPE = 1;
// UsbBus::Descriptor checks a request's DescriptorType against these values. It answers only the
// device type, the configuration type at index 0 and the string type. Every other type, including
// interface and endpoint, ends with USBD_STATUS_STALL_PID.
constexpr UCHAR USB_CONFIGURATION_DESCRIPTOR_TYPE = 2;
constexpr UCHAR USB_STRING_DESCRIPTOR_TYPE = 3;
constexpr UCHAR USB_INTERFACE_DESCRIPTOR_TYPE = 4;
constexpr UCHAR USB_ENDPOINT_DESCRIPTOR_TYPE = 5;

#pragma pack(push, 1)
// Packing to one byte removes all padding, so the struct matches the descriptor byte for byte:
// bcdUSB starts at offset 2, right after the two leading bytes. The static_assert below pins the
// total at 18.
struct USB_DEVICE_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  USHORT bcdUSB;
  UCHAR bDeviceClass;
  UCHAR bDeviceSubClass;
  UCHAR bDeviceProtocol;
  UCHAR bMaxPacketSize0;
  USHORT idVendor;
  USHORT idProduct;
  USHORT bcdDevice;
  UCHAR iManufacturer;
  UCHAR iProduct;
  UCHAR iSerialNumber;
  UCHAR bNumConfigurations;
};
// Only the 9-byte header is described here. On the wire, wTotalLength counts this header plus
// every interface and endpoint descriptor that follows it in the same block.
struct USB_CONFIGURATION_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  USHORT wTotalLength;
  UCHAR bNumInterfaces;
  UCHAR bConfigurationValue;
  UCHAR iConfiguration;
  UCHAR bmAttributes;
  UCHAR MaxPower;
};
struct USB_INTERFACE_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  UCHAR bInterfaceNumber;
  UCHAR bAlternateSetting;
  UCHAR bNumEndpoints;
  UCHAR bInterfaceClass;
  UCHAR bInterfaceSubClass;
  UCHAR bInterfaceProtocol;
  UCHAR iInterface;
};
// Without packing, bInterval at offset 6 would be followed by one padding byte, making the size 8
// instead of the 7 checked below.
struct USB_ENDPOINT_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  UCHAR bEndpointAddress;
  UCHAR bmAttributes;
  USHORT wMaxPacketSize;
  UCHAR bInterval;
};
// Every descriptor begins with these two bytes, so a walk through a configuration block can step
// from one descriptor to the next by bLength.
struct USB_COMMON_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
};
#pragma pack(pop)
// These asserts catch any packing or type-size change that would break the byte layout the
// descriptor structs above depend on.
static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);
static_assert(sizeof(USB_CONFIGURATION_DESCRIPTOR) == 9);
static_assert(sizeof(USB_INTERFACE_DESCRIPTOR) == 9);
static_assert(sizeof(USB_ENDPOINT_DESCRIPTOR) == 7);

// ---- pipes and interfaces ------------------------------------------------------------------

using USBD_STATUS = LONG;
using USBD_PIPE_HANDLE = PVOID;
using USBD_CONFIGURATION_HANDLE = PVOID;
using USBD_INTERFACE_HANDLE = PVOID;

// Every failure code below has its top bit set, so the cast to LONG makes it negative.
// USBD_SUCCESS treats any value of zero or more as success and every negative value as failure.
constexpr USBD_STATUS USBD_STATUS_SUCCESS = 0;
constexpr USBD_STATUS USBD_STATUS_STALL_PID = static_cast<USBD_STATUS>(0xC0000004);
constexpr USBD_STATUS USBD_STATUS_DEV_NOT_RESPONDING = static_cast<USBD_STATUS>(0xC0000005);
constexpr USBD_STATUS USBD_STATUS_ENDPOINT_HALTED = static_cast<USBD_STATUS>(0xC0000030);
constexpr USBD_STATUS USBD_STATUS_INVALID_URB_FUNCTION = static_cast<USBD_STATUS>(0x80000200);
constexpr USBD_STATUS USBD_STATUS_INVALID_PARAMETER = static_cast<USBD_STATUS>(0x80000300);
constexpr USBD_STATUS USBD_STATUS_INVALID_PIPE_HANDLE = static_cast<USBD_STATUS>(0x80000600);
constexpr USBD_STATUS USBD_STATUS_ISO_NOT_ACCESSED_BY_HW = static_cast<USBD_STATUS>(0xC0020000);
constexpr USBD_STATUS USBD_STATUS_CANCELED = static_cast<USBD_STATUS>(0xC0010000);
constexpr USBD_STATUS USBD_STATUS_DEVICE_GONE = static_cast<USBD_STATUS>(0xC0007000);
constexpr bool USBD_SUCCESS(USBD_STATUS s) { return s >= 0; }

// SubmitUrb compares a pipe's type with the URB function. An isochronous URB is accepted only on
// an isochronous pipe, and a bulk or interrupt URB only on a pipe of any other type.
enum USBD_PIPE_TYPE : LONG {
  UsbdPipeTypeControl = 0,
  UsbdPipeTypeIsochronous = 1,
  UsbdPipeTypeBulk = 2,
  UsbdPipeTypeInterrupt = 3,
};

// UsbBus::FillInterface writes MaximumPacketSize, EndpointAddress, Interval, PipeType and
// PipeHandle for each pipe. It never sets MaximumTransferSize or PipeFlags, so those keep whatever
// the caller put there.
struct USBD_PIPE_INFORMATION {
  USHORT MaximumPacketSize;
  UCHAR EndpointAddress;
  UCHAR Interval;
  USBD_PIPE_TYPE PipeType;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG MaximumTransferSize;
  ULONG PipeFlags;
};

// This is a variable-length record: Pipes[1] holds the first pipe entry, and any further entries
// follow it in the same memory. SelectConfiguration moves from one record to the next by Length.
// FillInterface rejects a record whose Length is smaller than GET_USBD_INTERFACE_SIZE of the
// interface's pipe count.
struct USBD_INTERFACE_INFORMATION {
  USHORT Length;  // of this record including every pipe entry
  UCHAR InterfaceNumber;
  UCHAR AlternateSetting;
  UCHAR Class;
  UCHAR SubClass;
  UCHAR Protocol;
  UCHAR Reserved;
  USBD_INTERFACE_HANDLE InterfaceHandle;
  ULONG NumberOfPipes;
  USBD_PIPE_INFORMATION Pipes[1];
};

// The base struct already contains one pipe entry, so only the extra pipes are added. For example,
// 3 pipes give sizeof(USBD_INTERFACE_INFORMATION) + 2 * sizeof(USBD_PIPE_INFORMATION), and 0 pipes
// give the same size as 1.
constexpr ULONG GET_USBD_INTERFACE_SIZE(ULONG pipes) {
  return static_cast<ULONG>(sizeof(USBD_INTERFACE_INFORMATION) +
                            (pipes > 0 ? pipes - 1 : 0) * sizeof(USBD_PIPE_INFORMATION));
}

struct USBD_INTERFACE_LIST_ENTRY {
  USB_INTERFACE_DESCRIPTOR* InterfaceDescriptor;
  USBD_INTERFACE_INFORMATION* Interface;
};

// Offset is measured from the start of the transfer buffer. UsbBus::Carry gives each packet the
// room from its own Offset up to the next packet's Offset; the last packet runs to
// TransferBufferLength.
struct USBD_ISO_PACKET_DESCRIPTOR {
  ULONG Offset;
  ULONG Length;
  USBD_STATUS Status;
};
static_assert(sizeof(USBD_ISO_PACKET_DESCRIPTOR) == 12);

// ---- URBs ----------------------------------------------------------------------------------

constexpr USHORT URB_FUNCTION_SELECT_CONFIGURATION = 0x0000;
// SubmitUrb dispatches on these function codes. Any value it does not list completes with
// USBD_STATUS_INVALID_URB_FUNCTION.
constexpr USHORT URB_FUNCTION_SELECT_INTERFACE = 0x0001;
constexpr USHORT URB_FUNCTION_ABORT_PIPE = 0x0002;
constexpr USHORT URB_FUNCTION_GET_CURRENT_FRAME_NUMBER = 0x0007;
constexpr USHORT URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER = 0x0009;
constexpr USHORT URB_FUNCTION_ISOCH_TRANSFER = 0x000A;
constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE = 0x000B;
constexpr USHORT URB_FUNCTION_SET_FEATURE_TO_DEVICE = 0x000D;
constexpr USHORT URB_FUNCTION_VENDOR_DEVICE = 0x0017;
constexpr USHORT URB_FUNCTION_VENDOR_INTERFACE = 0x0018;
constexpr USHORT URB_FUNCTION_VENDOR_ENDPOINT = 0x0019;
constexpr USHORT URB_FUNCTION_CLASS_DEVICE = 0x001A;
constexpr USHORT URB_FUNCTION_CLASS_INTERFACE = 0x001B;
constexpr USHORT URB_FUNCTION_CLASS_ENDPOINT = 0x001C;
constexpr USHORT URB_FUNCTION_RESET_PIPE = 0x001E;
constexpr USHORT URB_FUNCTION_CLASS_OTHER = 0x001F;
constexpr USHORT URB_FUNCTION_VENDOR_OTHER = 0x0020;

// VendorOrClass reads USBD_TRANSFER_DIRECTION_IN to set the direction of the control record. Carry
// ignores this flag and takes the direction from bit 0x80 of the endpoint address instead.
constexpr ULONG USBD_TRANSFER_DIRECTION_IN = 0x01;
constexpr ULONG USBD_SHORT_TRANSFER_OK = 0x02;
constexpr ULONG USBD_START_ISO_TRANSFER_ASAP = 0x04;

// Length is the byte size the caller claims for the whole URB. The bus checks it against struct
// offsets before reading any variable part. UsbBus::Finish writes Status for every URB it
// completes.
struct URB_HEADER {
  USHORT Length;
  USHORT Function;
  USBD_STATUS Status;
  PVOID UsbdDeviceHandle;
  ULONG UsbdFlags;
};

// SelectConfiguration reads Interface records back to back until fewer bytes than a record header
// remain before Hdr.Length.
struct URB_SELECT_CONFIGURATION {
  URB_HEADER Hdr;
  USB_CONFIGURATION_DESCRIPTOR* ConfigurationDescriptor;  // null deconfigures the device
  USBD_CONFIGURATION_HANDLE ConfigurationHandle;
  USBD_INTERFACE_INFORMATION Interface;  // one per interface, back to back
};

struct URB_SELECT_INTERFACE {
  URB_HEADER Hdr;
  USBD_CONFIGURATION_HANDLE ConfigurationHandle;
  USBD_INTERFACE_INFORMATION Interface;
};

// PipeRequest only needs Length to reach the offset of Reserved, so a URB that stops after
// PipeHandle is accepted.
struct URB_PIPE_REQUEST {
  URB_HEADER Hdr;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG Reserved;
};

struct URB_GET_CURRENT_FRAME_NUMBER {
  URB_HEADER Hdr;
  ULONG FrameNumber;
};

// When TransferBufferMDL is non-null, TransferArea uses it instead of TransferBuffer, and
// TransferBufferLength must not exceed the MDL's byte count.
struct URB_TRANSFER_COMMON {
  URB_HEADER Hdr;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG TransferFlags;
  ULONG TransferBufferLength;
  PVOID TransferBuffer;
  MDL* TransferBufferMDL;
};

// Both transfer structs start with URB_TRANSFER_COMMON, so SubmitUrb can read PipeHandle through
// this member even for an isochronous URB.
struct URB_BULK_OR_INTERRUPT_TRANSFER : URB_TRANSFER_COMMON {};

// UsbBus::Carry fills StartFrame and ErrorCount. It reads NumberOfPackets and each IsoPacket
// Offset as inputs.
struct URB_ISOCH_TRANSFER : URB_TRANSFER_COMMON {
  ULONG StartFrame;
  ULONG NumberOfPackets;
  ULONG ErrorCount;
  USBD_ISO_PACKET_DESCRIPTOR IsoPacket[1];
};

// For example, 8 packets give sizeof(URB_ISOCH_TRANSFER) + 7 * 12 bytes. SubmitUrb rejects an
// isochronous URB whose Hdr.Length is smaller than this.
constexpr ULONG GET_ISO_URB_SIZE(ULONG packets) {
  return static_cast<ULONG>(sizeof(URB_ISOCH_TRANSFER) +
                            (packets > 0 ? packets - 1 : 0) * sizeof(USBD_ISO_PACKET_DESCRIPTOR));
}

struct URB_CONTROL_DESCRIPTOR_REQUEST : URB_TRANSFER_COMMON {
  UCHAR Index;
  UCHAR DescriptorType;
  USHORT LanguageId;
};

struct URB_CONTROL_FEATURE_REQUEST {
  URB_HEADER Hdr;
  USHORT FeatureSelector;
  USHORT Index;
};

struct URB_CONTROL_VENDOR_OR_CLASS_REQUEST : URB_TRANSFER_COMMON {
  UCHAR RequestTypeReservedBits;
  UCHAR Request;
  USHORT Value;
  USHORT Index;
};

// Every member begins with URB_HEADER, either directly or through URB_TRANSFER_COMMON. That is why
// UrbHeader.Function can be read before deciding which member applies.
union URB {
  URB_HEADER UrbHeader;
  URB_SELECT_CONFIGURATION UrbSelectConfiguration;
  URB_SELECT_INTERFACE UrbSelectInterface;
  URB_PIPE_REQUEST UrbPipeRequest;
  URB_GET_CURRENT_FRAME_NUMBER UrbGetCurrentFrameNumber;
  URB_BULK_OR_INTERRUPT_TRANSFER UrbBulkOrInterruptTransfer;
  URB_ISOCH_TRANSFER UrbIsochronousTransfer;
  URB_CONTROL_DESCRIPTOR_REQUEST UrbControlDescriptorRequest;
  URB_CONTROL_FEATURE_REQUEST UrbControlFeatureRequest;
  URB_CONTROL_VENDOR_OR_CLASS_REQUEST UrbControlVendorClassRequest;
};

// Only the listed fields are written; PipeHandle and Hdr.Status keep whatever the URB held. The
// flags are always IN with short transfers allowed, so a device answer shorter than buffer_length
// is not an error.
inline void UsbBuildGetDescriptorRequest(URB* urb, USHORT length, UCHAR type, UCHAR index,
                                         USHORT language, PVOID buffer, MDL* mdl,
                                         ULONG buffer_length) {
  URB_CONTROL_DESCRIPTOR_REQUEST& r = urb->UrbControlDescriptorRequest;
  r.Hdr.Length = length;
  r.Hdr.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
  r.TransferFlags = USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK;
  r.TransferBufferLength = buffer_length;
  r.TransferBuffer = buffer;
  r.TransferBufferMDL = mdl;
  r.DescriptorType = type;
  r.Index = index;
  r.LanguageId = language;
}

// flags are stored unchanged, and the header Length is whatever the caller passes.
inline void UsbBuildInterruptOrBulkTransferRequest(URB* urb, USHORT length, USBD_PIPE_HANDLE pipe,
                                                   PVOID buffer, MDL* mdl, ULONG buffer_length,
                                                   ULONG flags) {
  URB_BULK_OR_INTERRUPT_TRANSFER& r = urb->UrbBulkOrInterruptTransfer;
  r.Hdr.Length = length;
  r.Hdr.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
  r.PipeHandle = pipe;
  r.TransferFlags = flags;
  r.TransferBufferLength = buffer_length;
  r.TransferBuffer = buffer;
  r.TransferBufferMDL = mdl;
}

// The caller chooses function, so the same builder also serves the class and other-recipient codes
// that VendorOrClass handles.
inline void UsbBuildVendorRequest(URB* urb, USHORT function, USHORT length, ULONG flags,
                                  UCHAR reserved_bits, UCHAR request, USHORT value, USHORT index,
                                  PVOID buffer, MDL* mdl, ULONG buffer_length) {
  URB_CONTROL_VENDOR_OR_CLASS_REQUEST& r = urb->UrbControlVendorClassRequest;
  r.Hdr.Length = length;
  r.Hdr.Function = function;
  r.TransferFlags = flags;
  r.TransferBufferLength = buffer_length;
  r.TransferBuffer = buffer;
  r.TransferBufferMDL = mdl;
  r.RequestTypeReservedBits = reserved_bits;
  r.Request = request;
  r.Value = value;
  r.Index = index;
}

// Unlike the other builders, this one sets Hdr.Length itself, to the size of the feature struct.
inline void UsbBuildFeatureRequest(URB* urb, USHORT function, USHORT selector, USHORT index) {
  URB_CONTROL_FEATURE_REQUEST& r = urb->UrbControlFeatureRequest;
  r.Hdr.Length = sizeof(URB_CONTROL_FEATURE_REQUEST);
  r.Hdr.Function = function;
  r.FeatureSelector = selector;
  r.Index = index;
}

// Only the header and descriptor pointer are set. The Interface records after them must already be
// filled before SelectConfiguration walks them.
inline void UsbBuildSelectConfigurationRequest(URB* urb, USHORT length,
                                               USB_CONFIGURATION_DESCRIPTOR* config) {
  urb->UrbSelectConfiguration.Hdr.Length = length;
  urb->UrbSelectConfiguration.Hdr.Function = URB_FUNCTION_SELECT_CONFIGURATION;
  urb->UrbSelectConfiguration.ConfigurationDescriptor = config;
}

// ---- USBD --------------------------------------------------------------------------------

struct USBD_VERSION_INFORMATION {
  ULONG USBDI_Version;
  ULONG Supported_USB_Version;
};

void USBD_GetUSBDIVersion(USBD_VERSION_INFORMATION* info);
// Finds an interface descriptor inside the configuration from start on; -1 matches anything.
USB_INTERFACE_DESCRIPTOR* USBD_ParseConfigurationDescriptorEx(
    USB_CONFIGURATION_DESCRIPTOR* config, PVOID start, LONG interface_number,
    LONG alternate_setting, LONG interface_class, LONG interface_subclass, LONG interface_protocol);
// Builds a select-configuration URB from pool for the listed interfaces (list ends with a null
// descriptor) and points each entry's Interface at its record inside the URB.
URB* USBD_CreateConfigurationRequestEx(USB_CONFIGURATION_DESCRIPTOR* config,
                                       USBD_INTERFACE_LIST_ENTRY* interface_list);

}  // namespace wdm

// The device-control interface of the vtusb driver as a client sees it: control codes,
// the device interface class and the little-endian request records.
#pragma once

#include <cstdint>

namespace vtusb {

// Control codes of the device-control interface, one per operation; client and driver must use the
// same values.
constexpr uint32_t IOCTL_VTUSB_GET_INTERFACE_INFO = 0x222000;
constexpr uint32_t IOCTL_VTUSB_GET_DEVICE_DESCRIPTOR = 0x222004;
constexpr uint32_t IOCTL_VTUSB_GET_CONFIG_DESCRIPTOR = 0x222008;
constexpr uint32_t IOCTL_VTUSB_VENDOR_REQUEST = 0x222014;
constexpr uint32_t IOCTL_VTUSB_NOP = 0x222018;
constexpr uint32_t IOCTL_VTUSB_RESET_PORT = 0x222031;
constexpr uint32_t IOCTL_VTUSB_RESET_PIPE = 0x222035;
constexpr uint32_t IOCTL_VTUSB_ABORT_PIPE = 0x22203D;
constexpr uint32_t IOCTL_VTUSB_SELECT_INTERFACE = 0x222040;
constexpr uint32_t IOCTL_VTUSB_GET_STRING_DESCRIPTOR = 0x222044;
constexpr uint32_t IOCTL_VTUSB_PIPE_READ = 0x22204E;
constexpr uint32_t IOCTL_VTUSB_PIPE_WRITE = 0x222051;
constexpr uint32_t IOCTL_VTUSB_GET_FRAME_NUMBER = 0x222054;
constexpr uint32_t IOCTL_VTUSB_CONTROL_TRANSFER = 0x222059;
constexpr uint32_t IOCTL_VTUSB_GET_LAST_STATUS = 0x22205C;
constexpr uint32_t IOCTL_VTUSB_ISO_READ = 0x222066;
constexpr uint32_t IOCTL_VTUSB_ISO_WRITE = 0x222069;
constexpr uint32_t IOCTL_VTUSB_GET_VERSION = 0x222074;
constexpr uint32_t IOCTL_VTUSB_START_STREAM = 0x222078;
constexpr uint32_t IOCTL_VTUSB_STOP_STREAM = 0x22207C;
constexpr uint32_t IOCTL_VTUSB_READ_STREAM = 0x222082;
constexpr uint32_t IOCTL_VTUSB_SET_FEATURE = 0x222084;

// {012AD3CE-C19E-485C-9CC0-3935F972BD45}
struct VtusbGuid {
  // The interface GUID split as in the text form above: a 32-bit group, two 16-bit groups, then
  // the last two groups as eight single bytes.
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
constexpr VtusbGuid kVtusbInterfaceGuid = {
    0x012AD3CE, 0xC19E, 0x485C, {0x9C, 0xC0, 0x39, 0x35, 0xF9, 0x72, 0xBD, 0x45}};

// Bounds the per-pipe DataRing, DescRing and Stream arrays of the device extension.
constexpr uint32_t kMaxStreamPipes = 10;
constexpr uint32_t kIsoDescriptorSize = 12;  // offset, length, status

struct ControlRequest {
  uint8_t direction;  // non-zero = device to host
  uint8_t type;       // 1 class, 2 vendor
  uint8_t recipient;  // 0 device, 1 interface, 2 endpoint, 3 other
  // Spare bytes keep value at offset 6 and index at offset 8, so the record is 10 bytes with no
  // padding.
  uint8_t spare0;
  uint8_t request;
  uint8_t spare1;
  uint16_t value;
  uint16_t index;
};
// Offsets: request 0, value 2, index 4, length 6, direction 8 and data 9, giving 10 bytes.
struct VendorRequest {
  uint8_t request;
  uint8_t spare;
  uint16_t value;
  uint16_t index;
  uint16_t length;
  uint8_t direction;  // non-zero = IN
  uint8_t data;
};
struct PipeTransfer {
  uint32_t pipe_index;
  uint32_t timeout_ms;
};
struct IsoTransfer {
  uint32_t pipe_index;
  uint32_t packet_size;
  uint32_t packet_count;
  uint32_t packets_per_urb;
  uint32_t urb_count;
};
struct StreamStart {
  uint32_t pipe_index;
  uint32_t packet_size;
  uint32_t ring_packets;
  uint32_t packets_per_urb;
  uint32_t urb_count;
};
struct StreamRead {
  uint32_t pipe_index;
  uint32_t packet_size;
  uint32_t packet_count;
  // reserved pads the record to 20 bytes, the size of IsoTransfer and StreamStart.
  uint32_t reserved[2];
};
struct StringRequest {
  uint8_t index;
  // spare aligns language_id to offset 2, giving 4 bytes.
  uint8_t spare;
  uint16_t language_id;
};
struct SelectInterfaceRequest {
  uint8_t interface_number;
  uint8_t alternate_setting;
};
// selector at offset 0 and index at offset 2 make 4 bytes.
struct FeatureRequest {
  uint16_t selector;
  uint16_t index;
};
struct IsoPacketDescriptor {
  uint32_t offset;
  uint32_t length;
  int32_t status;
};
struct DriverVersion {
  uint16_t major;
  uint16_t minor;
  // Three 16-bit fields make 6 bytes with no padding.
  uint16_t build;
};

// Every record is laid out naturally; the sizes pin that no padding crept in.
static_assert(sizeof(ControlRequest) == 10);
static_assert(sizeof(VendorRequest) == 10);
static_assert(sizeof(PipeTransfer) == 8);
// IsoTransfer, StreamStart and StreamRead each hold five 32-bit words, 20 bytes.
static_assert(sizeof(IsoTransfer) == 20);
static_assert(sizeof(StreamStart) == 20);
static_assert(sizeof(StreamRead) == 20);
static_assert(sizeof(StringRequest) == 4);
static_assert(sizeof(FeatureRequest) == 4);
// Ties kIsoDescriptorSize to the record, so the constant cannot drift from the struct.
static_assert(sizeof(IsoPacketDescriptor) == kIsoDescriptorSize);
static_assert(sizeof(DriverVersion) == 6);

}  // namespace vtusb

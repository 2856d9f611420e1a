/*
 * Tests the driver's device-control codes through a Rig, which owns a started device. Its module
 * member sets the device's answers and records the control requests, resets and aborts that reach
 * it. One table-driven suite sends each code with malformed sizes, indexes or fields. Each case
 * checks the status, and checks that no bytes are reported returned. The fixture tests cover
 * successful paths: version, frame number, descriptors, interface selection, vendor and control
 * transfers, last status, set-feature, pipe reset, abort and port reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rig.hpp"

namespace vtusb {
namespace {

using namespace wdm;

struct SizeCase {
  const char* name;
  uint32_t code;
  std::vector<uint8_t> in;
  uint32_t out;
  NTSTATUS expected;
};

// Packs each word little-endian, so Words({6}) is the bytes 06 00 00 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t value = 0) { return std::vector<uint8_t>(n, value); }

class SizeRules : public ::testing::TestWithParam<SizeCase> {};

// Every buffer is allocated at exactly the size the client names, so a read or write past
// it shows up under AddressSanitizer.
TEST_P(SizeRules, AnswerTheStatusAndReportNoData) {
  // All cases share one device, so a case sees any state left by earlier ones.
  static Rig* rig = new Rig;  // one started device for the whole table
  const SizeCase& c = GetParam();
  std::vector<uint8_t> in = c.in;
  // The output is prefilled with 0xEE, and returned starts at 99, so the zero check proves the
  // driver wrote the count.
  std::vector<uint8_t> out(c.out, 0xEE);
  uint32_t returned = 99;
  NTSTATUS status =
      rig->Ioctl(c.code, in.empty() ? nullptr : in.data(), static_cast<uint32_t>(in.size()),
                 out.empty() ? nullptr : out.data(), c.out, &returned);
  EXPECT_EQ(status, c.expected) << c.name;
  EXPECT_EQ(returned, 0u) << c.name;
}

const SizeCase kSizeCases[] = {
    {"interface_info_short", IOCTL_VTUSB_GET_INTERFACE_INFO, {}, 10, STATUS_BUFFER_TOO_SMALL},
    {"interface_info_empty", IOCTL_VTUSB_GET_INTERFACE_INFO, {}, 0, STATUS_BUFFER_TOO_SMALL},
    {"device_descriptor_empty", IOCTL_VTUSB_GET_DEVICE_DESCRIPTOR, {}, 0, STATUS_INVALID_PARAMETER},
    {"config_descriptor_empty", IOCTL_VTUSB_GET_CONFIG_DESCRIPTOR, {}, 0, STATUS_INVALID_PARAMETER},
    {"vendor_empty", IOCTL_VTUSB_VENDOR_REQUEST, {}, 16, STATUS_INVALID_PARAMETER},
    {"vendor_short", IOCTL_VTUSB_VENDOR_REQUEST, Bytes(9), 16, STATUS_INVALID_PARAMETER},
    {"vendor_in_longer_than_output",
     IOCTL_VTUSB_VENDOR_REQUEST,
     {1, 0, 0, 0, 0, 0, 8, 0, 1, 0},
     4,
     STATUS_INVALID_PARAMETER},
    {"reset_pipe_empty", IOCTL_VTUSB_RESET_PIPE, {}, 0, STATUS_INVALID_PARAMETER},
    {"reset_pipe_short", IOCTL_VTUSB_RESET_PIPE, Bytes(3), 0, STATUS_INVALID_PARAMETER},
    {"reset_pipe_index", IOCTL_VTUSB_RESET_PIPE, Words({6}), 0, STATUS_INVALID_PARAMETER},
    {"abort_pipe_index", IOCTL_VTUSB_ABORT_PIPE, Words({0xFFFFFFFF}), 0, STATUS_INVALID_PARAMETER},
    {"abort_pipe_empty", IOCTL_VTUSB_ABORT_PIPE, {}, 0, STATUS_INVALID_PARAMETER},
    {"select_interface_short", IOCTL_VTUSB_SELECT_INTERFACE, Bytes(1), 0, STATUS_INVALID_PARAMETER},
    {"select_interface_unknown", IOCTL_VTUSB_SELECT_INTERFACE, {5, 0}, 0, STATUS_INVALID_PARAMETER},
    {"select_alternate_unknown", IOCTL_VTUSB_SELECT_INTERFACE, {0, 7}, 0, STATUS_INVALID_PARAMETER},
    {"string_short_input", IOCTL_VTUSB_GET_STRING_DESCRIPTOR, Bytes(3), 64,
     STATUS_INVALID_PARAMETER},
    {"string_empty_output",
     IOCTL_VTUSB_GET_STRING_DESCRIPTOR,
     {2, 0, 0x09, 0x04},
     0,
     STATUS_INVALID_PARAMETER},
    {"string_missing",
     IOCTL_VTUSB_GET_STRING_DESCRIPTOR,
     {9, 0, 0x09, 0x04},
     64,
     STATUS_UNSUCCESSFUL},
    {"pipe_read_short", IOCTL_VTUSB_PIPE_READ, Bytes(7), 8, STATUS_INVALID_PARAMETER},
    {"pipe_read_index", IOCTL_VTUSB_PIPE_READ, Words({6, 10}), 8, STATUS_INVALID_PARAMETER},
    {"pipe_read_iso_pipe", IOCTL_VTUSB_PIPE_READ, Words({3, 10}), 8, STATUS_INVALID_PARAMETER},
    {"pipe_read_too_long", IOCTL_VTUSB_PIPE_READ, Words({0, 10}), 0x10000,
     STATUS_INVALID_PARAMETER},
    {"pipe_write_index", IOCTL_VTUSB_PIPE_WRITE, Words({100, 10}), 8, STATUS_INVALID_PARAMETER},
    {"frame_short", IOCTL_VTUSB_GET_FRAME_NUMBER, {}, 3, STATUS_INVALID_PARAMETER},
    {"control_short", IOCTL_VTUSB_CONTROL_TRANSFER, Bytes(9), 8, STATUS_INVALID_PARAMETER},
    {"control_long", IOCTL_VTUSB_CONTROL_TRANSFER, Bytes(11), 8, STATUS_INVALID_PARAMETER},
    {"control_standard_type",
     IOCTL_VTUSB_CONTROL_TRANSFER,
     {1, 0, 0, 0, 6, 0, 0, 1, 0, 0},
     8,
     STATUS_INVALID_PARAMETER},
    {"control_recipient",
     IOCTL_VTUSB_CONTROL_TRANSFER,
     {1, 2, 4, 0, 1, 0, 0, 0, 0, 0},
     8,
     STATUS_INVALID_PARAMETER},
    {"last_status_short", IOCTL_VTUSB_GET_LAST_STATUS, {}, 3, STATUS_UNSUCCESSFUL},
    {"iso_short", IOCTL_VTUSB_ISO_READ, Bytes(19), 64, STATUS_INVALID_PARAMETER},
    {"iso_index", IOCTL_VTUSB_ISO_READ, Words({6, 8, 4, 2, 2}), 80, STATUS_INVALID_PARAMETER},
    {"iso_bulk_pipe", IOCTL_VTUSB_ISO_READ, Words({0, 8, 4, 2, 2}), 80, STATUS_INVALID_PARAMETER},
    {"iso_zero_packets_per_urb", IOCTL_VTUSB_ISO_READ, Words({3, 8, 4, 0, 2}), 80,
     STATUS_INVALID_PARAMETER},
    {"iso_not_a_multiple", IOCTL_VTUSB_ISO_READ, Words({3, 8, 6, 2, 2}), 120, STATUS_UNSUCCESSFUL},
    {"iso_output_short", IOCTL_VTUSB_ISO_READ, Words({3, 8, 4, 2, 2}), 79, STATUS_UNSUCCESSFUL},
    {"iso_write_output_short", IOCTL_VTUSB_ISO_WRITE, Words({5, 8, 4, 2, 2}), 0,
     STATUS_UNSUCCESSFUL},
    {"iso_count_overflow", IOCTL_VTUSB_ISO_READ, Words({3, 0xFFFFFFF4, 0x10000, 1, 1}), 64,
     STATUS_UNSUCCESSFUL},
    {"version_short", IOCTL_VTUSB_GET_VERSION, {}, 5, STATUS_UNSUCCESSFUL},
    {"stream_start_short", IOCTL_VTUSB_START_STREAM, Bytes(19), 0, STATUS_INVALID_PARAMETER},
    {"stream_start_index_10", IOCTL_VTUSB_START_STREAM, Words({10, 8, 16, 2, 2}), 0,
     STATUS_INVALID_PARAMETER},
    {"stream_start_index_beyond_pipes", IOCTL_VTUSB_START_STREAM, Words({6, 8, 16, 2, 2}), 0,
     STATUS_INVALID_PARAMETER},
    {"stream_start_bulk_pipe", IOCTL_VTUSB_START_STREAM, Words({1, 8, 16, 2, 2}), 0,
     STATUS_INVALID_PARAMETER},
    {"stream_start_zero_urbs", IOCTL_VTUSB_START_STREAM, Words({3, 8, 16, 2, 0}), 0,
     STATUS_INVALID_PARAMETER},
    {"stream_start_ring_overflow", IOCTL_VTUSB_START_STREAM, Words({3, 1024, 0x400000, 2, 2}), 0,
     STATUS_INVALID_PARAMETER},
    {"stream_read_short", IOCTL_VTUSB_READ_STREAM, Bytes(19), 40, STATUS_INVALID_PARAMETER},
    {"stream_read_long", IOCTL_VTUSB_READ_STREAM, Bytes(21), 40, STATUS_INVALID_PARAMETER},
    {"stream_read_output_mismatch", IOCTL_VTUSB_READ_STREAM, Words({3, 8, 2, 0, 0}), 41,
     STATUS_INVALID_PARAMETER},
    {"stream_read_index", IOCTL_VTUSB_READ_STREAM, Words({10, 8, 2, 0, 0}), 40,
     STATUS_INVALID_PARAMETER},
    {"stream_read_zero_size", IOCTL_VTUSB_READ_STREAM, Words({3, 0, 2, 0, 0}), 24,
     STATUS_INVALID_PARAMETER},
    {"stream_read_not_streaming", IOCTL_VTUSB_READ_STREAM, Words({3, 8, 2, 0, 0}), 40,
     STATUS_UNSUCCESSFUL},
    {"set_feature_short", IOCTL_VTUSB_SET_FEATURE, Bytes(3), 0, STATUS_INVALID_PARAMETER},
    {"set_feature_long", IOCTL_VTUSB_SET_FEATURE, Bytes(5), 0, STATUS_INVALID_PARAMETER},
    {"unknown_code", 0x222010, Bytes(4), 4, STATUS_INVALID_PARAMETER},
    {"unknown_code_other_device", 0x00220000, {}, 0, STATUS_INVALID_PARAMETER},
};

INSTANTIATE_TEST_SUITE_P(EveryCode, SizeRules, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

class DeviceControl : public ::testing::Test {
 protected:
  Rig rig;
  std::vector<uint8_t> none;
};

TEST_F(DeviceControl, VersionNopAndFrameNumber) {
  std::vector<uint8_t> out(8, 0xEE);
  uint32_t got = 0;
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_VERSION, nullptr, 0, out.data(), 8, &got), STATUS_SUCCESS);
  EXPECT_EQ(got, 6u);
  // Only the first 6 of the 8 bytes are checked, because only 6 are returned.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6),
            (std::vector<uint8_t>{1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_NOP, nullptr, 0, nullptr, 0), STATUS_SUCCESS);

  rig.module.SetFrameNumber(0x12345);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_FRAME_NUMBER, nullptr, 0, out.data(), 4, &got),
            STATUS_SUCCESS);
  uint32_t frame;
  std::memcpy(&frame, out.data(), 4);
  EXPECT_EQ(frame, 0x12345u);
  EXPECT_EQ(got, 4u);
  // A frame number of 0 is reported as failure.
  rig.module.SetFrameNumber(0);
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_FRAME_NUMBER, nullptr, 0, out.data(), 4),
            STATUS_UNSUCCESSFUL);
}

TEST_F(DeviceControl, DescriptorsComeFromTheDevice) {
  std::vector<uint8_t> device(18);
  uint32_t got = 0;
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_DEVICE_DESCRIPTOR, nullptr, 0, device.data(), 18, &got),
            STATUS_SUCCESS);
  // 18 bytes is a full standard USB device descriptor; a smaller buffer gets a truncated copy.
  EXPECT_EQ(got, 18u);
  EXPECT_EQ(device, rig.module.DeviceDescriptor());
  std::vector<uint8_t> head(8);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_DEVICE_DESCRIPTOR, nullptr, 0, head.data(), 8, &got),
            STATUS_SUCCESS);
  EXPECT_EQ(got, 8u);

  std::vector<uint8_t> config = rig.module.ConfigurationDescriptor();
  // 20 spare bytes check that only the descriptor's own length is returned.
  std::vector<uint8_t> out(config.size() + 20);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_CONFIG_DESCRIPTOR, nullptr, 0, out.data(),
                      static_cast<uint32_t>(out.size()), &got),
            STATUS_SUCCESS);
  ASSERT_EQ(got, config.size());
  EXPECT_TRUE(std::equal(config.begin(), config.end(), out.begin()));

  StringRequest product{2, 0, 0x0409};
  std::vector<uint8_t> text(64);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_STRING_DESCRIPTOR, product, text, &got), STATUS_SUCCESS);
  std::u16string expected = u"Kivra USB module";
  // 2 header bytes (length and type) plus 2 bytes per UTF-16 character; index 2 + 2 × 15 holds the
  // 16th and last character.
  ASSERT_EQ(got, 2 + 2 * expected.size());
  EXPECT_EQ(text[1], USB_STRING_DESCRIPTOR_TYPE);
  EXPECT_EQ(text[2], 'K');
  EXPECT_EQ(text[2 + 2 * 15], 'e');
}

TEST_F(DeviceControl, InterfaceInfoFollowsTheSelectedAlternateSetting) {
  std::vector<uint8_t> out(512);
  uint32_t got = 0;
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_INTERFACE_INFO, none, out, &got), STATUS_SUCCESS);
  auto* info = reinterpret_cast<USBD_INTERFACE_INFORMATION*>(out.data());
  // Alternate setting 0 of interface 0 has six pipes, and the sixth is endpoint 0x06.
  EXPECT_EQ(got, GET_USBD_INTERFACE_SIZE(6));
  EXPECT_EQ(info->Length, got);
  EXPECT_EQ(info->NumberOfPipes, 6u);
  EXPECT_EQ(info->Pipes[5].EndpointAddress, 0x06);

  SelectInterfaceRequest alternate{0, 1};
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_SELECT_INTERFACE, alternate, none), STATUS_SUCCESS);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_INTERFACE_INFO, none, out, &got), STATUS_SUCCESS);
  EXPECT_EQ(got, GET_USBD_INTERFACE_SIZE(2));
  EXPECT_EQ(info->AlternateSetting, 1);
  EXPECT_EQ(info->NumberOfPipes, 2u);
  // Alternate 1 has only two pipes, so the stream start fails on the pipe index.
  StreamStart start{3, 8, 16, 2, 2};  // pipe 3 no longer exists
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, start, none), STATUS_INVALID_PARAMETER);

  SelectInterfaceRequest other{1, 0};
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_SELECT_INTERFACE, other, none), STATUS_SUCCESS);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_INTERFACE_INFO, none, out, &got), STATUS_SUCCESS);
  EXPECT_EQ(info->InterfaceNumber, 1);
  EXPECT_EQ(info->Pipes[0].PipeType, UsbdPipeTypeInterrupt);
}

TEST_F(DeviceControl, InterfaceInfoIsEmptyWhenUnconfigured) {
  // After a stop, interface info succeeds with no bytes, and selection is refused.
  ASSERT_EQ(rig.Stop(), STATUS_SUCCESS);
  std::vector<uint8_t> out(512);
  uint32_t got = 7;
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_INTERFACE_INFO, none, out, &got), STATUS_SUCCESS);
  EXPECT_EQ(got, 0u);
  SelectInterfaceRequest alternate{0, 1};
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_SELECT_INTERFACE, alternate, none), STATUS_UNSUCCESSFUL);
}

TEST_F(DeviceControl, VendorRequestsInAndOut) {
  rig.module.SetControlAnswer(0x42, {9, 8, 7});
  VendorRequest in{0x42, 0, 0x1234, 0x0002, 8, 1, 0};
  std::vector<uint8_t> out(8);
  uint32_t got = 0;
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_VENDOR_REQUEST, in, out, &got), STATUS_SUCCESS);
  // The device answers 3 of the 8 bytes asked for, and only those 3 are counted.
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[2], 7);

  VendorRequest one{0x43, 0, 5, 6, 1, 0, 0xA5};
  // An out request returns no bytes, and its data byte 0xA5 is what the device receives.
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_VENDOR_REQUEST, one, none, &got), STATUS_SUCCESS);
  EXPECT_EQ(got, 0u);
  VendorRequest four{0x44, 0, 0, 0, 4, 0, 0xA5};
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_VENDOR_REQUEST, four, none), STATUS_SUCCESS);

  auto log = rig.module.ControlLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].function, URB_FUNCTION_VENDOR_DEVICE);
  EXPECT_TRUE(log[0].in);
  EXPECT_EQ(log[0].value, 0x1234);
  EXPECT_EQ(log[1].data, (std::vector<uint8_t>{0xA5}));
  EXPECT_EQ(log[1].value, 5);
  EXPECT_EQ(log[1].index, 6);
  EXPECT_FALSE(log[2].in);
  // A four-byte out request is logged with the payload 0, 1, 2, 3.
  EXPECT_EQ(log[2].data, (std::vector<uint8_t>{0, 1, 2, 3}));
}

TEST_F(DeviceControl, ControlTransfersMapTypeAndRecipientToTheUrbFunction) {
  struct Case {
    uint8_t type, recipient;
    USHORT function;
  };
  // Type 1 maps to the class URB functions and type 2 to the vendor ones, for device, interface,
  // endpoint and other recipients in that order.
  const Case cases[] = {{1, 0, 0x1A}, {1, 1, 0x1B}, {1, 2, 0x1C}, {1, 3, 0x1F},
                        {2, 0, 0x17}, {2, 1, 0x18}, {2, 2, 0x19}, {2, 3, 0x20}};
  rig.module.SetControlAnswer(0x10, {1, 2, 3, 4, 5});
  for (const Case& c : cases) {
    ControlRequest request{1, c.type, c.recipient, 0, 0x10, 0, 0x0102, 0x0304};
    std::vector<uint8_t> out(4);
    uint32_t got = 0;
    ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_CONTROL_TRANSFER, request, out, &got), STATUS_SUCCESS);
    // The device offers 5 bytes, but only the 4 that fit the output are returned.
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4}));
    auto log = rig.module.ControlLog();
    EXPECT_EQ(log.back().function, c.function);
    EXPECT_TRUE(log.back().in);
    EXPECT_EQ(log.back().value, 0x0102);
    EXPECT_EQ(log.back().index, 0x0304);
  }
  ControlRequest write{0, 2, 0, 0, 0x11, 0, 0, 0};
  std::vector<uint8_t> payload{7, 7};
  // For an out transfer, the data comes from the buffer passed in the output position.
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_CONTROL_TRANSFER, write, payload), STATUS_SUCCESS);
  EXPECT_FALSE(rig.module.ControlLog().back().in);
  EXPECT_EQ(rig.module.ControlLog().back().data, payload);
}

TEST_F(DeviceControl, FailedUrbStatusIsKeptForTheLastStatusRequest) {
  rig.module.StallControl(true);
  ControlRequest request{1, 2, 0, 0, 1, 0, 0, 0};
  std::vector<uint8_t> out(4);
  // A stalled control transfer fails, and its USBD status stays available for GET_LAST_STATUS.
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_CONTROL_TRANSFER, request, out), STATUS_UNSUCCESSFUL);
  uint32_t got = 0;
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_GET_LAST_STATUS, none, out, &got), STATUS_SUCCESS);
  int32_t last;
  std::memcpy(&last, out.data(), 4);
  EXPECT_EQ(last, USBD_STATUS_STALL_PID);
  EXPECT_EQ(got, 4u);
}

TEST_F(DeviceControl, SetFeatureReportsTheDevicesAnswer) {
  FeatureRequest feature{1, 0};
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_SET_FEATURE, feature, none), STATUS_SUCCESS);
  auto log = rig.module.ControlLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].function, URB_FUNCTION_SET_FEATURE_TO_DEVICE);
  EXPECT_EQ(log[0].value, 1);
  rig.module.StallControl(true);
  // Set-feature reports the device's stall as failure.
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_SET_FEATURE, feature, none), STATUS_UNSUCCESSFUL);
}

TEST_F(DeviceControl, ResetPipeClearsAStallAndAbortAndPortResetReachTheDevice) {
  rig.module.Stall(0x81);
  uint32_t index = 0;
  // Pipe index 0 is endpoint 0x81, and index 2 is 0x83.
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_RESET_PIPE, &index, 4, nullptr, 0), STATUS_SUCCESS);
  EXPECT_FALSE(rig.module.Stalled(0x81));
  EXPECT_EQ(rig.module.PipeResets(0x81), 1);
  index = 2;
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_ABORT_PIPE, &index, 4, nullptr, 0), STATUS_SUCCESS);
  EXPECT_EQ(rig.module.Aborts(0x83), 1);
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_RESET_PORT, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
  EXPECT_EQ(rig.module.PortResets(), 1);
}

}  // namespace
}  // namespace vtusb

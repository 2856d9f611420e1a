/*
 * Each test gets a started device with an open handle through the fixture. The tests cover bulk
 * and interrupt transfers in both directions, time-outs, the recovery sequence after a stalled
 * transfer, one-shot isochronous reads and writes, and an isochronous read after the device is
 * gone. An isochronous answer holds count × size bytes of data followed by one 12-byte descriptor
 * per packet, and DescriptorAt reads descriptor k from that tail.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "rig.hpp"

namespace vtusb {
namespace {

using namespace wdm;

// These are pipe indexes. The tests show them served by endpoints 0x81, 0x02, 0x83, 0x84 and 0x06
// in that order.
constexpr uint32_t kBulkIn = 0, kBulkOut = 1, kInterruptIn = 2, kIsoIn = 3, kIsoOut = 5;

IsoPacketDescriptor DescriptorAt(const std::vector<uint8_t>& out, size_t data_bytes, size_t k) {
  IsoPacketDescriptor d;
  std::memcpy(&d, out.data() + data_bytes + k * sizeof d, sizeof d);
  return d;
}

class Transfers : public ::testing::Test {
 protected:
  Rig rig;
};

TEST_F(Transfers, BulkAndInterruptMoveDataBothWays) {
  rig.module.QueueIn(0x81, {1, 2, 3, 4, 5});
  PipeTransfer read{kBulkIn, 1000};
  // The buffer has room for 16 bytes but only 5 are queued. Short transfers are allowed, so the
  // read completes with 5.
  std::vector<uint8_t> out(16);
  uint32_t got = 0;
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_READ, read, out, &got), STATUS_SUCCESS);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(out[4], 5);

  std::vector<uint8_t> payload{9, 8, 7};
  PipeTransfer write{kBulkOut, 1000};
  // For a write, the payload travels as the request's output buffer, which the driver hands to the
  // bus through its MDL.
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_WRITE, write, payload, &got), STATUS_SUCCESS);
  EXPECT_EQ(got, 3u);
  ASSERT_EQ(rig.module.Written(0x02).size(), 1u);
  EXPECT_EQ(rig.module.Written(0x02)[0], payload);

  rig.module.QueueIn(0x83, {0x55});
  PipeTransfer interrupt{kInterruptIn, 1000};
  std::vector<uint8_t> small(1);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_READ, interrupt, small, &got), STATUS_SUCCESS);
  EXPECT_EQ(small[0], 0x55);
}

TEST_F(Transfers, ATimeoutThatExpiresCancelsAndLosesNoLaterData) {
  PipeTransfer read{kBulkIn, 50};
  std::vector<uint8_t> out(16);
  // got starts at 9 to show that a time-out reports 0 bytes.
  uint32_t got = 9;
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_READ, read, out, &got), STATUS_TIMEOUT);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(rig.bus.PendingTransfers(), 0u);  // the cancelled transfer left the bus
  EXPECT_EQ(rig.module.PortResets(), 0);      // a time-out is not a failed transfer

  read.timeout_ms = 0;
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_READ, read, out, &got), STATUS_TIMEOUT);

  // Data queued after the timed-out reads arrives whole at the next read, so the cancelled
  // transfers did not consume it.
  rig.module.QueueIn(0x81, {42});
  read.timeout_ms = 1000;
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_READ, read, out, &got), STATUS_SUCCESS);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(out[0], 42);
}

TEST_F(Transfers, AWriteTheDeviceDoesNotTakeTimesOut) {
  rig.module.HoldOut(0x02, true);
  std::vector<uint8_t> payload{1, 2};
  PipeTransfer write{kBulkOut, 20};
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_WRITE, write, payload), STATUS_TIMEOUT);
  EXPECT_TRUE(rig.module.Written(0x02).empty());
}

TEST_F(Transfers, AFailedTransferRecoversThePipeAndReportsTheFailure) {
  rig.module.Stall(0x81);
  PipeTransfer read{kBulkIn, 1000};
  std::vector<uint8_t> out(8);
  uint32_t got = 0;
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_READ, read, out, &got), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(got, 0u);
  // A stall triggers one abort, one port reset and one pipe reset. The stall is cleared, and the
  // USBD status is kept in LastUsbdStatus.
  EXPECT_EQ(rig.module.Aborts(0x81), 1);
  EXPECT_EQ(rig.module.PortResets(), 1);
  EXPECT_EQ(rig.module.PipeResets(0x81), 1);
  EXPECT_FALSE(rig.module.Stalled(0x81));
  EXPECT_EQ(rig.ext()->LastUsbdStatus, USBD_STATUS_STALL_PID);
}

TEST_F(Transfers, IsochronousReadDeliversEveryPacketWithItsDescriptor) {
  // 24 packets at 4 per URB make 6 chunks carried through 3 URBs, so the URBs are reused. Packet 5
  // reports an error status and packet 6 is only 10 bytes long.
  constexpr uint32_t kSize = 256, kCount = 24, kPerUrb = 4, kUrbs = 3;
  rig.module.SetIsoSource(0x84, [](uint64_t sequence, ULONG max_length) {
    IsoPacket p = CountingPacket(sequence, max_length);
    if (sequence == 5) p.status = USBD_STATUS_DEV_NOT_RESPONDING;
    if (sequence == 6) p.data.resize(10);
    return p;
  });
  IsoTransfer t{kIsoIn, kSize, kCount, kPerUrb, kUrbs};
  std::vector<uint8_t> out(kCount * (kSize + 12));
  uint32_t got = 0;
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_ISO_READ, t, out, &got), STATUS_SUCCESS);
  // Even with the short packet, the full size is reported because every packet keeps its fixed
  // data slot.
  EXPECT_EQ(got, out.size());
  for (uint32_t k = 0; k < kCount; ++k) {
    uint32_t sequence;
    std::memcpy(&sequence, out.data() + k * kSize, 4);
    EXPECT_EQ(sequence, k) << "packets arrive in order across URBs";
    IsoPacketDescriptor d = DescriptorAt(out, kCount * kSize, k);
    // The offset is measured within the URB. For example, packet 6 gives (6 % 4) × 256 = 512.
    EXPECT_EQ(d.offset, (k % kPerUrb) * kSize);
    EXPECT_EQ(d.length, k == 6 ? 10u : kSize);
    EXPECT_EQ(d.status, k == 5 ? USBD_STATUS_DEV_NOT_RESPONDING : 0);
  }
}

TEST_F(Transfers, IsochronousWriteSendsTheBufferInOrder) {
  constexpr uint32_t kSize = 64, kCount = 8;
  IsoTransfer t{kIsoOut, kSize, kCount, 2, 2};
  std::vector<uint8_t> buffer(kCount * (kSize + 12));
  // Each packet's bytes are set to its own index, so the order of the sent data can be checked.
  for (uint32_t i = 0; i < kCount * kSize; ++i) buffer[i] = static_cast<uint8_t>(i / kSize);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_ISO_WRITE, t, buffer), STATUS_SUCCESS);
  std::vector<uint8_t> sent = rig.module.IsoWritten(0x06);
  ASSERT_EQ(sent.size(), kCount * kSize);
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), buffer.begin()));
}

TEST_F(Transfers, IsochronousReadOfAGoneDeviceMarksUnreachedPackets) {
  rig.bus.Unplug(rig.pdo);
  IsoTransfer t{kIsoIn, 16, 4, 2, 1};
  std::vector<uint8_t> out(4 * (16 + 12));
  // Unplugging before the read means no packet is reached, and every descriptor is marked as not
  // accessed by hardware.
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_ISO_READ, t, out), STATUS_DEVICE_NOT_CONNECTED);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(DescriptorAt(out, 4 * 16, k).status, USBD_STATUS_ISO_NOT_ACCESSED_BY_HW);
  }
}

}  // namespace
}  // namespace vtusb

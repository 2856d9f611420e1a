/*
 * These tests cover continuous isochronous streams. START_STREAM begins filling a ring for one
 * pipe, READ_STREAM takes packets from it, and STOP_STREAM ends the streaming. ReadStream splits
 * each answer into all the packet data first, followed by one 12-byte descriptor per packet. Each
 * packet is identified by the sequence in its first bytes and compared with the counting packet
 * for that sequence. ExpectWholeChunksInOrder requires packets to be whole and ascending, with
 * gaps allowed only at chunk boundaries. IsoGate freezes production at a known count, and
 * WaitStreamGone polls until the driver no longer has a stream on the pipe.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "rig.hpp"

namespace vtusb {
namespace {

using namespace wdm;

// These are the pipe indexes of the two isochronous IN pipes. The tests feed them from endpoints
// 0x84 and 0x85.
constexpr uint32_t kIsoIn = 3, kIsoIn2 = 4;

struct Packet {
  uint32_t sequence;
  bool whole;  // content matches the packet the device sent for that sequence
  IsoPacketDescriptor descriptor;
};

// Reads up to `count` packets of `size` bytes from a stream and splits the answer.
NTSTATUS ReadStream(Rig& rig, uint32_t pipe, uint32_t size, uint32_t count,
                    std::vector<Packet>* packets) {
  StreamRead request{pipe, size, count, {0, 0}};
  // Each packet needs its data slot plus a 12-byte descriptor. For example, 16 packets of 512
  // bytes need 16 × 524 = 8384 bytes.
  std::vector<uint8_t> out(count * (size + 12));
  uint32_t got = 0;
  NTSTATUS status = rig.Ioctl(IOCTL_VTUSB_READ_STREAM, request, out, &got);
  if (!NT_SUCCESS(status)) return status;
  // The number of packets is derived from the returned length. For example, 1048 bytes of 512-byte
  // packets gives n = 2.
  const uint32_t n = got / (size + 12);
  EXPECT_EQ(got, n * (size + 12)) << "data and descriptors always come in pairs";
  for (uint32_t k = 0; k < n; ++k) {
    Packet p;
    const uint8_t* data = out.data() + k * size;
    // The sequence is read from the packet's first four bytes, and the whole packet is compared
    // with the counting packet for that sequence, so a torn or mixed packet shows up as not whole.
    std::memcpy(&p.sequence, data, 4);
    IsoPacket expected = CountingPacket(p.sequence, size);
    p.whole = std::memcmp(data, expected.data.data(), size) == 0;
    // All n data slots come first, so descriptor k starts at n × size + k × 12.
    std::memcpy(&p.descriptor, out.data() + n * size + k * 12, 12);
    packets->push_back(p);
  }
  return status;
}

void ExpectWholeChunksInOrder(const std::vector<Packet>& packets, uint32_t size, uint32_t per_urb) {
  for (size_t i = 0; i < packets.size(); ++i) {
    const Packet& p = packets[i];
    ASSERT_TRUE(p.whole) << "torn packet at " << i;
    ASSERT_EQ(p.descriptor.length, size);
    ASSERT_EQ(p.descriptor.status, 0);
    // The offset is measured within the packet's URB. For example, sequence 13 with 8 packets per
    // URB and 512-byte packets gives 5 × 512 = 2560.
    ASSERT_EQ(p.descriptor.offset, (p.sequence % per_urb) * size);
    if (i > 0) {
      ASSERT_GT(p.sequence, packets[i - 1].sequence) << "out of order at " << i;
      // A gap is allowed only where a new chunk begins, so the sequence after a jump must be a
      // multiple of the per-URB count.
      if (p.sequence != packets[i - 1].sequence + 1) {
        ASSERT_EQ(p.sequence % per_urb, 0u) << "a drop split a chunk at " << i;
      }
    }
  }
}

// Waits until the driver has let go of the stream on a pipe; a stream that keeps running
// fails the test instead of hanging it.
void WaitStreamGone(Rig& rig, uint32_t pipe, uint32_t size, bool others_stopped = true) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<Packet> ignored;
  // Only STATUS_UNSUCCESSFUL means there is no stream on the pipe. A successful read, even an
  // empty one, keeps the loop polling.
  while (ReadStream(rig, pipe, size, 1, &ignored) != STATUS_UNSUCCESSFUL) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "stream on pipe " << pipe;
    std::this_thread::yield();
  }
  // Pass false while another pipe's stream is meant to keep running, because that stream keeps
  // PendingIo above 1 and WaitIdle would time out.
  if (others_stopped) {
    ASSERT_TRUE(rig.WaitIdle()) << "a stream still holds the device";
  }
}

TEST(Streaming, AConcurrentReaderGetsWholePacketsInOrderOrWholeChunksDropped) {
  Rig rig;
  constexpr uint32_t kSize = 512, kPerUrb = 8, kTarget = 4000;
  size_t blocks = DriverPoolBlocks();
  StreamStart start{kIsoIn, kSize, 64, kPerUrb, 4};
  std::vector<uint8_t> none;
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, start, none), STATUS_SUCCESS);

  std::vector<Packet> packets;
  // Reading continues until a packet with sequence 4000 or later arrives.
  std::thread reader([&] {
    while (packets.empty() || packets.back().sequence < kTarget) {
      ASSERT_EQ(ReadStream(rig, kIsoIn, kSize, 16, &packets), STATUS_SUCCESS);
    }
  });
  reader.join();
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_STOP_STREAM, none, none), STATUS_SUCCESS);
  WaitStreamGone(rig, kIsoIn, kSize);

  ExpectWholeChunksInOrder(packets, kSize, kPerUrb);
  EXPECT_EQ(DriverPoolBlocks(), blocks) << "the stream freed its rings, URBs and requests";
}

TEST(Streaming, AFullRingDropsWholeChunksAndAShortReadReturnsWhatIsThere) {
  Rig rig;
  // The ring holds 16 packets, which is four chunks of four. Chunks starting at 16 and 20 find the
  // ring full and are dropped whole, and packet 24 holds the bus.
  IsoGate gate(24);  // four chunks fill the ring; the fifth and sixth find it full
  rig.module.SetIsoSource(0x84, gate.Source());
  constexpr uint32_t kSize = 64, kPerUrb = 4;
  StreamStart start{kIsoIn, kSize, 16, kPerUrb, 2};
  std::vector<uint8_t> none;
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, start, none), STATUS_SUCCESS);
  gate.WaitHeld();

  std::vector<Packet> packets;
  ASSERT_EQ(ReadStream(rig, kIsoIn, kSize, 12, &packets), STATUS_SUCCESS);
  ASSERT_EQ(packets.size(), 12u);
  ASSERT_EQ(ReadStream(rig, kIsoIn, kSize, 12, &packets), STATUS_SUCCESS);
  // The second read asked for 12 packets but got the remaining 4. A short read returns what the
  // ring holds.
  ASSERT_EQ(packets.size(), 16u) << "only four packets were left";
  for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(packets[k].sequence, k);
  ExpectWholeChunksInOrder(packets, kSize, kPerUrb);
  ASSERT_EQ(ReadStream(rig, kIsoIn, kSize, 12, &packets), STATUS_SUCCESS);
  // The ring is empty and the source is held, so the read succeeds with nothing in it.
  EXPECT_EQ(packets.size(), 16u) << "packets 16 to 23 were dropped";

  StreamRead too_many{kIsoIn, kSize, 17, {0, 0}};
  std::vector<uint8_t> out(17 * (kSize + 12));
  // got starts at 5 to show that the driver really writes 0 here.
  uint32_t got = 5;
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_READ_STREAM, too_many, out, &got), STATUS_SUCCESS);
  EXPECT_EQ(got, 0u) << "a read above the ring capacity takes nothing";

  // A packet size other than the stream's own is rejected.
  StreamRead other_size{kIsoIn, 32, 2, {0, 0}};
  std::vector<uint8_t> small(2 * (32 + 12));
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_READ_STREAM, other_size, small), STATUS_INVALID_PARAMETER);
  // A second start on a pipe that already streams is refused with STATUS_DEVICE_BUSY.
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, start, none), STATUS_DEVICE_BUSY);

  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_STOP_STREAM, none, none), STATUS_SUCCESS);
  // The stream is stopped before the gate opens, so the held packet completes into a stream that
  // is already ending.
  gate.Open();
  WaitStreamGone(rig, kIsoIn, kSize);
}

TEST(Streaming, TwoPipesKeepSeparateRings) {
  Rig rig;
  auto marked = [](uint8_t mark) {
    return [mark](uint64_t sequence, ULONG max_length) {
      IsoPacket p = CountingPacket(sequence, max_length);
      // Every byte after the sequence is marked with the value of its endpoint, so a packet that
      // lands in the other pipe's ring is caught at byte 4.
      std::fill(p.data.begin() + 4, p.data.end(), mark);
      return p;
    };
  };
  rig.module.SetIsoSource(0x84, marked(0x84));
  rig.module.SetIsoSource(0x85, marked(0x85));
  std::vector<uint8_t> none;
  StreamStart first{kIsoIn, 128, 32, 4, 2};
  StreamStart second{kIsoIn2, 128, 32, 4, 2};
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, first, none), STATUS_SUCCESS);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, second, none), STATUS_SUCCESS);
  for (uint32_t pipe : {kIsoIn, kIsoIn2}) {
    const uint8_t mark = pipe == kIsoIn ? 0x84 : 0x85;
    int seen = 0;
    while (seen < 40) {
      StreamRead request{pipe, 128, 8, {0, 0}};
      std::vector<uint8_t> out(8 * (128 + 12));
      uint32_t got = 0;
      ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_READ_STREAM, request, out, &got), STATUS_SUCCESS);
      for (uint32_t k = 0; k < got / (128 + 12); ++k) {
        ASSERT_EQ(out[k * 128 + 4], mark) << "pipe " << pipe;
        ++seen;
      }
    }
  }
  // A single STOP_STREAM with no input ends both pipes' streams, as the two waits below expect.
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_STOP_STREAM, none, none), STATUS_SUCCESS);
  WaitStreamGone(rig, kIsoIn, 128);
  WaitStreamGone(rig, kIsoIn2, 128);
}

TEST(Streaming, AStoppedStreamStaysStoppedWhenAnotherPipeStarts) {
  Rig rig;
  IsoGate gate(8);
  rig.module.SetIsoSource(0x84, gate.Source());
  std::vector<uint8_t> none;
  StreamStart first{kIsoIn, 64, 32, 4, 2};
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, first, none), STATUS_SUCCESS);
  // The first stream is stopped while its source sits held at packet 8. Starting the second stream
  // must not revive it once the gate opens.
  gate.WaitHeld();
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_STOP_STREAM, none, none), STATUS_SUCCESS);
  StreamStart second{kIsoIn2, 64, 32, 4, 2};
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, second, none), STATUS_SUCCESS);
  gate.Open();
  // The second stream is still running here, so the device is not expected to be idle.
  WaitStreamGone(rig, kIsoIn, 64, false);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_STOP_STREAM, none, none), STATUS_SUCCESS);
  WaitStreamGone(rig, kIsoIn2, 64);
}

}  // namespace
}  // namespace vtusb

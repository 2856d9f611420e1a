// Streams 100 000 isochronous packets of 1 024 bytes from the simulated module through the
// bus, the driver's rings and the device-control interface to a client that reads as fast
// as it can, and prints the delivered rate and the packets the full ring dropped.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "rig.hpp"

namespace {

constexpr uint32_t kPackets = 100000;
constexpr uint32_t kPacketSize = 1024;
constexpr uint32_t kRingPackets = 4096;
constexpr uint32_t kPacketsPerUrb = 32;
constexpr uint32_t kUrbs = 8;
constexpr uint32_t kReadPackets = 1024;
constexpr uint32_t kIsoPipe = 3;

}  // namespace

int main() {
  using namespace vtusb;
  Rig rig;
  IsoGate gate(kPackets);  // the module sends exactly kPackets, then holds
  rig.module.SetIsoSource(0x84, gate.Source());

  std::vector<uint8_t> out(kReadPackets * (kPacketSize + kIsoDescriptorSize));
  const StreamRead read{kIsoPipe, kPacketSize, kReadPackets, {0, 0}};
  const StreamStart start{kIsoPipe, kPacketSize, kRingPackets, kPacketsPerUrb, kUrbs};
  std::vector<uint8_t> none;

  auto begin = std::chrono::steady_clock::now();
  if (rig.Ioctl(IOCTL_VTUSB_START_STREAM, start, none) != STATUS_SUCCESS) {
    std::fprintf(stderr, "vtusb_bench: stream did not start\n");
    return 1;
  }
  uint64_t delivered = 0;
  uint32_t last_sequence = 0;
  bool out_of_order = false;
  for (;;) {
    // Once the module holds, nothing more is written: an empty read after that ends the run.
    const bool produced_all = gate.Held();
    uint32_t got = 0;
    if (rig.Ioctl(IOCTL_VTUSB_READ_STREAM, &read, sizeof read, out.data(),
                  static_cast<uint32_t>(out.size()), &got) != STATUS_SUCCESS) {
      std::fprintf(stderr, "vtusb_bench: read failed\n");
      return 1;
    }
    const uint32_t packets = got / (kPacketSize + kIsoDescriptorSize);
    for (uint32_t k = 0; k < packets; ++k) {
      uint32_t sequence;
      std::memcpy(&sequence, out.data() + k * kPacketSize, sizeof sequence);
      if (delivered > 0 && sequence <= last_sequence) out_of_order = true;
      last_sequence = sequence;
      ++delivered;
    }
    if (packets == 0 && produced_all) break;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  rig.Ioctl(IOCTL_VTUSB_STOP_STREAM, none, none);
  gate.Open();

  if (out_of_order) std::fprintf(stderr, "vtusb_bench: packets out of order\n");
  std::printf("vtusb stream_mb_per_s=%.1f dropped=%llu\n",
              static_cast<double>(delivered) * kPacketSize / 1e6 / seconds,
              static_cast<unsigned long long>(kPackets - delivered));
  return out_of_order ? 1 : 0;
}

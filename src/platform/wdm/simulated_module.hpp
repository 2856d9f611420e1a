// A simulated USB measurement module: its descriptors and the behaviour of its endpoints,
// scripted by tests. The bus driver (UsbBus) moves URBs between it and the function driver.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "usb.hpp"

namespace wdm {

struct EndpointSpec {
  UCHAR address;  // bit 7 set = IN
  USBD_PIPE_TYPE type;
  USHORT max_packet;
  UCHAR interval;
};

struct InterfaceSpec {
  UCHAR number;
  UCHAR alternate;
  UCHAR interface_class;
  std::vector<EndpointSpec> endpoints;
};

struct ModuleSpec {
  USHORT vendor;
  USHORT product;
  USHORT release;
  USHORT language;
  std::map<UCHAR, std::u16string> strings;  // index -> text (index 0 is the language list)
  std::vector<InterfaceSpec> interfaces;
};

// Interface 0 alternate 0: bulk IN 0x81, bulk OUT 0x02, interrupt IN 0x83, isochronous IN 0x84
// and 0x85, isochronous OUT 0x06. Interface 0 alternate 1: bulk IN 0x81 and OUT 0x02 only.
// Interface 1: interrupt IN 0x87.
ModuleSpec KivraModuleSpec(USHORT product = 0x0DAD);

struct IsoPacket {
  std::vector<uint8_t> data;
  USBD_STATUS status = USBD_STATUS_SUCCESS;
};
// Produces packet number `sequence` of an isochronous IN endpoint, at most max_length bytes.
using IsoSource = std::function<IsoPacket(uint64_t sequence, ULONG max_length)>;
// The default source: every packet is full; it starts with its sequence number (32 bits,
// little-endian) and continues with bytes (sequence + i) & 0xFF.
IsoPacket CountingPacket(uint64_t sequence, ULONG max_length);

struct ControlRecord {
  USHORT function;  // URB function
  bool in;
  UCHAR request;
  USHORT value;
  USHORT index;
  std::vector<uint8_t> data;  // what was sent (OUT) or answered (IN)
};

class SimulatedModule {
 public:
  explicit SimulatedModule(ModuleSpec spec = KivraModuleSpec());

  const ModuleSpec& spec() const { return spec_; }
  std::vector<uint8_t> DeviceDescriptor() const;
  std::vector<uint8_t> ConfigurationDescriptor() const;
  std::optional<std::vector<uint8_t>> StringDescriptor(UCHAR index, USHORT language) const;
  const EndpointSpec* FindEndpoint(UCHAR interface_number, UCHAR alternate, UCHAR address) const;
  const InterfaceSpec* FindInterface(UCHAR number, UCHAR alternate) const;

  // ---- scripting, safe from any thread ----
  void QueueIn(UCHAR endpoint, std::vector<uint8_t> message);
  std::vector<std::vector<uint8_t>> Written(UCHAR endpoint) const;
  void HoldOut(UCHAR endpoint, bool hold);
  void Stall(UCHAR endpoint);
  bool Stalled(UCHAR endpoint) const;
  void SetIsoSource(UCHAR endpoint, IsoSource source);
  std::vector<uint8_t> IsoWritten(UCHAR endpoint) const;
  void SetControlAnswer(UCHAR request, std::vector<uint8_t> answer);
  void StallControl(bool stall);
  std::vector<ControlRecord> ControlLog() const;
  void SetFrameNumber(ULONG frame);
  ULONG FrameNumber() const;
  int PortResets() const;
  int PipeResets(UCHAR endpoint) const;
  int Aborts(UCHAR endpoint) const;
  bool Present() const;

  // ---- used by the bus ----
  // Called (outside the module's lock) whenever scripted IN data or an endpoint state changes.
  void SetListener(std::function<void()> listener);
  void MarkUnplugged();
  bool HasInData(UCHAR endpoint) const;
  bool OutHeld(UCHAR endpoint) const;
  // Copies the next IN message into buffer; returns bytes or a failing status.
  USBD_STATUS ReadIn(UCHAR endpoint, uint8_t* buffer, ULONG length, ULONG* transferred);
  USBD_STATUS WriteOut(UCHAR endpoint, const uint8_t* data, ULONG length);
  IsoPacket NextIsoPacket(UCHAR endpoint, ULONG max_length);
  void IsoOut(UCHAR endpoint, const uint8_t* data, ULONG length);
  ULONG AdvanceFrames(ULONG count);
  USBD_STATUS Control(const ControlRecord& request, uint8_t* buffer, ULONG length,
                      ULONG* transferred);
  void ResetPipe(UCHAR endpoint);
  void CountAbort(UCHAR endpoint);
  void ResetPort();

 private:
  struct EndpointState {
    std::deque<std::vector<uint8_t>> in_queue;
    std::vector<std::vector<uint8_t>> written;
    std::vector<uint8_t> iso_written;
    bool hold_out = false;
    bool stalled = false;
    IsoSource source;
    uint64_t iso_sequence = 0;
    int resets = 0;
    int aborts = 0;
  };

  void Notify();

  ModuleSpec spec_;
  mutable std::mutex lock_;
  std::map<UCHAR, EndpointState> endpoints_;
  std::map<UCHAR, std::vector<uint8_t>> control_answers_;
  std::vector<ControlRecord> control_log_;
  bool stall_control_ = false;
  ULONG frame_ = 1000;
  int port_resets_ = 0;
  bool present_ = true;
  std::function<void()> listener_;
};

}  // namespace wdm

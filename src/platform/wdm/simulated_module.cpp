/*
 * Implements a scripted USB device. A ModuleSpec supplies the bytes that DeviceDescriptor,
 * ConfigurationDescriptor and StringDescriptor build. A map of EndpointState, keyed by endpoint
 * address and created on first use, holds queued IN messages, recorded OUT writes, isochronous
 * sources and sinks, stall and hold flags, and counters. Test-side scripting calls and bus-side
 * transfer calls all take the same mutex. Calls that add IN data or change hold or stall state
 * call the listener only after that mutex is released, so the listener can call back into the
 * module without blocking on it.
 */
#include "simulated_module.hpp"

#include <algorithm>
#include <cstring>

namespace wdm {

ModuleSpec KivraModuleSpec(USHORT product) {
  ModuleSpec spec;
  spec.vendor = 0x04D8;
  spec.product = product;
  spec.release = 0x0102;
  spec.language = 0x0409;
  spec.strings = {{1, u"Kivra Systems"}, {2, u"Kivra USB module"}, {3, u"KV000123"}};
  // Entries read {number, alternate, class, endpoints}, and endpoints read {address, type, max
  // packet, interval}. Both alternates of interface 0 use addresses 0x81 and 0x02, and runtime
  // state is keyed by address alone, so both alternates share one EndpointState per address.
  spec.interfaces = {
      {0,
       0,
       0xFF,
       {{0x81, UsbdPipeTypeBulk, 512, 0},
        {0x02, UsbdPipeTypeBulk, 512, 0},
        {0x83, UsbdPipeTypeInterrupt, 16, 4},
        {0x84, UsbdPipeTypeIsochronous, 1024, 1},
        {0x85, UsbdPipeTypeIsochronous, 1024, 1},
        {0x06, UsbdPipeTypeIsochronous, 1024, 1}}},
      {0, 1, 0xFF, {{0x81, UsbdPipeTypeBulk, 512, 0}, {0x02, UsbdPipeTypeBulk, 512, 0}}},
      {1, 0, 0xFF, {{0x87, UsbdPipeTypeInterrupt, 8, 10}}},
  };
  return spec;
}

// Bytes 0 to 3 hold the low 32 bits of the sequence, least significant first; the other bytes hold
// (sequence + i) & 0xFF. For example, sequence 258 and max_length 6 give 02 01 00 00 06 07. When
// max_length is below 4, the sequence number is cut short.
IsoPacket CountingPacket(uint64_t sequence, ULONG max_length) {
  IsoPacket packet;
  packet.data.resize(max_length);
  for (ULONG i = 0; i < max_length; ++i) {
    packet.data[i] = i < 4 ? static_cast<uint8_t>(sequence >> (8 * i))
                           : static_cast<uint8_t>((sequence + i) & 0xFF);
  }
  return packet;
}

SimulatedModule::SimulatedModule(ModuleSpec spec) : spec_(std::move(spec)) {}

// String indexes 1, 2 and 3 match the keys that KivraModuleSpec puts in spec_.strings. The struct
// is copied byte for byte, so the result is exactly sizeof(USB_DEVICE_DESCRIPTOR) bytes long.
std::vector<uint8_t> SimulatedModule::DeviceDescriptor() const {
  USB_DEVICE_DESCRIPTOR d{};
  d.bLength = sizeof d;
  d.bDescriptorType = USB_DEVICE_DESCRIPTOR_TYPE;
  d.bcdUSB = 0x0200;
  d.bMaxPacketSize0 = 64;
  d.idVendor = spec_.vendor;
  d.idProduct = spec_.product;
  d.bcdDevice = spec_.release;
  d.iManufacturer = 1;
  d.iProduct = 2;
  d.iSerialNumber = 3;
  d.bNumConfigurations = 1;
  std::vector<uint8_t> out(sizeof d);
  std::memcpy(out.data(), &d, sizeof d);
  return out;
}

std::vector<uint8_t> SimulatedModule::ConfigurationDescriptor() const {
  // Room for the header is reserved first. The header is written last, because wTotalLength needs
  // the final size.
  std::vector<uint8_t> out(sizeof(USB_CONFIGURATION_DESCRIPTOR));
  UCHAR interfaces = 0;
  for (const auto& i : spec_.interfaces) {
    // bNumInterfaces counts only alternate 0 entries. KivraModuleSpec therefore yields 2, even
    // though 3 interface descriptors and 9 endpoint descriptors follow.
    if (i.alternate == 0) ++interfaces;
    USB_INTERFACE_DESCRIPTOR d{sizeof(USB_INTERFACE_DESCRIPTOR),
                               USB_INTERFACE_DESCRIPTOR_TYPE,
                               i.number,
                               i.alternate,
                               static_cast<UCHAR>(i.endpoints.size()),
                               i.interface_class,
                               0,
                               0,
                               0};
    auto* p = reinterpret_cast<uint8_t*>(&d);
    out.insert(out.end(), p, p + sizeof d);
    for (const auto& e : i.endpoints) {
      USB_ENDPOINT_DESCRIPTOR ed{sizeof(USB_ENDPOINT_DESCRIPTOR),
                                 USB_ENDPOINT_DESCRIPTOR_TYPE,
                                 e.address,
                                 static_cast<UCHAR>(e.type),
                                 e.max_packet,
                                 e.interval};
      auto* q = reinterpret_cast<uint8_t*>(&ed);
      out.insert(out.end(), q, q + sizeof ed);
    }
  }
  // out.size() now covers the header plus every appended descriptor. It is cast to USHORT, so a
  // total above 65535 would wrap.
  USB_CONFIGURATION_DESCRIPTOR c{sizeof c,
                                 USB_CONFIGURATION_DESCRIPTOR_TYPE,
                                 static_cast<USHORT>(out.size()),
                                 interfaces,
                                 1,
                                 0,
                                 0x80,
                                 50};
  std::memcpy(out.data(), &c, sizeof c);
  return out;
}

std::optional<std::vector<uint8_t>> SimulatedModule::StringDescriptor(UCHAR index,
                                                                      USHORT language) const {
  std::u16string text;
  // Index 0 returns the language list and ignores the language argument. With language 0x0409 it
  // gives bytes 4, type, 0x09, 0x04.
  if (index == 0) {
    text = std::u16string(1, static_cast<char16_t>(spec_.language));
  } else {
    auto it = spec_.strings.find(index);
    // Any other index needs both a known index and an exact language match; otherwise there is no
    // descriptor.
    if (it == spec_.strings.end() || language != spec_.language) return std::nullopt;
    text = it->second;
  }
  // bLength is 2 + 2 × the number of characters, so 8 characters give 18. It is cast to uint8_t,
  // so text longer than 126 characters would wrap. Each character is then appended low byte first.
  std::vector<uint8_t> out{static_cast<uint8_t>(2 + 2 * text.size()), USB_STRING_DESCRIPTOR_TYPE};
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// Returns the first entry that matches. The pointer points into spec_, which nothing changes after
// construction, so it stays valid for the module's lifetime.
const InterfaceSpec* SimulatedModule::FindInterface(UCHAR number, UCHAR alternate) const {
  for (const auto& i : spec_.interfaces) {
    if (i.number == number && i.alternate == alternate) return &i;
  }
  return nullptr;
}

const EndpointSpec* SimulatedModule::FindEndpoint(UCHAR interface_number, UCHAR alternate,
                                                  UCHAR address) const {
  const InterfaceSpec* i = FindInterface(interface_number, alternate);
  if (i == nullptr) return nullptr;
  for (const auto& e : i->endpoints) {
    if (e.address == address) return &e;
  }
  return nullptr;
}

void SimulatedModule::SetListener(std::function<void()> listener) {
  std::lock_guard g(lock_);
  listener_ = std::move(listener);
}

// The listener is copied under the lock and called outside it. A listener that calls HasInData or
// ReadIn therefore cannot deadlock on the non-recursive mutex. A concurrent SetListener also
// cannot destroy the function while it runs.
void SimulatedModule::Notify() {
  std::function<void()> listener;
  {
    std::lock_guard g(lock_);
    listener = listener_;
  }
  if (listener) listener();
}

void SimulatedModule::QueueIn(UCHAR endpoint, std::vector<uint8_t> message) {
  {
    std::lock_guard g(lock_);
    // Each message stays a separate entry. ReadIn may split one message across several reads, but
    // it never joins two messages.
    endpoints_[endpoint].in_queue.push_back(std::move(message));
  }
  Notify();
}

std::vector<std::vector<uint8_t>> SimulatedModule::Written(UCHAR endpoint) const {
  std::lock_guard g(lock_);
  auto it = endpoints_.find(endpoint);
  return it == endpoints_.end() ? std::vector<std::vector<uint8_t>>{} : it->second.written;
}

void SimulatedModule::HoldOut(UCHAR endpoint, bool hold) {
  {
    std::lock_guard g(lock_);
    endpoints_[endpoint].hold_out = hold;
  }
  Notify();
}

void SimulatedModule::Stall(UCHAR endpoint) {
  {
    std::lock_guard g(lock_);
    endpoints_[endpoint].stalled = true;
  }
  Notify();
}

bool SimulatedModule::Stalled(UCHAR endpoint) const {
  std::lock_guard g(lock_);
  auto it = endpoints_.find(endpoint);
  return it != endpoints_.end() && it->second.stalled;
}

// Unlike the IN and stall scripting calls, this does not call the listener, because isochronous
// packets are pulled through NextIsoPacket.
void SimulatedModule::SetIsoSource(UCHAR endpoint, IsoSource source) {
  std::lock_guard g(lock_);
  endpoints_[endpoint].source = std::move(source);
}

std::vector<uint8_t> SimulatedModule::IsoWritten(UCHAR endpoint) const {
  std::lock_guard g(lock_);
  auto it = endpoints_.find(endpoint);
  return it == endpoints_.end() ? std::vector<uint8_t>{} : it->second.iso_written;
}

void SimulatedModule::SetControlAnswer(UCHAR request, std::vector<uint8_t> answer) {
  std::lock_guard g(lock_);
  control_answers_[request] = std::move(answer);
}

void SimulatedModule::StallControl(bool stall) {
  std::lock_guard g(lock_);
  stall_control_ = stall;
}

std::vector<ControlRecord> SimulatedModule::ControlLog() const {
  std::lock_guard g(lock_);
  return control_log_;
}

void SimulatedModule::SetFrameNumber(ULONG frame) {
  std::lock_guard g(lock_);
  frame_ = frame;
}

ULONG SimulatedModule::FrameNumber() const {
  std::lock_guard g(lock_);
  return frame_;
}

int SimulatedModule::PortResets() const {
  std::lock_guard g(lock_);
  return port_resets_;
}

int SimulatedModule::PipeResets(UCHAR endpoint) const {
  std::lock_guard g(lock_);
  auto it = endpoints_.find(endpoint);
  return it == endpoints_.end() ? 0 : it->second.resets;
}

int SimulatedModule::Aborts(UCHAR endpoint) const {
  std::lock_guard g(lock_);
  auto it = endpoints_.find(endpoint);
  return it == endpoints_.end() ? 0 : it->second.aborts;
}

bool SimulatedModule::Present() const {
  std::lock_guard g(lock_);
  return present_;
}

// Only clears present_. Queued data, stall flags and counters stay as they are, and the listener
// is not called.
void SimulatedModule::MarkUnplugged() {
  std::lock_guard g(lock_);
  present_ = false;
}

bool SimulatedModule::HasInData(UCHAR endpoint) const {
  std::lock_guard g(lock_);
  auto it = endpoints_.find(endpoint);
  // A stalled endpoint counts as having data, so a waiting read is handed to ReadIn and fails with
  // a stall instead of waiting forever.
  return it != endpoints_.end() && (it->second.stalled || !it->second.in_queue.empty());
}

bool SimulatedModule::OutHeld(UCHAR endpoint) const {
  std::lock_guard g(lock_);
  auto it = endpoints_.find(endpoint);
  // A stall overrides hold. A held but stalled endpoint lets the write reach WriteOut, which then
  // fails with STALL_PID.
  return it != endpoints_.end() && it->second.hold_out && !it->second.stalled;
}

USBD_STATUS SimulatedModule::ReadIn(UCHAR endpoint, uint8_t* buffer, ULONG length,
                                    ULONG* transferred) {
  std::lock_guard g(lock_);
  // operator[] creates state for an address never seen before. An unknown endpoint therefore reads
  // as an empty queue and answers DEV_NOT_RESPONDING.
  EndpointState& e = endpoints_[endpoint];
  *transferred = 0;
  if (e.stalled) return USBD_STATUS_STALL_PID;
  if (e.in_queue.empty()) return USBD_STATUS_DEV_NOT_RESPONDING;
  std::vector<uint8_t>& message = e.in_queue.front();
  // With a 5-byte message and length 3, this copies 3 bytes and leaves 2 at the front for the next
  // read. An empty queued message is popped with 0 bytes and success. A zero length leaves a
  // non-empty message where it is.
  ULONG n = std::min<ULONG>(length, static_cast<ULONG>(message.size()));
  if (n > 0) std::memcpy(buffer, message.data(), n);
  message.erase(message.begin(), message.begin() + n);
  if (message.empty()) e.in_queue.pop_front();
  *transferred = n;
  return USBD_STATUS_SUCCESS;
}

USBD_STATUS SimulatedModule::WriteOut(UCHAR endpoint, const uint8_t* data, ULONG length) {
  std::lock_guard g(lock_);
  EndpointState& e = endpoints_[endpoint];
  if (e.stalled) return USBD_STATUS_STALL_PID;
  // Every call is recorded as its own entry, including empty writes. Hold is not checked here, so
  // the caller must consult OutHeld first.
  e.written.emplace_back(data, data + length);
  return USBD_STATUS_SUCCESS;
}

IsoPacket SimulatedModule::NextIsoPacket(UCHAR endpoint, ULONG max_length) {
  IsoSource source;
  uint64_t sequence;
  {
    std::lock_guard g(lock_);
    EndpointState& e = endpoints_[endpoint];
    source = e.source;
    // The sequence number is taken and incremented under the lock, so concurrent callers get
    // distinct numbers. The copied source runs outside the lock and may call back into the module.
    sequence = e.iso_sequence++;
  }
  IsoPacket packet = source ? source(sequence, max_length) : CountingPacket(sequence, max_length);
  // A source may return fewer than max_length bytes. Longer packets are cut to max_length.
  if (packet.data.size() > max_length) packet.data.resize(max_length);
  return packet;
}

void SimulatedModule::IsoOut(UCHAR endpoint, const uint8_t* data, ULONG length) {
  std::lock_guard g(lock_);
  // All OUT packets are appended to one stream, so packet boundaries are not kept.
  auto& sink = endpoints_[endpoint].iso_written;
  sink.insert(sink.end(), data, data + length);
}

// Returns the frame before the advance. From frame 1000, a count of 4 returns 1000 and leaves
// frame_ at 1004. The addition wraps as ULONG.
ULONG SimulatedModule::AdvanceFrames(ULONG count) {
  std::lock_guard g(lock_);
  ULONG start = frame_;
  frame_ += count;
  return start;
}

USBD_STATUS SimulatedModule::Control(const ControlRecord& request, uint8_t* buffer, ULONG length,
                                     ULONG* transferred) {
  std::lock_guard g(lock_);
  *transferred = 0;
  ControlRecord record = request;
  // A stalled request is still logged, with empty data, so tests can see that it was attempted.
  if (stall_control_) {
    control_log_.push_back(record);
    return USBD_STATUS_STALL_PID;
  }
  if (request.in) {
    auto it = control_answers_.find(request.request);
    // An IN request with no scripted answer succeeds with 0 bytes and empty logged data. A longer
    // answer is cut to length.
    if (it != control_answers_.end()) {
      ULONG n = std::min<ULONG>(length, static_cast<ULONG>(it->second.size()));
      if (n > 0) std::memcpy(buffer, it->second.data(), n);
      *transferred = n;
      record.data.assign(it->second.begin(), it->second.begin() + n);
    }
  } else {
    // For OUT requests, buffer must hold length readable bytes. All of them are logged and
    // reported as transferred.
    record.data.assign(buffer, buffer + length);
    *transferred = length;
  }
  control_log_.push_back(std::move(record));
  return USBD_STATUS_SUCCESS;
}

// Clears the stall but leaves queued IN data and recorded writes untouched.
void SimulatedModule::ResetPipe(UCHAR endpoint) {
  std::lock_guard g(lock_);
  EndpointState& e = endpoints_[endpoint];
  e.stalled = false;
  e.resets++;
}

// Only counts the abort. Queued messages are not dropped.
void SimulatedModule::CountAbort(UCHAR endpoint) {
  std::lock_guard g(lock_);
  endpoints_[endpoint].aborts++;
}

void SimulatedModule::ResetPort() {
  std::lock_guard g(lock_);
  port_resets_++;
}

}  // namespace wdm

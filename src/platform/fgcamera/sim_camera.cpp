/*
 * Simulates one camera: parameters checked against fixed ranges, a register map, and a capture
 * made of equal-sized byte buffers. Those buffers cycle between a free stack, a FIFO of ready
 * frames and frames held by the caller. OpenCapture must come before StartDevice, and StopDevice
 * before CloseCapture. Frames are made by Emit, driven either by Advance or, in trigger mode, by
 * Trigger. Advance works out due times from the window size and packet size. When no buffer is
 * free, a frame is counted as dropped.
 */
#include "sim_camera.hpp"

#include <cstring>

namespace fgcamera {
namespace {

constexpr std::uint32_t kTriggerFields = kTriggerOn | kTriggerPolarityHigh | kTriggerModeMask;

// Rounds up to whole 4-byte quadlets and caps at kMaxPacketSize, so 1267 becomes 1268.
std::uint32_t RoundPacketSize(std::uint32_t value) {
  const std::uint32_t quadlets = (value + 3) / 4 * 4;
  return quadlets > kMaxPacketSize ? kMaxPacketSize : quadlets;
}

// Writes the 32-bit stamp into four bytes, most significant byte first when big_endian, otherwise
// least significant first.
void StoreStamp(std::uint8_t* at, std::uint32_t stamp, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_endian ? 24 - 8 * i : 8 * i;
    at[i] = static_cast<std::uint8_t>(stamp >> shift);
  }
}

}  // namespace

SimCamera::SimCamera(SimCameraSpec spec) : spec_(std::move(spec)) {
  // Every key that RangeOf knows is present here, so reading its current value cannot miss; image
  // format and trigger are stored but have no range.
  parameters_ = {
      {kParamImageFormat, kImageFormatScalable},
      {kParamBrightness, 16},
      {kParamWhiteBalanceUB, 512},
      {kParamWhiteBalanceVR, 512},
      {kParamShutter, 800},
      {kParamGain, 100},
      {kParamTrigger, kTriggerPolarityHigh},
      {kParamXSize, kSensorWidth},
      {kParamYSize, kSensorHeight},
      {kParamXPosition, 0},
      {kParamYPosition, 0},
      {kParamPacketSize, 1152},
      {kParamDmaMode, 0},
  };
  // Only these two registers exist until WriteRegister adds others.
  registers_ = {{kRegFirmware, spec_.firmware}, {kRegFrameInfo, 0}};
}

const SimCamera::ParameterRange* SimCamera::RangeOf(std::uint16_t which) {
  static const std::map<std::uint16_t, ParameterRange> ranges = {
      {kParamBrightness, {0, 255, false, false}},
      {kParamWhiteBalanceUB, {0, 1023, true, true}},
      {kParamWhiteBalanceVR, {0, 1023, true, true}},
      {kParamShutter, {0, 4095, true, false}},
      {kParamGain, {0, 680, true, false}},
      {kParamXSize, {1, kSensorWidth, false, false}},
      {kParamYSize, {1, kSensorHeight, false, false}},
      {kParamXPosition, {0, kSensorWidth - 1, false, false}},
      {kParamYPosition, {0, kSensorHeight - 1, false, false}},
      {kParamPacketSize, {4, kMaxPacketSize, false, false}},
      {kParamDmaMode, {0, 2, false, false}},
  };
  const auto it = ranges.find(which);
  return it == ranges.end() ? nullptr : &it->second;
}

bool SimCamera::TriggerMode() const { return (parameters_.at(kParamTrigger) & kTriggerOn) != 0; }

// SetParameter refuses these with kFgBusy between StartDevice and StopDevice; the window and
// packet size decide buffer size and frame timing.
bool SimCamera::FixedWhileStarted(std::uint16_t which) const {
  switch (which) {
    case kParamImageFormat:
    case kParamXSize:
    case kParamYSize:
    case kParamXPosition:
    case kParamYPosition:
    case kParamPacketSize:
    case kParamTrigger:
    case kParamDmaMode:
      return true;
    default:
      return false;
  }
}

// May rewrite *value. A packet size above the maximum is clamped, and every accepted packet size
// is then rounded to quadlets, so 9000 is stored as kMaxPacketSize while 0 or 3 still fail the
// minimum of 4. The auto and one-push values are checked before the numeric range.
FgResult SimCamera::CheckValue(std::uint16_t which, std::uint32_t* value) const {
  if (which == kParamImageFormat) {
    // The high half must equal kImageFormatScalable and the low half must be 0 or 1; the tests
    // accept 0x70001 and refuse 0x50000.
    const bool valid = (*value & 0xFFFF0000u) == kImageFormatScalable && (*value & 0xFFFF) <= 1;
    return valid ? kFgOk : kFgOutOfRange;
  }
  // Any bit outside the on, polarity and mode fields is refused; the tests refuse 0x1.
  if (which == kParamTrigger) return (*value & ~kTriggerFields) == 0 ? kFgOk : kFgOutOfRange;
  const ParameterRange* range = RangeOf(which);
  if (range == nullptr) return kFgNotSupported;
  if (*value == kValueAuto) return range->can_auto ? kFgOk : kFgOutOfRange;
  if (*value == kValueOnePush) return range->can_one_push ? kFgOk : kFgOutOfRange;
  if (which == kParamPacketSize && *value > range->max_value) *value = range->max_value;
  if (*value < range->min_value || *value > range->max_value) return kFgOutOfRange;
  if (which == kParamPacketSize) *value = RoundPacketSize(*value);
  return kFgOk;
}

FgResult SimCamera::SetParameter(std::uint16_t which, std::uint32_t value) {
  if (which == kParamBusCycleTime) return kFgNotSupported;
  if (started_ && FixedWhileStarted(which)) return kFgBusy;
  // CheckValue works on the local copy, so a refusal leaves the stored value untouched.
  if (const FgResult r = CheckValue(which, &value); r != kFgOk) return r;
  parameters_[which] = value;
  // One deadline on the steady clock, not the bus clock, serves both white-balance fields, and a
  // later one-push request moves it.
  if (value == kValueOnePush) {
    one_push_done_ = std::chrono::steady_clock::now() + spec_.one_push_duration;
  }
  return kFgOk;
}

// Runs only from GetParameter, so the settled values appear the first time a value is read after
// the deadline.
void SimCamera::SettleOnePush() {
  if (std::chrono::steady_clock::now() < one_push_done_) return;
  if (parameters_[kParamWhiteBalanceUB] == kValueOnePush) {
    parameters_[kParamWhiteBalanceUB] = kOnePushResultUB;
  }
  if (parameters_[kParamWhiteBalanceVR] == kValueOnePush) {
    parameters_[kParamWhiteBalanceVR] = kOnePushResultVR;
  }
}

FgResult SimCamera::GetParameter(std::uint16_t which, std::uint32_t* value) {
  if (value == nullptr) return kFgBadArgument;
  SettleOnePush();
  const auto it = parameters_.find(which);
  if (it == parameters_.end()) return kFgNotSupported;
  *value = it->second;
  return kFgOk;
}

FgResult SimCamera::GetParameterInfo(std::uint16_t which, FgParameterInfo* info) {
  if (info == nullptr) return kFgBadArgument;
  const ParameterRange* range = RangeOf(which);
  if (range == nullptr) return kFgNotSupported;
  // This also settles a pending one-push. The result is ignored because every key with a range is
  // always stored.
  GetParameter(which, &info->value);
  info->min_value = range->min_value;
  info->max_value = range->max_value;
  info->can_auto = range->can_auto ? 1 : 0;
  info->can_one_push = range->can_one_push ? 1 : 0;
  return kFgOk;
}

FgResult SimCamera::WriteRegister(std::uint32_t address, std::uint32_t value) {
  // Firmware is read-only; any other address is accepted and created on its first write.
  if (address == kRegFirmware) return kFgNotSupported;
  registers_[address] = value;
  return kFgOk;
}

FgResult SimCamera::ReadRegister(std::uint32_t address, std::uint32_t* value) const {
  if (value == nullptr) return kFgBadArgument;
  const auto it = registers_.find(address);
  if (it == registers_.end()) return kFgNotSupported;
  *value = it->second;
  return kFgOk;
}

std::uint64_t SimCamera::FramePixels() const {
  return std::uint64_t{parameters_.at(kParamXSize)} * parameters_.at(kParamYSize);
}

// The window is checked against the sensor only here, so positions and sizes can be set in any
// order beforehand.
FgResult SimCamera::OpenCapture() {
  if (capture_open_) return kFgBusy;
  const std::uint32_t x = parameters_.at(kParamXPosition) + parameters_.at(kParamXSize);
  const std::uint32_t y = parameters_.at(kParamYPosition) + parameters_.at(kParamYSize);
  if (x > kSensorWidth || y > kSensorHeight) return kFgBadWindow;
  // A spec with zero buffers still gets one. Each buffer holds one byte per pixel of the current
  // window.
  const std::uint32_t count = spec_.frame_buffers == 0 ? 1 : spec_.frame_buffers;
  buffers_.assign(count, std::vector<std::uint8_t>(FramePixels()));
  held_.assign(count, false);
  free_.clear();
  // Pushed in reverse so that free_.back() is buffer 0, which Emit uses first; returned buffers go
  // on top and are reused next.
  for (std::uint32_t i = count; i > 0; --i) free_.push_back(i - 1);
  ready_.clear();
  capture_open_ = true;
  return kFgOk;
}

FgResult SimCamera::CloseCapture() {
  if (!capture_open_) return kFgCaptureNotOpen;
  if (started_) return kFgBusy;
  capture_open_ = false;
  buffers_.clear();
  held_.clear();
  free_.clear();
  ready_.clear();
  return kFgOk;
}

FgResult SimCamera::StartDevice(std::int64_t now_ns) {
  if (!capture_open_) return kFgCaptureNotOpen;
  if (started_) return kFgBusy;
  started_ = true;
  // The first free-run frame is then due one frame period after now_ns.
  RestartSchedule(now_ns);
  return kFgOk;
}

FgResult SimCamera::StopDevice() {
  if (!started_) return kFgNotSupported;
  started_ = false;
  return kFgOk;
}

void SimCamera::RestartSchedule(std::int64_t now_ns) {
  schedule_origin_ns_ = now_ns;
  scheduled_ = 0;
}

void SimCamera::Halt() {
  // Clearing started_ first keeps CloseCapture from refusing with kFgBusy.
  started_ = false;
  if (capture_open_) CloseCapture();
}

FgResult SimCamera::GetFrame(FgFrame* frame) {
  if (frame == nullptr) return kFgBadArgument;
  if (!capture_open_) return kFgCaptureNotOpen;
  if (ready_.empty()) return kFgNoFrame;
  const ReadyFrame next = ready_.front();
  ready_.pop_front();
  // The buffer stays out of circulation until PutFrame returns it; length is the whole buffer, one
  // byte per pixel.
  held_[next.buffer] = true;
  frame->data = buffers_[next.buffer].data();
  frame->length = static_cast<std::uint32_t>(buffers_[next.buffer].size());
  frame->id = next.id;
  frame->flags = next.flags;
  frame->buffer = next.buffer;
  return kFgOk;
}

FgResult SimCamera::PutFrame(const FgFrame& frame) {
  if (!capture_open_) return kFgCaptureNotOpen;
  // Rejects indices out of range and buffers not currently held, so giving the same frame back
  // twice fails.
  if (frame.buffer >= held_.size() || !held_[frame.buffer]) return kFgBadArgument;
  held_[frame.buffer] = false;
  free_.push_back(frame.buffer);
  return kFgOk;
}

void SimCamera::Emit(std::int64_t at_ns, const BusClock& clock) {
  // The id, the produced count and the damage request are used up even when the frame is then
  // dropped, so ids skip numbers after drops.
  const std::uint32_t id = next_id_++;
  ++produced_;
  const std::uint32_t flags = damage_next_ ? kFrameDamaged : 0;
  damage_next_ = false;
  if (free_.empty()) {
    ++dropped_;
    return;
  }
  const std::uint32_t index = free_.back();
  free_.pop_back();
  std::vector<std::uint8_t>& pixels = buffers_[index];
  // Byte i holds (i + id) mod 256, so frame 0 starts with the bytes 00 01 02 03.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<std::uint8_t>(i + id);
  }
  if ((registers_[kRegFrameInfo] & kFrameInfoStampOn) != 0 && pixels.size() >= 4) {
    // The stamp is the cycle time at at_ns, the frame's due time, not the time of the call, and it
    // overwrites the first four pattern bytes.
    StoreStamp(pixels.data(), clock.RegisterAt(at_ns), StampsBigEndian());
  }
  ready_.push_back({index, id, flags});
}

void SimCamera::Advance(std::int64_t now_ns, const BusClock& clock) {
  if (!started_ || TriggerMode()) return;
  // One packet a 125 us cycle: a frame takes pixels / packet size cycles.
  const std::uint64_t per_frame_ns_num = FramePixels() * 125000;
  const std::uint64_t packet = parameters_.at(kParamPacketSize);
  // Each due time is computed from the origin as (n + 1) × pixels × 125000 / packet, so rounding
  // never builds up. For 640 × 480 at packet 1152 that is 38,400,000,000 / 1152 ≈ 33,333,333 ns,
  // 30 frames a second. A long step catches up on every frame due within it. Packet size is at
  // least 4, so the division is defined.
  for (;;) {
    const auto due = schedule_origin_ns_ +
                     static_cast<std::int64_t>((scheduled_ + 1) * per_frame_ns_num / packet);
    if (due > now_ns) break;
    ++scheduled_;
    Emit(due, clock);
  }
}

void SimCamera::Trigger(std::int64_t now_ns, const BusClock& clock) {
  // Pulses are ignored unless the device is started and in trigger mode.
  if (started_ && TriggerMode()) Emit(now_ns, clock);
}

CameraSnapshot SimCamera::Snapshot() const {
  CameraSnapshot s;
  s.connected_once = connected_once_;
  s.capture_open = capture_open_;
  s.started = started_;
  s.parameters = parameters_;
  s.registers = registers_;
  s.frames_produced = produced_;
  s.frames_dropped = dropped_;
  s.frames_ready = static_cast<std::uint32_t>(ready_.size());
  // Counts the buffers currently handed out by GetFrame.
  for (const bool h : held_) s.frames_held += h ? 1 : 0;
  return s;
}

}  // namespace fgcamera

// One simulated IEEE 1394 camera on the simulated bus: its parameters and registers, the DMA
// buffers of an open capture, and frames produced at the rate the packet size implies (or on
// an external trigger pulse), each stamped with the bus cycle time in its first word.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "bus_clock.hpp"
#include "fg_camera.hpp"

namespace fgcamera {

// Firmware versions above this one put the time stamp big-endian into the frame.
inline constexpr std::uint32_t kLastLittleEndianStampFirmware = 66306;

// White-balance values a finished one-push adjustment settles on.
inline constexpr std::uint32_t kOnePushResultUB = 450;
inline constexpr std::uint32_t kOnePushResultVR = 520;

struct SimCameraSpec {
  FgGuid guid;
  std::string device_name;
  std::uint32_t firmware = 0x10200;
  std::uint32_t frame_buffers = 8;
  std::chrono::milliseconds one_push_duration{20};
};

struct CameraSnapshot {
  bool connected_once = false;
  bool capture_open = false;
  bool started = false;
  std::map<std::uint16_t, std::uint32_t> parameters;
  std::map<std::uint32_t, std::uint32_t> registers;
  std::uint32_t frames_produced = 0;
  std::uint32_t frames_dropped = 0;
  std::uint32_t frames_ready = 0;
  std::uint32_t frames_held = 0;
};

class SimCamera {
 public:
  explicit SimCamera(SimCameraSpec spec);

  const SimCameraSpec& spec() const { return spec_; }
  bool StampsBigEndian() const { return spec_.firmware > kLastLittleEndianStampFirmware; }
  void MarkConnected() { connected_once_ = true; }

  FgResult SetParameter(std::uint16_t which, std::uint32_t value);
  FgResult GetParameter(std::uint16_t which, std::uint32_t* value);
  FgResult GetParameterInfo(std::uint16_t which, FgParameterInfo* info);
  FgResult WriteRegister(std::uint32_t address, std::uint32_t value);
  FgResult ReadRegister(std::uint32_t address, std::uint32_t* value) const;

  FgResult OpenCapture();
  FgResult CloseCapture();
  FgResult StartDevice(std::int64_t now_ns);
  FgResult StopDevice();
  FgResult GetFrame(FgFrame* frame);
  FgResult PutFrame(const FgFrame& frame);

  // Produces every free-run frame due up to now_ns.
  void Advance(std::int64_t now_ns, const BusClock& clock);
  // An external trigger pulse: one frame stamped now when running in trigger mode.
  void Trigger(std::int64_t now_ns, const BusClock& clock);
  void DamageNextFrame() { damage_next_ = true; }
  // Stops the device and drops the capture (module exit, clock restart).
  void Halt();
  void RestartSchedule(std::int64_t now_ns);

  CameraSnapshot Snapshot() const;

 private:
  struct ParameterRange {
    std::uint32_t min_value;
    std::uint32_t max_value;
    bool can_auto;
    bool can_one_push;
  };
  struct ReadyFrame {
    std::uint32_t buffer;
    std::uint32_t id;
    std::uint32_t flags;
  };

  static const ParameterRange* RangeOf(std::uint16_t which);
  bool TriggerMode() const;
  bool FixedWhileStarted(std::uint16_t which) const;
  FgResult CheckValue(std::uint16_t which, std::uint32_t* value) const;
  void SettleOnePush();
  std::uint64_t FramePixels() const;
  void Emit(std::int64_t at_ns, const BusClock& clock);

  SimCameraSpec spec_;
  bool connected_once_ = false;
  std::map<std::uint16_t, std::uint32_t> parameters_;
  std::map<std::uint32_t, std::uint32_t> registers_;
  std::chrono::steady_clock::time_point one_push_done_;

  bool capture_open_ = false;
  bool started_ = false;
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::vector<std::uint32_t> free_;
  std::deque<ReadyFrame> ready_;
  std::vector<bool> held_;
  std::int64_t schedule_origin_ns_ = 0;
  std::uint64_t scheduled_ = 0;  // free-run frames produced since the schedule origin
  std::uint32_t next_id_ = 0;
  std::uint32_t produced_ = 0;
  std::uint32_t dropped_ = 0;
  bool damage_next_ = false;
};

}  // namespace fgcamera

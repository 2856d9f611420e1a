/*
 * Bus arithmetic for the driver: bytes per 125 us cycle from a frame rate and back, shutter values
 * in microseconds, and stamp cycle times in milliseconds.
 */
#include "camera_timing.hpp"

#include <algorithm>
#include <cmath>

namespace vistel {

std::uint32_t PacketSize(double rate, std::uint32_t width, std::uint32_t height, bool triggered) {
  const double effective = triggered ? rate * kTriggerHeadroom : rate;
  // Divide by the cycle rate rather than multiply by 0.000125 so exact sizes stay exact.
  const double bytes = effective * width * height / (1.0 / kCycleSeconds);
  // E.g. 30 fps at 640 x 480 is 9216000 bytes/s / 8000 = 1152; triggered, 1267.2 rounds up to
  // 1268. Sizes past 32 bits are capped before the cast.
  return static_cast<std::uint32_t>(std::ceil(std::min(bytes, 4294967295.0)));
}

double AchievedRate(std::uint32_t packet_size, std::uint32_t width, std::uint32_t height) {
  return 1.0 / (static_cast<double>(width) * height / packet_size * kCycleSeconds);
}

double LongestShutter(double rate) { return (1000000.0 / rate - 24.0) / 20.0; }

double ShutterMicroseconds(double value) { return value * 20.0 + 24.0; }

double CycleTimeMs(std::uint32_t cycle_time) {
  // Seven bits of seconds, 13 of 125 us cycles and 12 of 1/3072 cycle; e.g. 3 s, 100 cycles and
  // offset 1536 give 3012.5625 ms.
  const std::uint32_t seconds = cycle_time >> 25;
  const std::uint32_t cycles = (cycle_time >> 12) & 0x1FFF;
  const std::uint32_t offset = cycle_time & 0xFFF;
  return seconds * 1000.0 + cycles * 0.125 + offset * 0.125 / 3072.0;
}

std::uint32_t SwapBytes(std::uint32_t word) {
  return (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
}

double FrameOffsetMs(std::uint32_t frame_stamp, std::uint32_t bus_now) {
  const double frame_ms = CycleTimeMs(frame_stamp);
  double now_ms = CycleTimeMs(bus_now);
  // E.g. a stamp at 127900 ms against bus time 50 ms is over 64000 ahead, so 128000 is added and
  // the offset comes out as -150 ms.
  if (frame_ms - now_ms > kBusWrapMs / 2) now_ms += kBusWrapMs;
  return frame_ms - now_ms;
}

}  // namespace vistel

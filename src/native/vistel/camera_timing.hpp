// Bus arithmetic of the driver: packet size and frame rate, the shutter scale, and the bus
// cycle time of frame stamps converted to milliseconds.
#pragma once

#include <cstdint>

namespace vistel {

// IEEE 1394 sends one isochronous packet every 125 us bus cycle.
inline constexpr double kCycleSeconds = 0.000125;
// Packets in trigger mode are sized for 10 % more than the rate asked for.
inline constexpr double kTriggerHeadroom = 1.1;
inline constexpr double kBusWrapMs = 128000.0;

// Bytes per cycle for rate frames per second of width x height one-byte pixels, rounded up
// to whole bytes.
std::uint32_t PacketSize(double rate, std::uint32_t width, std::uint32_t height, bool triggered);
double AchievedRate(std::uint32_t packet_size, std::uint32_t width, std::uint32_t height);

// Longest shutter value whose exposure fits one frame period at the rate.
double LongestShutter(double rate);
double ShutterMicroseconds(double value);

double CycleTimeMs(std::uint32_t cycle_time);
std::uint32_t SwapBytes(std::uint32_t word);
// Frame stamp minus the current bus time in ms; a stamp far ahead means the seconds field of
// the bus time has wrapped since the frame was stamped.
double FrameOffsetMs(std::uint32_t frame_stamp, std::uint32_t bus_now);

}  // namespace vistel

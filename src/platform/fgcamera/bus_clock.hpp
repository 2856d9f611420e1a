// The IEEE 1394 bus cycle time of the simulated bus: 24.576 MHz ticks, 3072 ticks a cycle,
// 8000 cycles a second, seconds counted modulo 128. The register form packs seconds into bits
// 25-31, the cycle count into bits 12-24 and the cycle offset into bits 0-11.
#pragma once

#include <chrono>
#include <cstdint>

namespace fgcamera {

class BusClock {
 public:
  static constexpr std::uint64_t kTicksPerCycle = 3072;
  static constexpr std::uint64_t kCyclesPerSecond = 8000;
  static constexpr std::uint64_t kTicksPerSecond = kTicksPerCycle * kCyclesPerSecond;
  static constexpr std::uint64_t kWrapTicks = 128 * kTicksPerSecond;

  static std::uint32_t ToRegister(std::uint64_t ticks);
  static std::uint64_t FromRegister(std::uint32_t cycle_time);
  static std::uint64_t TicksFromNs(std::int64_t ns);

  // The clock starts at the given register value; its monotonic time restarts at 0.
  void UseStepped(std::uint32_t start_cycle_time);
  void UseRealTime(std::uint32_t start_cycle_time);
  bool stepped() const { return stepped_; }
  void Step(std::chrono::nanoseconds by);

  // Nanoseconds since the clock was (re)started.
  std::int64_t NowNs() const;
  std::uint32_t RegisterAt(std::int64_t ns) const;

 private:
  bool stepped_ = false;
  std::uint64_t start_ticks_ = 0;
  std::int64_t stepped_ns_ = 0;
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

}  // namespace fgcamera

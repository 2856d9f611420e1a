/*
 * Packs and unpacks the bus cycle-time register, and keeps a clock that either moves only when
 * Step is called or follows steady_clock. UseStepped and UseRealTime set the starting ticks from a
 * register value and restart the nanosecond count at 0. RegisterAt then adds the elapsed ticks to
 * that start and repacks the sum.
 */
#include "bus_clock.hpp"

namespace fgcamera {

std::uint32_t BusClock::ToRegister(std::uint64_t ticks) {
  // The register wraps every 128 seconds. For example, 2 s, 5 cycles and 7 ticks (49167367 ticks)
  // packs to 2<<25 | 5<<12 | 7.
  ticks %= kWrapTicks;
  const auto seconds = static_cast<std::uint32_t>(ticks / kTicksPerSecond);
  const auto rest = ticks % kTicksPerSecond;
  const auto cycles = static_cast<std::uint32_t>(rest / kTicksPerCycle);
  const auto offset = static_cast<std::uint32_t>(rest % kTicksPerCycle);
  return seconds << 25 | cycles << 12 | offset;
}

std::uint64_t BusClock::FromRegister(std::uint32_t cycle_time) {
  const std::uint64_t seconds = cycle_time >> 25;
  const std::uint64_t cycles = (cycle_time >> 12) & 0x1FFF;
  const std::uint64_t offset = cycle_time & 0xFFF;
  return seconds * kTicksPerSecond + cycles * kTicksPerCycle + offset;
}

std::uint64_t BusClock::TicksFromNs(std::int64_t ns) {
  // 24.576 ticks per microsecond; split so the product cannot overflow.
  const auto u = static_cast<std::uint64_t>(ns < 0 ? 0 : ns);
  // Example: 1,500,000 ns gives 1*24576 + 500000*24576/1000000 = 36864 ticks. A negative input
  // counts as 0.
  return u / 1000000 * 24576 + u % 1000000 * 24576 / 1000000;
}

void BusClock::UseStepped(std::uint32_t start_cycle_time) {
  stepped_ = true;
  start_ticks_ = FromRegister(start_cycle_time);
  stepped_ns_ = 0;
}

void BusClock::UseRealTime(std::uint32_t start_cycle_time) {
  stepped_ = false;
  start_ticks_ = FromRegister(start_cycle_time);
  origin_ = std::chrono::steady_clock::now();
}

void BusClock::Step(std::chrono::nanoseconds by) {
  // Ignored on a real-time clock, and for zero or negative steps.
  if (stepped_ && by.count() > 0) stepped_ns_ += by.count();
}

std::int64_t BusClock::NowNs() const {
  if (stepped_) return stepped_ns_;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              origin_)
      .count();
}

std::uint32_t BusClock::RegisterAt(std::int64_t ns) const {
  return ToRegister(start_ticks_ + TicksFromNs(ns));
}

}  // namespace fgcamera

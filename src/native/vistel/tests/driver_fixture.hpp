// A driver on a freshly configured simulated bus with a stepped clock, and a host clock the
// driver's time function reads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sim_bus.hpp"
#include "vistel_api.h"

namespace vistel {

inline constexpr fgcamera::FgGuid kMonoGuid{0x00305314, 1};
inline constexpr fgcamera::FgGuid kColourGuid{0x00305314, 2};

inline std::uint32_t CycleTime(std::uint32_t seconds, std::uint32_t cycles, std::uint32_t offset) {
  return seconds << 25 | cycles << 12 | offset;
}

// Host time = start + bus time elapsed since the clock was set up.
struct HostClock {
  double start_seconds = 1000.0;
  std::int64_t elapsed_ns = 0;
};

double VT_CALL ReadHostClock(intptr_t value);

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the cameras on the bus; call before Init().
  void UseCameras(const std::vector<fgcamera::SimCameraSpec>& cameras);
  // Initialises the driver, registers the host clock and enumerates the cameras.
  void Init();
  void Open(std::int32_t camera);
  void OpenWithMode(std::int32_t camera, std::int32_t width, std::int32_t height, float rate);
  void Step(std::chrono::nanoseconds by);
  std::uint32_t Parameter(const fgcamera::FgGuid& guid, std::uint16_t which);
  fgcamera::CameraSnapshot Snapshot(const fgcamera::FgGuid& guid);

  HostClock host_;
  std::uint32_t bus_start_ = CycleTime(20, 0, 0);
};

}  // namespace vistel

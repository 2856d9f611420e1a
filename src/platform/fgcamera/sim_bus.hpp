// The simulated IEEE 1394 bus behind the capture library: the cameras plugged in, the running
// bus cycle time and the module state. Tests configure it, step its clock, fire the external
// trigger and look at what a camera was told.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bus_clock.hpp"
#include "sim_camera.hpp"

namespace fgcamera {

class SimBus {
 public:
  static SimBus& Instance();

  // Two cameras (monochrome with old firmware, colour with byte-swapped stamps), real-time
  // clock from cycle time 0, module not initialised.
  void Reset();
  static std::vector<SimCameraSpec> DefaultCameras();
  void SetCameras(const std::vector<SimCameraSpec>& cameras);

  void UseSteppedClock(std::uint32_t start_cycle_time);
  void UseRealTimeClock(std::uint32_t start_cycle_time);
  // Advances a stepped clock and produces the frames that fall due on the way.
  void Step(std::chrono::nanoseconds by);
  std::uint32_t CycleTime();

  void Trigger(const FgGuid& guid);
  void DamageNextFrame(const FgGuid& guid);
  std::optional<CameraSnapshot> Snapshot(const FgGuid& guid);
  bool initialised();

  // Used by the library calls; every access holds the bus lock.
  struct Access {
    std::unique_lock<std::mutex> lock;
    SimBus& bus;
  };
  Access Lock() { return {std::unique_lock<std::mutex>(mutex_), *this}; }
  bool module_open() const { return module_initialised_; }
  void set_module_open(bool open) { module_initialised_ = open; }
  const BusClock& clock() const { return clock_; }
  std::int64_t NowNs() const { return clock_.NowNs(); }
  // The camera with that guid, brought up to date with the clock; null when absent.
  SimCamera* Find(const FgGuid& guid);
  const std::vector<std::unique_ptr<SimCamera>>& cameras() const { return cameras_; }
  void HaltAll();

 private:
  SimBus();
  void AdvanceAll();

  std::mutex mutex_;
  bool module_initialised_ = false;
  BusClock clock_;
  std::vector<std::unique_ptr<SimCamera>> cameras_;
};

}  // namespace fgcamera

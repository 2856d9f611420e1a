/*
 * Keeps one bus for the whole process: a clock, the camera list and the module flag, all behind
 * one mutex. Public test calls take the mutex themselves, then reach a camera through Find. Find
 * first lets that camera catch up on frames due at the current clock time, so every read or
 * trigger sees an up-to-date camera. Switching or stepping the clock restarts or advances each
 * camera's frame schedule.
 */
#include "sim_bus.hpp"

namespace fgcamera {

SimBus& SimBus::Instance() {
  // The constructor is private, so this function-local static is the only instance.
  static SimBus bus;
  return bus;
}

SimBus::SimBus() { Reset(); }

std::vector<SimCameraSpec> SimBus::DefaultCameras() {
  // Firmware 0x10200 (66048) is not above kLastLittleEndianStampFirmware (66306) and 0x10400
  // (66560) is, so the first camera stamps little-endian and the second big-endian.
  return {
      {{0x00305314, 0x00000001}, "VC-1394 VGA-8bit B", 0x10200, 8, std::chrono::milliseconds(20)},
      {{0x00305314, 0x00000002}, "VC-1394 VGA-8bit C", 0x10400, 8, std::chrono::milliseconds(20)},
  };
}

void SimBus::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  module_initialised_ = false;
  clock_.UseRealTime(0);
  // Destroying the old cameras drops any open capture and frames with them, and pointers returned
  // by Find no longer point at a camera.
  cameras_.clear();
  for (const auto& spec : DefaultCameras()) cameras_.push_back(std::make_unique<SimCamera>(spec));
}

void SimBus::SetCameras(const std::vector<SimCameraSpec>& cameras) {
  std::lock_guard<std::mutex> lock(mutex_);
  cameras_.clear();
  for (const auto& spec : cameras) cameras_.push_back(std::make_unique<SimCamera>(spec));
}

void SimBus::UseSteppedClock(std::uint32_t start_cycle_time) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_.UseStepped(start_cycle_time);
  // Each camera's free-run schedule restarts with its origin at 0 ns.
  for (auto& camera : cameras_) camera->RestartSchedule(0);
}

void SimBus::UseRealTimeClock(std::uint32_t start_cycle_time) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_.UseRealTime(start_cycle_time);
  for (auto& camera : cameras_) camera->RestartSchedule(0);
}

// Takes no lock of its own; Step, its only caller here, holds the mutex.
void SimBus::AdvanceAll() {
  const std::int64_t now = clock_.NowNs();
  for (auto& camera : cameras_) camera->Advance(now, clock_);
}

void SimBus::Step(std::chrono::nanoseconds by) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_.Step(by);
  AdvanceAll();
}

std::uint32_t SimBus::CycleTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  return clock_.RegisterAt(clock_.NowNs());
}

// Takes no lock; Trigger, DamageNextFrame and Snapshot call it with the mutex already held.
SimCamera* SimBus::Find(const FgGuid& guid) {
  for (auto& camera : cameras_) {
    if (camera->spec().guid == guid) {
      camera->Advance(clock_.NowNs(), clock_);
      return camera.get();
    }
  }
  return nullptr;
}

void SimBus::Trigger(const FgGuid& guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (SimCamera* camera = Find(guid)) camera->Trigger(clock_.NowNs(), clock_);
}

void SimBus::DamageNextFrame(const FgGuid& guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (SimCamera* camera = Find(guid)) camera->DamageNextFrame();
}

std::optional<CameraSnapshot> SimBus::Snapshot(const FgGuid& guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (SimCamera* camera = Find(guid)) return camera->Snapshot();
  return std::nullopt;
}

bool SimBus::initialised() {
  std::lock_guard<std::mutex> lock(mutex_);
  return module_initialised_;
}

// Takes no lock of its own.
void SimBus::HaltAll() {
  for (auto& camera : cameras_) camera->Halt();
}

}  // namespace fgcamera

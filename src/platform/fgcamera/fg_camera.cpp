/*
 * Implements the capture-library calls on top of the process-wide simulated bus, with each call
 * holding the SimBus lock while it runs. FGInitModule must open the module before the node list or
 * any camera call works, and FGExitModule halts all cameras and closes it. A CFGCamera keeps only
 * the guid it connected to and a connected flag. Each camera call goes through WithCamera, which
 * checks the module, the connection and that the guid is still on the bus, then passes the
 * SimCamera and the bus to the operation.
 */
#include "fg_camera.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "sim_bus.hpp"

namespace fgcamera {

FgResult FGInitModule(const FgInitParameters* /*params*/) {
  auto access = SimBus::Instance().Lock();
  // A second init without FGExitModule fails instead of resetting the bus.
  if (access.bus.module_open()) return kFgAlreadyInitialised;
  access.bus.set_module_open(true);
  return kFgOk;
}

FgResult FGGetNodeList(FgNodeInfo* nodes, std::uint32_t max_nodes, std::uint32_t* copied) {
  auto access = SimBus::Instance().Lock();
  if (!access.bus.module_open()) return kFgNotInitialised;
  // nodes may be null only when max_nodes is 0. The loop then stops before the first camera, so
  // copied is 0 and nodes is never touched.
  if (copied == nullptr || (nodes == nullptr && max_nodes > 0)) return kFgBadArgument;
  std::uint32_t n = 0;
  for (const auto& camera : access.bus.cameras()) {
    if (n == max_nodes) break;
    // Each entry carries the camera's guid with bus id 0, in the bus's camera order.
    nodes[n] = FgNodeInfo{camera->spec().guid, 0};
    ++n;
  }
  *copied = n;
  return kFgOk;
}

void FGExitModule() {
  auto access = SimBus::Instance().Lock();
  // Checks nothing first, so it also runs when the module was never opened.
  access.bus.HaltAll();
  access.bus.set_module_open(false);
}

namespace {

// Runs op on the connected camera under the bus lock, after producing the frames due by now.
template <typename Op>
FgResult WithCamera(bool connected, const FgGuid& guid, Op op) {
  auto access = SimBus::Instance().Lock();
  if (!access.bus.module_open()) return kFgNotInitialised;
  if (!connected) return kFgNotConnected;
  SimCamera* camera = access.bus.Find(guid);
  // A guid no longer on the bus gives kFgNoSuchNode even though this object still counts as
  // connected.
  if (camera == nullptr) return kFgNoSuchNode;
  return op(*camera, access.bus);
}

}  // namespace

CFGCamera::CFGCamera() = default;
CFGCamera::~CFGCamera() = default;

FgResult CFGCamera::Connect(const FgGuid* guid) {
  // Checked before the lock is taken; an unknown guid leaves guid_ and connected_ unchanged.
  if (guid == nullptr) return kFgBadArgument;
  auto access = SimBus::Instance().Lock();
  if (!access.bus.module_open()) return kFgNotInitialised;
  SimCamera* camera = access.bus.Find(*guid);
  if (camera == nullptr) return kFgNoSuchNode;
  camera->MarkConnected();
  guid_ = *guid;
  connected_ = true;
  return kFgOk;
}

FgResult CFGCamera::Disconnect() {
  // Clears only the local flag. It takes no bus lock and does not call into the SimCamera.
  if (!connected_) return kFgNotConnected;
  connected_ = false;
  return kFgOk;
}

FgResult CFGCamera::GetDeviceName(char* buffer, std::uint32_t length) {
  if (buffer == nullptr || length == 0) return kFgBadArgument;
  return WithCamera(connected_, guid_, [&](SimCamera& camera, SimBus&) {
    const std::string& name = camera.spec().device_name;
    // Truncates to length-1 bytes. For example, length 4 and a 10-character name copy 3 bytes plus
    // the terminating zero.
    const std::size_t n = std::min<std::size_t>(name.size(), length - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return kFgOk;
  });
}

FgResult CFGCamera::SetParameter(std::uint16_t which, std::uint32_t value) {
  return WithCamera(connected_, guid_,
                    [&](SimCamera& camera, SimBus&) { return camera.SetParameter(which, value); });
}

FgResult CFGCamera::GetParameter(std::uint16_t which, std::uint32_t* value) {
  return WithCamera(connected_, guid_, [&](SimCamera& camera, SimBus& bus) {
    // The bus cycle time comes from the bus clock rather than the camera: the register form of the
    // bus's current nanoseconds.
    if (which != kParamBusCycleTime) return camera.GetParameter(which, value);
    if (value == nullptr) return kFgBadArgument;
    *value = bus.clock().RegisterAt(bus.NowNs());
    return kFgOk;
  });
}

FgResult CFGCamera::GetParameterInfo(std::uint16_t which, FgParameterInfo* info) {
  return WithCamera(connected_, guid_, [&](SimCamera& camera, SimBus&) {
    return camera.GetParameterInfo(which, info);
  });
}

FgResult CFGCamera::WriteRegister(std::uint32_t address, std::uint32_t value) {
  return WithCamera(connected_, guid_, [&](SimCamera& camera, SimBus&) {
    return camera.WriteRegister(address, value);
  });
}

FgResult CFGCamera::ReadRegister(std::uint32_t address, std::uint32_t* value) {
  return WithCamera(connected_, guid_, [&](SimCamera& camera, SimBus&) {
    return camera.ReadRegister(address, value);
  });
}

FgResult CFGCamera::OpenCapture() {
  return WithCamera(connected_, guid_,
                    [](SimCamera& camera, SimBus&) { return camera.OpenCapture(); });
}

FgResult CFGCamera::CloseCapture() {
  return WithCamera(connected_, guid_,
                    [](SimCamera& camera, SimBus&) { return camera.CloseCapture(); });
}

FgResult CFGCamera::StartDevice() {
  return WithCamera(connected_, guid_,
                    [](SimCamera& camera, SimBus& bus) { return camera.StartDevice(bus.NowNs()); });
}

FgResult CFGCamera::StopDevice() {
  return WithCamera(connected_, guid_,
                    [](SimCamera& camera, SimBus&) { return camera.StopDevice(); });
}

FgResult CFGCamera::GetFrame(FgFrame* frame, std::uint32_t timeout_ms) {
  // The deadline uses real time even when the bus clock is stepped. With timeout_ms 0 it has
  // already passed at the first check, so only one attempt is made.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    bool stepped = false;
    const FgResult r = WithCamera(connected_, guid_, [&](SimCamera& camera, SimBus& bus) {
      stepped = bus.clock().stepped();
      return camera.GetFrame(frame);
    });
    // A stepped clock only moves when the test steps it, so waiting cannot bring a frame.
    if (r != kFgNoFrame || stepped || std::chrono::steady_clock::now() >= deadline) return r;
    // Sleeps without the bus lock, which WithCamera releases on return, so other calls can run
    // between attempts.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FgResult CFGCamera::PutFrame(FgFrame* frame) {
  // The operation dereferences frame, so null is refused before the lock is taken.
  if (frame == nullptr) return kFgBadArgument;
  return WithCamera(connected_, guid_,
                    [&](SimCamera& camera, SimBus&) { return camera.PutFrame(*frame); });
}

}  // namespace fgcamera

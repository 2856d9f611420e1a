// A driver loaded into the kernel model with one simulated module on its own bus.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel_model.hpp"
#include "usb_bus.hpp"
#include "user_handle.hpp"
#include "vtusb_driver.hpp"

namespace vtusb {

class Rig {
 public:
  // The driver object is loaded once per process: its entry routine waits half a second.
  static DRIVER_OBJECT* Driver();

  // Adds the device; starts it and opens a handle unless told otherwise.
  explicit Rig(bool start = true, wdm::ModuleSpec spec = wdm::KivraModuleSpec());
  ~Rig();

  NTSTATUS Start() { return bus.SendPnp(pdo, IRP_MN_START_DEVICE); }
  NTSTATUS Stop() { return bus.SendPnp(pdo, IRP_MN_STOP_DEVICE); }
  // Sends the remove request. The handle stays open (close requests still reach the
  // driver, as with a client that has not noticed yet).
  NTSTATUS Remove();
  // The module leaves the bus, the stack hears of it, then the handle closes and it goes.
  NTSTATUS SurpriseRemove();
  NTSTATUS Open();
  void Close() { handle.reset(); }

  NTSTATUS Ioctl(uint32_t code, const void* in, uint32_t in_length, void* out, uint32_t out_length,
                 uint32_t* returned = nullptr);
  template <typename T>
  NTSTATUS Ioctl(uint32_t code, const T& in, std::vector<uint8_t>& out,
                 uint32_t* returned = nullptr) {
    return Ioctl(code, &in, sizeof in, out.empty() ? nullptr : out.data(),
                 static_cast<uint32_t>(out.size()), returned);
  }
  DEVICE_EXTENSION* ext() const { return Extension(fdo); }
  // Waits (up to 20 s) until no request or stream holds the device: the outstanding count
  // is back at the one reference the device keeps while it exists. False on time-out.
  bool WaitIdle();

  wdm::SimulatedModule module;
  wdm::UsbBus bus;
  DEVICE_OBJECT* pdo = nullptr;
  DEVICE_OBJECT* fdo = nullptr;
  std::unique_ptr<wdm::UserHandle> handle;
  bool removed = false;
};

// Pool blocks with the driver's tag.
size_t DriverPoolBlocks();

// An isochronous source that hands out `limit` counting packets and then holds the bus
// inside the next packet until opened, so a test knows exactly what was produced.
class IsoGate {
 public:
  explicit IsoGate(uint64_t limit);
  ~IsoGate() { Open(); }
  wdm::IsoSource Source();
  void WaitHeld();
  bool Held() const;
  void Open();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vtusb

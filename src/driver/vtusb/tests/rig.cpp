/*
 * Rig builds a simulated module, plugs it into its own bus and adds the device through the driver
 * object, which is loaded once per process. By default it also starts the device and opens a
 * handle, and any failure in this setup aborts the process. The destructor removes the device
 * unless Remove has already run. IsoGate shares one State through a shared_ptr between the source
 * lambda, called on the bus's thread, and the test thread, and the two coordinate through a
 * condition variable. DriverPoolBlocks counts the outstanding pool blocks that carry the driver's
 * tag.
 */
#include "rig.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vtusb {

DRIVER_OBJECT* Rig::Driver() {
  // The static local is initialised exactly once, and thread-safely, on first use. Every test
  // needs the driver, so a failed entry aborts instead of returning null.
  static DRIVER_OBJECT* driver = [] {
    DRIVER_OBJECT* d = nullptr;
    if (!NT_SUCCESS(wdm::model::LoadDriver(DriverEntry, &d))) {
      std::fprintf(stderr, "vtusb: DriverEntry failed\n");
      std::abort();
    }
    return d;
  }();
  return driver;
}

// The module is constructed from the spec before the body runs, so it can be plugged into the bus
// straight away.
Rig::Rig(bool start, wdm::ModuleSpec spec) : module(std::move(spec)) {
  pdo = bus.Plug(module);
  if (!NT_SUCCESS(bus.AddDevice(Driver(), pdo))) {
    std::fprintf(stderr, "vtusb: add-device failed\n");
    std::abort();
  }
  // AddDevice attached the driver's functional device directly above the PDO.
  fdo = pdo->AttachedDevice;
  if (start) {
    // Open follows Start because only a started device has an enabled interface to open through.
    if (!NT_SUCCESS(Start()) || !NT_SUCCESS(Open())) {
      std::fprintf(stderr, "vtusb: start or open failed\n");
      std::abort();
    }
  }
}

Rig::~Rig() {
  // The handle member is destroyed after this body runs, so its close reaches the driver after the
  // removal. This matches a client that has not yet noticed the removal.
  if (!removed) Remove();
}

NTSTATUS Rig::Open() {
  std::string link = wdm::model::EnabledInterface(pdo, kInterfaceClass);
  // Without an enabled interface, as before start, the open is sent to the stack directly so the
  // driver itself can refuse it.
  return link.empty() ? wdm::UserHandle::OpenStack(pdo, &handle)
                      : wdm::UserHandle::Open(link, &handle);
}

NTSTATUS Rig::Remove() {
  // removed is set before the request is sent, so the destructor never retries a removal even if
  // this one failed.
  removed = true;
  return bus.SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
}

NTSTATUS Rig::SurpriseRemove() {
  bus.Unplug(pdo);
  NTSTATUS status = bus.SendPnp(pdo, IRP_MN_SURPRISE_REMOVAL);
  // If surprise removal fails, Remove is not sent here. The destructor sends it later instead.
  if (!NT_SUCCESS(status)) return status;
  return Remove();
}

bool Rig::WaitIdle() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The acquire load pairs with the driver's updates of PendingIo on other threads. A value of 1
  // is the device's own reference with nothing outstanding.
  while (__atomic_load_n(&ext()->PendingIo, __ATOMIC_ACQUIRE) != 1) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

NTSTATUS Rig::Ioctl(uint32_t code, const void* in, uint32_t in_length, void* out,
                    uint32_t out_length, uint32_t* returned) {
  ULONG got = 0;
  // This requires an open handle, so Open must have succeeded first.
  NTSTATUS status = handle->DeviceIoControl(code, in, in_length, out, out_length, &got);
  if (returned != nullptr) *returned = got;
  return status;
}

struct IsoGate::State {
  std::mutex lock;
  std::condition_variable changed;
  uint64_t limit;
  bool held = false;
  bool open = false;
};

IsoGate::IsoGate(uint64_t limit) : state_(std::make_shared<State>()) { state_->limit = limit; }

wdm::IsoSource IsoGate::Source() {
  // The lambda keeps its own shared_ptr to the state, so it stays valid after the IsoGate is
  // destroyed. The gate's destructor opens it, so a held bus thread is always released.
  return [state = state_](uint64_t sequence, ULONG max_length) {
    std::unique_lock g(state->lock);
    // Sequences 0 to limit-1 pass straight through, and the first sequence at limit blocks. For
    // example, with a limit of 24, packets 0 to 23 are produced and packet 24 holds the bus.
    if (sequence >= state->limit) {
      state->held = true;
      state->changed.notify_all();
      // held is signalled first so WaitHeld can return. The bus thread then stays inside this
      // packet until Open sets open.
      state->changed.wait(g, [&] { return state->open; });
    }
    return wdm::CountingPacket(sequence, max_length);
  };
}

void IsoGate::WaitHeld() {
  std::unique_lock g(state_->lock);
  state_->changed.wait(g, [&] { return state_->held; });
}

bool IsoGate::Held() const {
  std::lock_guard g(state_->lock);
  return state_->held;
}

void IsoGate::Open() {
  std::lock_guard g(state_->lock);
  state_->open = true;
  state_->changed.notify_all();
}

size_t DriverPoolBlocks() { return wdm::model::PoolOutstandingWithTag(kPoolTag); }

}  // namespace vtusb

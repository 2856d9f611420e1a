// The USB bus driver of the model: it owns one physical device object (PDO) per plugged
// module, carries out the URBs sent to it and completes transfers on its own thread. It also
// plays the plug-and-play manager's part: adding a function driver and sending it PnP and
// power requests.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "simulated_module.hpp"
#include "usb.hpp"

namespace wdm {

class UsbBus {
 public:
  UsbBus();
  ~UsbBus();
  UsbBus(const UsbBus&) = delete;
  UsbBus& operator=(const UsbBus&) = delete;

  // Creates the PDO of a module. The module must outlive the PDO.
  DEVICE_OBJECT* Plug(SimulatedModule& module);
  // The module leaves the bus: pending transfers fail, new ones are refused. The PDO goes away
  // with the next remove request.
  void Unplug(DEVICE_OBJECT* pdo);

  // Plug-and-play manager: the driver's add-device routine, then requests to the top of the
  // device stack above the PDO. The result is the request's final status.
  NTSTATUS AddDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* pdo);
  NTSTATUS SendPnp(DEVICE_OBJECT* pdo, UCHAR minor, DEVICE_CAPABILITIES* capabilities = nullptr);
  NTSTATUS SendPower(DEVICE_OBJECT* pdo, UCHAR minor);

  // What the bus saw, for the tests.
  int PowerRequests() const;
  USHORT LastPipeRequestLength() const;
  size_t PendingTransfers() const;
  size_t PendingTransfers(UCHAR endpoint) const;
  bool Configured(DEVICE_OBJECT* pdo) const;
  bool PdoExists(DEVICE_OBJECT* pdo) const;

 private:
  struct Pdo;
  struct Pending {
    IRP* irp;
    Pdo* pdo;
    UCHAR endpoint;
  };

  static NTSTATUS DispatchInternal(DEVICE_OBJECT* device, IRP* irp);
  static NTSTATUS DispatchPnp(DEVICE_OBJECT* device, IRP* irp);
  static NTSTATUS DispatchPower(DEVICE_OBJECT* device, IRP* irp);
  static NTSTATUS DispatchOther(DEVICE_OBJECT* device, IRP* irp);
  static void CancelTransfer(DEVICE_OBJECT* device, IRP* irp);

  NTSTATUS SubmitUrb(Pdo& pdo, IRP* irp, URB* urb);
  NTSTATUS Finish(IRP* irp, URB* urb, USBD_STATUS usbd, NTSTATUS status);
  NTSTATUS SelectConfiguration(Pdo& pdo, IRP* irp, URB* urb);
  NTSTATUS SelectInterface(Pdo& pdo, IRP* irp, URB* urb);
  static USBD_STATUS Descriptor(SimulatedModule& module, URB* urb);
  static USBD_STATUS VendorOrClass(SimulatedModule& module, URB* urb);
  // Abort pipe or reset pipe.
  USBD_STATUS PipeRequest(Pdo& pdo, URB* urb);
  bool FillInterface(Pdo& pdo, USBD_INTERFACE_INFORMATION* info, ULONG room);
  // Endpoint address behind a pipe handle of the current configuration, or 0.
  UCHAR Endpoint(Pdo& pdo, USBD_PIPE_HANDLE handle, const EndpointSpec** spec);
  NTSTATUS Queue(Pdo& pdo, IRP* irp, UCHAR endpoint);
  void CancelWhere(const std::function<bool(const Pending&)>& match);
  void Deconfigure(Pdo& pdo);
  void Worker();
  bool Ready(const Pending& p) const;
  void Carry(const Pending& p);

  DRIVER_OBJECT* driver_ = nullptr;
  mutable std::mutex lock_;
  std::condition_variable work_;
  std::deque<Pending> pending_;
  std::map<DEVICE_OBJECT*, std::unique_ptr<Pdo>> pdos_;
  bool stopping_ = false;
  int power_requests_ = 0;
  USHORT last_pipe_request_length_ = 0;
  uintptr_t next_handle_ = 0x100;
  std::thread worker_;
};

}  // namespace wdm

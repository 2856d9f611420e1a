// Inspection and control of the kernel model, for the harness and the tests. A driver never
// calls these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wdm.hpp"

namespace wdm::model {

struct PoolBlock {
  ULONG tag;
  size_t bytes;
};

// Blocks still allocated from the pool, in no particular order.
std::vector<PoolBlock> PoolOutstanding();
// Blocks with the given tag that are still allocated.
size_t PoolOutstandingWithTag(ULONG tag);
// Frees of pointers the pool never handed out (or handed out and already took back).
size_t PoolBadFrees();

// Device objects that exist (created and not yet freed).
size_t LiveDeviceObjects();

// Faults of a driver seen by the I/O manager: a request it owns completed with a reported
// length above its output buffer, or a request from IoAllocateIrp completed past the top.
size_t RequestFaults();

struct DeviceInterface {
  std::string symbolic_link;
  GUID interface_class;
  DEVICE_OBJECT* pdo;
  bool enabled;
};
std::vector<DeviceInterface> DeviceInterfaces();
// The enabled interface of a class registered on a PDO, or "" when none is.
std::string EnabledInterface(DEVICE_OBJECT* pdo, const GUID& interface_class);
// The PDO whose interface has this symbolic link and is enabled, or null.
DEVICE_OBJECT* OpenInterface(const std::string& symbolic_link);
// Forgets every interface registered on a PDO (the PDO goes away).
void DropInterfaces(DEVICE_OBJECT* pdo);

// Loads a driver: a fresh driver object on which the entry point is called.
NTSTATUS LoadDriver(DRIVER_INITIALIZE* entry, DRIVER_OBJECT** driver);
void UnloadDriver(DRIVER_OBJECT* driver);

// Version reported by USBD_GetUSBDIVersion.
void SetUsbdiVersion(ULONG version);
ULONG UsbdiVersion();

// Handle accounting used by the user-mode side: deletion of a device object waits for them.
void ReferenceDevice(DEVICE_OBJECT* device);
void DereferenceDevice(DEVICE_OBJECT* device);

std::string ToString(const UNICODE_STRING& s);
constexpr ULONG Tag(const char (&t)[5]) {
  return static_cast<ULONG>(static_cast<uint8_t>(t[0])) |
         static_cast<ULONG>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<ULONG>(static_cast<uint8_t>(t[2])) << 16 |
         static_cast<ULONG>(static_cast<uint8_t>(t[3])) << 24;
}

}  // namespace wdm::model

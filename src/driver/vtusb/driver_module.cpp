// The driver file of the package (vtusb.sys): the driver as a loadable module whose entry
// point the loader finds by its unmangled name.
#include "vtusb_driver.hpp"

extern "C" __attribute__((visibility("default"))) wdm::NTSTATUS DriverEntry(
    wdm::DRIVER_OBJECT* driver, wdm::UNICODE_STRING* registry_path) {
  return vtusb::DriverEntry(driver, registry_path);
}

// The simulated machine behind the setup interfaces, for tests and the console program:
// its Windows folder, driver store, device tree and what was asked of it.
#pragma once

#include <string>
#include <vector>

#include "setupapi.hpp"

namespace setupapi::machine {

struct Device {
  std::vector<std::string> hardware_ids;
  bool present = true;
  DWORD config_flags = 0;
  bool has_interface = true;  // registered the driver's interface class at some time
  bool update_needs_reboot = false;
  bool update_fails = false;
  bool flags_unreadable = false;
  bool flags_unwritable = false;
  // filled in by the machine
  std::string driver;
  int updates = 0;
};

inline Device MakeDevice(std::vector<std::string> hardware_ids, bool present) {
  Device d;
  d.hardware_ids = std::move(hardware_ids);
  d.present = present;
  return d;
}

struct StoredInf {
  std::string source;
  std::string media_location;
  std::string published;  // path of the copy in the Windows folder
};

struct MessageBox {
  std::string text;
  std::string caption;
  UINT type;
};

// Forgets everything: no devices, empty store, no requests.
void Reset();
void SetWindowsDirectory(const std::string& path);
// What GetModuleFileNameA reports for the program; empty = the real executable.
void SetModuleFileName(const std::string& path);
void SetClassDevsFails(bool fails);
// The next call into the machine throws std::bad_alloc (memory exhausted).
void ThrowOnNextCall();

size_t AddDevice(Device device);
Device GetDevice(size_t index);
std::vector<StoredInf> DriverStore();
bool RebootRequested();
std::vector<MessageBox> MessageBoxes();
int OpenDeviceInfoSets();

// A path as the machine's file calls read it: backslashes become slashes.
std::string HostPath(const std::string& path);

}  // namespace setupapi::machine

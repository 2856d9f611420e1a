/*
 * Emulates a set of Windows setup, configuration-manager and kernel calls over one in-process
 * simulated machine, so installer code can run on a POSIX host. Most entry points lock the machine
 * through Enter, which can raise one pending std::bad_alloc. Failure is reported by returning 0
 * with a thread-local last-error code. Device info set handles are pointers to sets owned by the
 * machine's map, and a device's DevInst is its machine index plus one. File paths have backslashes
 * turned into slashes and map straight onto host files. The machine namespace at the end sets up
 * and inspects the state for tests.
 */
#include "setupapi.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>

#include "machine.hpp"

namespace setupapi {

namespace fs = std::filesystem;

namespace {

// Machine device indices in enumeration order; the set's address is the handle.
struct DeviceInfoSet {
  std::vector<size_t> devices;
};

struct Machine {
  std::mutex lock;
  std::string windows_directory;
  std::string module_file_name;
  std::vector<machine::Device> devices;
  std::vector<machine::StoredInf> store;
  std::vector<machine::MessageBox> boxes;
  // Owns every live set; a handle is valid only while its pointer is a key here.
  std::map<DeviceInfoSet*, std::unique_ptr<DeviceInfoSet>> sets;
  bool class_devs_fail = false;
  // Set by ThrowOnNextCall and used up by the next Enter.
  bool throw_next = false;
  bool reboot = false;
};

Machine& TheMachine() {
  // Built once and never deleted. The Windows folder comes from VTSETUPAPI_WINDIR when it is set,
  // and machine::Reset leaves it unchanged.
  static Machine* m = [] {
    auto* created = new Machine;
    const char* windir = std::getenv("VTSETUPAPI_WINDIR");
    created->windows_directory = windir != nullptr ? windir : "/tmp/vtsetupapi/Windows";
    return created;
  }();
  return *m;
}

thread_local DWORD last_error = 0;

// Every entry point takes the machine through here; a pending failure is raised once.
std::unique_lock<std::mutex> Enter() {
  Machine& m = TheMachine();
  std::unique_lock g(m.lock);
  // Clears the flag before throwing so that only one call fails; the lock is released as the
  // exception leaves.
  if (m.throw_next) {
    m.throw_next = false;
    throw std::bad_alloc();
  }
  return g;
}

BOOL Fail(DWORD code) {
  last_error = code;
  return 0;
}

// ASCII only and independent of locale, so hardware IDs compare case-insensitively.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  });
  return s;
}

bool Matches(const machine::Device& d, const std::string& hardware_id) {
  const std::string wanted = Upper(hardware_id);
  return std::any_of(d.hardware_ids.begin(), d.hardware_ids.end(),
                     [&](const std::string& id) { return Upper(id) == wanted; });
}

// Null unless the set is live, data has the right cbSize and DevInst - 1 names a machine device;
// DevInst 0 wraps to the largest size_t and fails the bound.
machine::Device* DeviceOf(Machine& m, HDEVINFO set, SP_DEVINFO_DATA* data) {
  auto* s = static_cast<DeviceInfoSet*>(set);
  if (m.sets.count(s) == 0 || data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    return nullptr;
  }
  size_t index = data->DevInst - 1;
  return index < m.devices.size() ? &m.devices[index] : nullptr;
}

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(machine::HostPath(path), std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

extern "C" {

BOOL SetupCopyOEMInfA(const char* source_inf, const char* media_location, DWORD media_type, DWORD,
                      char* destination, DWORD destination_size, DWORD* required_size, char**) {
  auto g = Enter();
  Machine& m = TheMachine();
  std::string text;
  if (source_inf == nullptr || !ReadText(source_inf, &text)) return Fail(ERROR_FILE_NOT_FOUND);
  if (media_type != SPOST_PATH || media_location == nullptr) return Fail(ERROR_INVALID_DATA);
  // A source is matched by its exact path string, so copying the same INF again rewrites its
  // existing entry instead of adding one.
  auto same = std::find_if(m.store.begin(), m.store.end(),
                           [&](const auto& inf) { return inf.source == source_inf; });
  machine::StoredInf* entry = same != m.store.end() ? &*same : nullptr;
  if (entry == nullptr) {
    // Names come from the store size at the time, so the third distinct INF becomes oem2.inf.
    std::string name = "oem" + std::to_string(m.store.size()) + ".inf";
    m.store.push_back({source_inf, media_location, m.windows_directory + "/INF/" + name});
    entry = &m.store.back();
  }
  entry->media_location = media_location;
  std::error_code ec;
  fs::create_directories(machine::HostPath(m.windows_directory + "/INF"), ec);
  // The copy is written and the store updated before the buffer check, so a too-small buffer still
  // leaves the INF published.
  std::ofstream(machine::HostPath(entry->published), std::ios::binary) << text;
  // Counts the terminating NUL. required_size is set even when the call then fails, so a caller
  // can learn the size with a null destination.
  const DWORD needed = static_cast<DWORD>(entry->published.size() + 1);
  if (required_size != nullptr) *required_size = needed;
  if (destination != nullptr) {
    if (destination_size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(destination, entry->published.c_str(), needed);
  }
  return 1;
}

HDEVINFO SetupDiGetClassDevsA(const GUID* class_guid, const char*, HWND, DWORD flags) {
  auto g = Enter();
  Machine& m = TheMachine();
  // Any non-null class GUID is accepted; devices are filtered only by the present and interface
  // flags.
  if (m.class_devs_fail || class_guid == nullptr) {
    last_error = ERROR_INVALID_DATA;
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_unique<DeviceInfoSet>();
  for (size_t i = 0; i < m.devices.size(); ++i) {
    const machine::Device& d = m.devices[i];
    bool interface_only = (flags & DIGCF_DEVICEINTERFACE) != 0;
    if (interface_only && !d.has_interface) continue;
    if ((flags & DIGCF_PRESENT) != 0 && !d.present) continue;
    set->devices.push_back(i);
  }
  DeviceInfoSet* handle = set.get();
  // The map owns the set until SetupDiDestroyDeviceInfoList or machine::Reset removes it.
  m.sets[handle] = std::move(set);
  return handle;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data) {
  auto g = Enter();
  Machine& m = TheMachine();
  auto it = m.sets.find(static_cast<DeviceInfoSet*>(set));
  if (it == m.sets.end()) return Fail(ERROR_INVALID_HANDLE);
  if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    return Fail(ERROR_INVALID_USER_BUFFER);
  }
  // An index past the end is how enumeration ends.
  if (index >= it->second->devices.size()) return Fail(ERROR_NO_MORE_ITEMS);
  data->ClassGuid = GUID{};
  // Plus one, so DevInst 0 never names a device.
  data->DevInst = static_cast<DEVINST>(it->second->devices[index] + 1);
  data->Reserved = 0;
  return 1;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                                       DWORD* registry_type, BYTE* buffer, DWORD buffer_size,
                                       DWORD* required_size) {
  auto g = Enter();
  Machine& m = TheMachine();
  machine::Device* d = DeviceOf(m, set, data);
  if (d == nullptr) return Fail(ERROR_INVALID_HANDLE);
  std::string value;
  DWORD type;
  if (property == SPDRP_HARDWAREID) {
    // Each ID ends in a NUL and one more NUL ends the list: IDs A and BC give the 6 bytes
    // A\0BC\0\0.
    for (const std::string& id : d->hardware_ids) value += id + '\0';
    value += '\0';
    type = 7;  // a list of strings
  } else if (property == SPDRP_CONFIGFLAGS) {
    if (d->flags_unreadable) return Fail(ERROR_INVALID_DATA);
    // The DWORD's four bytes in host byte order.
    value.assign(reinterpret_cast<const char*>(&d->config_flags), sizeof(DWORD));
    type = 4;
  } else {
    return Fail(ERROR_INVALID_DATA);
  }
  if (registry_type != nullptr) *registry_type = type;
  // Set before the buffer check, so a first call with no buffer learns the size and then fails
  // with ERROR_INSUFFICIENT_BUFFER.
  if (required_size != nullptr) *required_size = static_cast<DWORD>(value.size());
  if (buffer == nullptr || buffer_size < value.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, value.data(), value.size());
  return 1;
}

BOOL SetupDiSetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                                       const BYTE* buffer, DWORD buffer_size) {
  auto g = Enter();
  Machine& m = TheMachine();
  machine::Device* d = DeviceOf(m, set, data);
  if (d == nullptr) return Fail(ERROR_INVALID_HANDLE);
  // Only the config flags can be written, and only as exactly four bytes.
  if (property != SPDRP_CONFIGFLAGS || buffer == nullptr || buffer_size != sizeof(DWORD)) {
    return Fail(ERROR_INVALID_DATA);
  }
  if (d->flags_unwritable) return Fail(ERROR_ACCESS_DENIED);
  std::memcpy(&d->config_flags, buffer, sizeof(DWORD));
  return 1;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  auto g = Enter();
  // Erasing destroys the set; an unknown or already destroyed handle fails.
  if (TheMachine().sets.erase(static_cast<DeviceInfoSet*>(set)) == 0) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  return 1;
}

BOOL UpdateDriverForPlugAndPlayDevicesA(HWND, const char* hardware_id, const char* inf_path, DWORD,
                                        BOOL* reboot_required) {
  auto g = Enter();
  Machine& m = TheMachine();
  std::string inf;
  if (hardware_id == nullptr || inf_path == nullptr || !ReadText(inf_path, &inf)) {
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  std::vector<machine::Device*> present;
  for (auto& d : m.devices) {
    if (d.present && Matches(d, hardware_id)) present.push_back(&d);
  }
  if (present.empty()) return Fail(ERROR_NO_SUCH_DEVINST);
  // The INF text must contain the hardware ID somewhere, compared case-insensitively.
  if (Upper(inf).find(Upper(hardware_id)) == std::string::npos) return Fail(ERROR_INVALID_DATA);
  bool reboot = false;
  // Devices update in machine order. A device with update_fails ends the call after earlier ones
  // have already taken the driver, and reboot_required is then left unwritten.
  for (auto* d : present) {
    if (d->update_fails) return Fail(ERROR_ACCESS_DENIED);
    d->driver = "vtusb";
    d->updates++;
    // A reboot is reported if any updated device needs one.
    reboot = reboot || d->update_needs_reboot;
  }
  if (reboot_required != nullptr) *reboot_required = reboot ? 1 : 0;
  return 1;
}

CONFIGRET CM_Get_DevNode_Status(DWORD* status, DWORD* problem, DEVINST device, DWORD) {
  auto g = Enter();
  Machine& m = TheMachine();
  size_t index = device - 1;
  // DevInst is 1-based as SetupDiEnumDeviceInfo hands it out; a device that is not present reports
  // no devnode.
  if (device == 0 || index >= m.devices.size() || !m.devices[index].present) {
    return CR_NO_SUCH_DEVNODE;
  }
  if (status != nullptr) *status = 0x0180200A;  // started, driver loaded
  if (problem != nullptr) *problem = 0;
  return CR_SUCCESS;
}

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD code) { last_error = code; }

DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
  std::string path;
  {
    // The lock is held only while the name is read, not while the link is read.
    auto g = Enter();
    path = TheMachine().module_file_name;
  }
  if (path.empty()) {
    std::error_code ec;
    // The running executable's path, read from the /proc link.
    path = fs::read_symlink("/proc/self/exe", ec).string();
  }
  if (size == 0) return 0;
  // Truncates to size - 1 characters and always terminates; returns the number copied, without the
  // NUL.
  DWORD n = static_cast<DWORD>(std::min<size_t>(path.size(), size - 1));
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return n;
}

UINT GetWindowsDirectoryA(char* buffer, UINT size) {
  auto g = Enter();
  const std::string& dir = TheMachine().windows_directory;
  // Too small a buffer gets the required size including the NUL, and nothing is written; success
  // returns the length without it. For a 20-character folder, size 20 returns 21, and size 21
  // copies and returns 20.
  if (size <= dir.size()) return static_cast<UINT>(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<UINT>(dir.size());
}

BOOL CopyFileA(const char* existing, const char* target, BOOL fail_if_exists) {
  auto g = Enter();
  std::error_code ec;
  const fs::path from = machine::HostPath(existing);
  if (!fs::is_regular_file(from, ec)) return Fail(ERROR_FILE_NOT_FOUND);
  // With fail_if_exists, copy_file treats an existing target as an error, which maps to
  // ERROR_ACCESS_DENIED.
  auto options = fail_if_exists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
  if (!fs::copy_file(from, machine::HostPath(target), options, ec)) {
    return Fail(ec == std::errc::no_such_file_or_directory ? ERROR_PATH_NOT_FOUND
                                                           : ERROR_ACCESS_DENIED);
  }
  return 1;
}

int SHCreateDirectoryExA(HWND, const char* path, void*) {
  auto g = Enter();
  std::error_code ec;
  // Creates every missing parent; an existing folder is not an error.
  fs::create_directories(machine::HostPath(path), ec);
  return ec ? static_cast<int>(ERROR_PATH_NOT_FOUND) : 0;
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(1); }

BOOL ExitWindowsEx(UINT flags, DWORD) {
  auto g = Enter();
  // Only records the request; nothing shuts down and the call always succeeds.
  if ((flags & EWX_REBOOT) != 0) TheMachine().reboot = true;
  return 1;
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  // Locks directly rather than through Enter, so a pending ThrowOnNextCall is not used up here.
  // The text also goes to stderr, and 1, the OK button's code, is returned.
  std::lock_guard g(TheMachine().lock);
  TheMachine().boxes.push_back(
      {text != nullptr ? text : "", caption != nullptr ? caption : "", type});
  std::fprintf(stderr, "[%s] %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  return 1;
}

// Library loading maps onto dlopen and dlsym without touching the machine; FreeLibrary turns
// dlclose's 0 into TRUE.
HMODULE LoadLibraryA(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
void* GetProcAddress(HMODULE module, const char* name) { return dlsym(module, name); }
BOOL FreeLibrary(HMODULE module) { return dlclose(module) == 0 ? 1 : 0; }

}  // extern "C"

namespace machine {

// The Windows folder is kept. Live set handles are destroyed with the map, so later calls with
// them fail with ERROR_INVALID_HANDLE.
void Reset() {
  Machine& m = TheMachine();
  std::lock_guard g(m.lock);
  m.devices.clear();
  m.store.clear();
  m.boxes.clear();
  m.sets.clear();
  m.class_devs_fail = false;
  m.throw_next = false;
  m.reboot = false;
  m.module_file_name.clear();
}

void SetWindowsDirectory(const std::string& path) {
  // These setters lock directly, so they never set off a pending throw themselves.
  std::lock_guard g(TheMachine().lock);
  TheMachine().windows_directory = path;
}

void SetModuleFileName(const std::string& path) {
  std::lock_guard g(TheMachine().lock);
  TheMachine().module_file_name = path;
}

void SetClassDevsFails(bool fails) {
  std::lock_guard g(TheMachine().lock);
  TheMachine().class_devs_fail = fails;
}

void ThrowOnNextCall() {
  std::lock_guard g(TheMachine().lock);
  TheMachine().throw_next = true;
}

size_t AddDevice(Device device) {
  std::lock_guard g(TheMachine().lock);
  TheMachine().devices.push_back(std::move(device));
  // The returned index plus one is the device's DevInst.
  return TheMachine().devices.size() - 1;
}

Device GetDevice(size_t index) {
  std::lock_guard g(TheMachine().lock);
  // Returns a copy; an index out of range throws std::out_of_range.
  return TheMachine().devices.at(index);
}

std::vector<StoredInf> DriverStore() {
  std::lock_guard g(TheMachine().lock);
  return TheMachine().store;
}

bool RebootRequested() {
  std::lock_guard g(TheMachine().lock);
  return TheMachine().reboot;
}

std::vector<MessageBox> MessageBoxes() {
  std::lock_guard g(TheMachine().lock);
  return TheMachine().boxes;
}

int OpenDeviceInfoSets() {
  std::lock_guard g(TheMachine().lock);
  return static_cast<int>(TheMachine().sets.size());
}

std::string HostPath(const std::string& path) {
  // Only separators change; drive letters and case are left as they are.
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace machine
}  // namespace setupapi

/*
 * Installs the vtusb driver package in a fixed order and prints one progress line per step.
 * Install loads six setup entry points by name, creates the driver folder, registers vtusb.inf
 * with that folder as media location and copies vtusb.sys there. It then updates plugged devices
 * once per hardware id, and walks the interface class's device set, setting the reinstall flag on
 * absent devices that match either id. A failed load, copy or device-set query ends the run, while
 * per-device failures print " failed" and the run goes on. A restart asked for by a plugged update
 * is carried out only after the unplugged pass.
 */
#include "installer.hpp"

#include <cstdint>
#include <cstring>
#include <exception>

#include "setupapi.hpp"

namespace instrom {

using namespace setupapi;

namespace {

const char* const kHardwareIds[2] = {"USB\\VID_04D8&PID_0DAD", "USB\\VID_04D8&PID_0DAE"};
constexpr GUID kInterfaceClass = {
    0x012AD3CE, 0xC19E, 0x485C, {0x9C, 0xC0, 0x39, 0x35, 0xF9, 0x72, 0xBD, 0x45}};
// GetModuleFileNameA stops at this size and returns how many characters it wrote, which
// ProgramFolder uses as the string length.
constexpr DWORD kModuleBufferSize = 2048;
constexpr UINT kWindowsBufferSize = 260;
// A hardware id list that does not fit in this many bytes makes the property read fail, and the
// device is skipped without a line being printed.
constexpr DWORD kHardwareIdBufferSize = 256;

// The six entry points taken from the setup library by name.
struct SetupLibrary {
  HMODULE module = nullptr;
  decltype(&SetupCopyOEMInfA) copy_oem_inf = nullptr;
  decltype(&SetupDiGetClassDevsA) get_class_devs = nullptr;
  decltype(&SetupDiEnumDeviceInfo) enum_device_info = nullptr;
  decltype(&SetupDiGetDeviceRegistryPropertyA) get_property = nullptr;
  decltype(&SetupDiSetDeviceRegistryPropertyA) set_property = nullptr;
  decltype(&SetupDiDestroyDeviceInfoList) destroy_list = nullptr;

  // The module is freed even when Load failed part way, because module stays set once LoadLibraryA
  // succeeds.
  ~SetupLibrary() {
    if (module != nullptr) FreeLibrary(module);
  }

  // F is the function pointer type of the member, so the address from GetProcAddress is cast
  // straight into it.
  template <typename F>
  bool Resolve(F* entry, const char* name) {
    *entry = reinterpret_cast<F>(GetProcAddress(module, name));
    return *entry != nullptr;
  }

  // The && chain stops at the first missing entry point, so a library that loads but lacks any of
  // the six makes Load false.
  bool Load(const std::string& name) {
    module = LoadLibraryA(name.c_str());
    return module != nullptr && Resolve(&copy_oem_inf, "SetupCopyOEMInfA") &&
           Resolve(&get_class_devs, "SetupDiGetClassDevsA") &&
           Resolve(&enum_device_info, "SetupDiEnumDeviceInfo") &&
           Resolve(&get_property, "SetupDiGetDeviceRegistryPropertyA") &&
           Resolve(&set_property, "SetupDiSetDeviceRegistryPropertyA") &&
           Resolve(&destroy_list, "SetupDiDestroyDeviceInfoList");
  }
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The result keeps its trailing separator, so file names can be appended directly:
// "C:\\pkg\\instrom.exe" gives "C:\\pkg\\". A path with no separator gives an empty string, and
// the package files are then looked up relative to the working folder.
std::string ProgramFolder() {
  char buffer[kModuleBufferSize] = {};
  DWORD n = GetModuleFileNameA(nullptr, buffer, kModuleBufferSize);
  std::string path(buffer, n);
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Only args[1] is read, and an empty one falls back to the default. Example: "D:\\drv" becomes
// "D:\\drv\\", while "D:/drv/" is kept unchanged. With no argument the folder is the Windows
// directory followed by "\\vtusbdrv\\".
std::string DriverFolder(const std::vector<std::string>& args) {
  if (args.size() > 1 && !args[1].empty()) {
    std::string folder = args[1];
    if (!IsSeparator(folder.back())) folder += '\\';
    return folder;
  }
  char buffer[kWindowsBufferSize] = {};
  GetWindowsDirectoryA(buffer, kWindowsBufferSize);
  return std::string(buffer) + "\\vtusbdrv\\";
}

// Reading the code as a signed 32-bit value makes a code with the top bit set print as a negative
// number.
std::string SignedCode(DWORD code) { return std::to_string(static_cast<int32_t>(code)); }

// Only ASCII a–z are raised, which is enough to compare hardware ids without regard to case, so
// "usb\\vid_…" matches.
std::string UpperAscii(const char* text, size_t length) {
  std::string s(text, length);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// True when an entry of the list equals one of the two identifiers.
bool ListNamesKivraDevice(const BYTE* list, size_t size) {
  const char* p = reinterpret_cast<const char*>(list);
  const char* end = p + size;
  // The list is a run of NUL-terminated entries ended by an empty one. strnlen keeps the scan
  // inside size even when the final NUL is missing. Matching is exact, so an id followed by a
  // "&REV_…" suffix does not count.
  while (p < end && *p != '\0') {
    size_t length = strnlen(p, static_cast<size_t>(end - p));
    std::string entry = UpperAscii(p, length);
    if (entry == kHardwareIds[0] || entry == kHardwareIds[1]) return true;
    p += length + 1;
  }
  return false;
}

class Installer {
 public:
  Installer(std::ostream& out, SetupLibrary& setup) : out_(out), setup_(setup) {}

  void Print(const std::string& text) { out_ << text << std::flush; }
  void PrintLine(const std::string& text) { out_ << text << '\n' << std::flush; }

  bool CopyFiles(const std::string& program_folder, const std::string& driver_folder) {
    const std::string source_inf = program_folder + "vtusb.inf";
    Print("Copying INF file ...");
    if (!setup_.copy_oem_inf(source_inf.c_str(), driver_folder.c_str(), SPOST_PATH, 0, nullptr, 0,
                             nullptr, nullptr)) {
      PrintLine("\r\nInstallation failed (SetupCopyOEMInf error code: " +
                SignedCode(GetLastError()) + ") !");
      return false;
    }
    PrintLine(" done");
    Print("Copying driver file ...");
    const std::string source_sys = program_folder + "vtusb.sys";
    const std::string target_sys = driver_folder + "vtusb.sys";
    if (!CopyFileA(source_sys.c_str(), target_sys.c_str(), 0)) {
      PrintLine("\r\nInstallation failed (CopyFile error code: " + SignedCode(GetLastError()) +
                ") !");
      return false;
    }
    PrintLine(" done");
    return true;
  }

  // Each of the two ids is tried separately and prints its own line, so every run prints exactly
  // two "Updating" lines. Only a successful update can set restart_. A failure whose code, masked
  // to its low 12 bits, equals 0x20B is reported as "no devices plugged", and any other failure as
  // " failed".
  void UpdatePluggedDevices(const std::string& source_inf) {
    for (const char* id : kHardwareIds) {
      Print("Updating plugged USB devices ...");
      BOOL reboot = 0;
      if (UpdateDriverForPlugAndPlayDevicesA(GetDesktopWindow(), id, source_inf.c_str(), 0,
                                             &reboot)) {
        restart_ = restart_ || reboot != 0;
        PrintLine(" done");
      } else if ((GetLastError() & 0xFFF) == 0x20B) {
        PrintLine(" no devices plugged");
      } else {
        PrintLine(" failed");
      }
    }
  }

  // False when the device set could not be had: the run ends there.
  bool MarkUnpluggedDevices() {
    Print("Searching for unplugged USB devices ...");
    HDEVINFO set = setup_.get_class_devs(&kInterfaceClass, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE || set == nullptr) {
      PrintLine(" failed");
      return false;
    }
    // Ends the "Searching" line, so that each marked device's "  updating drivers" line starts on
    // a line of its own.
    PrintLine("");
    // Indices are enumerated until enum_device_info fails. The set is always destroyed after the
    // loop, so no device info set stays open.
    for (DWORD index = 0;; ++index) {
      SP_DEVINFO_DATA device{};
      device.cbSize = sizeof device;
      if (!setup_.enum_device_info(set, index, &device)) break;
      MarkIfUnplugged(set, &device);
    }
    setup_.destroy_list(set);
    return true;
  }

  bool restart() const { return restart_; }

 private:
  // Only devices whose hardware ids match and whose devnode is reported as CR_NO_SUCH_DEVNODE are
  // changed. Plugged devices and devices with unreadable ids return without printing anything.
  void MarkIfUnplugged(HDEVINFO set, SP_DEVINFO_DATA* device) {
    BYTE ids[kHardwareIdBufferSize] = {};
    if (!setup_.get_property(set, device, SPDRP_HARDWAREID, nullptr, ids, sizeof ids, nullptr)) {
      return;
    }
    if (!ListNamesKivraDevice(ids, sizeof ids)) return;
    DWORD status = 0, problem = 0;
    if (CM_Get_DevNode_Status(&status, &problem, device->DevInst, 0) != CR_NO_SUCH_DEVNODE) {
      return;
    }
    Print("  updating drivers ...");
    DWORD flags = 0;
    if (!setup_.get_property(set, device, SPDRP_CONFIGFLAGS, nullptr,
                             reinterpret_cast<BYTE*>(&flags), sizeof flags, nullptr)) {
      PrintLine(" failed");
      return;
    }
    if (flags & CONFIGFLAG_MANUAL_INSTALL) Print(" manual ...");
    // Example: flags 0x1 become 0x21. Flags 0x4, which had the manual-install bit and so printed "
    // manual ...", become 0x20.
    flags = (flags | CONFIGFLAG_REINSTALL) & ~CONFIGFLAG_MANUAL_INSTALL;
    PrintLine(setup_.set_property(set, device, SPDRP_CONFIGFLAGS,
                                  reinterpret_cast<const BYTE*>(&flags), sizeof flags)
                  ? " done"
                  : " failed");
  }

  std::ostream& out_;
  SetupLibrary& setup_;
  bool restart_ = false;
};

void Install(const std::vector<std::string>& args, std::ostream& out, const Options& options) {
  out << "Installing Kivra and IRIG drivers ...\n" << std::flush;
  SetupLibrary setup;
  if (!setup.Load(options.setup_library)) {
    out << "Unable to load setup API\n" << std::flush;
    return;
  }
  const std::string program_folder = ProgramFolder();
  const std::string driver_folder = DriverFolder(args);
  // Parent folders are created too, and the result is not checked. The folder therefore exists
  // even when the INF copy then fails.
  SHCreateDirectoryExA(nullptr, driver_folder.c_str(), nullptr);

  Installer installer(out, setup);
  if (!installer.CopyFiles(program_folder, driver_folder)) return;
  installer.UpdatePluggedDevices(program_folder + "vtusb.inf");
  if (!installer.MarkUnpluggedDevices()) return;
  // The reboot comes only after every step has run, even when the restart was asked for during the
  // plugged-device updates.
  if (installer.restart()) {
    installer.PrintLine("Installation finished, rebooting ...");
    ExitWindowsEx(EWX_REBOOT, 0);
  } else {
    installer.PrintLine("Installation finished!");
  }
}

}  // namespace

// An exception from any step is turned into an error message box rather than leaving Run. The
// return value is 0 in every case.
int Run(const std::vector<std::string>& args, std::ostream& out, const Options& options) {
  try {
    Install(args, out, options);
  } catch (const std::exception& e) {
    MessageBoxA(nullptr, e.what(), "Instrom", MB_ICONERROR);
  }
  return 0;
}

}  // namespace instrom

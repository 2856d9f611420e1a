// The device-installation interfaces the installer calls, as a shared library over a
// simulated machine (driver store, device tree, Windows folder, restart request). The six
// device-information calls are also resolved by name at run time.
#pragma once

#include <cstdint>

namespace setupapi {

using BOOL = int;
using DWORD = uint32_t;
using ULONG_PTR = uintptr_t;
using HWND = void*;
using HMODULE = void*;
using HDEVINFO = void*;
using DEVINST = DWORD;
using CONFIGRET = DWORD;
using UINT = unsigned int;
using BYTE = uint8_t;

// Four fields of 4, 2, 2 and 8 bytes, 16 bytes in all, each on its natural alignment, so the
// struct has no padding.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

// The caller must set cbSize to sizeof this struct before enumerating, or the call fails with
// ERROR_INVALID_USER_BUFFER. Under a 32-bit build the size is 4 + 16 + 4 + 4 = 28, which the
// layout check pins.
struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DEVINST DevInst;
  ULONG_PTR Reserved;
};

// All bits set. A device-information set is compared against this value to detect that
// SetupDiGetClassDevsA failed.
inline HDEVINFO const INVALID_HANDLE_VALUE = reinterpret_cast<HDEVINFO>(~uintptr_t{0});

constexpr DWORD DIGCF_PRESENT = 0x02;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;
constexpr DWORD SPDRP_HARDWAREID = 1;
// The config-flags property is written as one 4-byte DWORD, for example CONFIGFLAG_REINSTALL.
constexpr DWORD SPDRP_CONFIGFLAGS = 10;
constexpr DWORD SPOST_PATH = 1;
constexpr DWORD CONFIGFLAG_MANUAL_INSTALL = 0x4;
constexpr DWORD CONFIGFLAG_REINSTALL = 0x20;
constexpr CONFIGRET CR_SUCCESS = 0;
// CM_Get_DevNode_Status returns this for an enumerated device that is not present.
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 13;
constexpr UINT EWX_REBOOT = 2;
constexpr UINT MB_ICONERROR = 0x10;

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
// Enumeration reports this once the index passes the last device in the set.
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_DATA = 13;
// UpdateDriverForPlugAndPlayDevicesA sets this when no present device carries the hardware id.
constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;

extern "C" {

// ---- resolved by name at run time ----
BOOL SetupCopyOEMInfA(const char* source_inf, const char* media_location, DWORD media_type,
                      DWORD copy_style, char* destination, DWORD destination_size,
                      DWORD* required_size, char** component);
// C linkage keeps these names unmangled, so the lookup by name at run time finds them. Without
// DIGCF_PRESENT, absent devices of the class are enumerated too.
HDEVINFO SetupDiGetClassDevsA(const GUID* class_guid, const char* enumerator, HWND parent,
                              DWORD flags);
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data);
// Hardware ids come back as a list ending in an extra NUL, so the required size is the id length
// plus 2. A buffer smaller than that fails with ERROR_INSUFFICIENT_BUFFER.
BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                                       DWORD* registry_type, BYTE* buffer, DWORD buffer_size,
                                       DWORD* required_size);
BOOL SetupDiSetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                                       const BYTE* buffer, DWORD buffer_size);
// Each set returned by SetupDiGetClassDevsA must be passed here, or the machine keeps counting it
// as open.
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// ---- linked ----
BOOL UpdateDriverForPlugAndPlayDevicesA(HWND parent, const char* hardware_id, const char* inf_path,
                                        DWORD flags, BOOL* reboot_required);
CONFIGRET CM_Get_DevNode_Status(DWORD* status, DWORD* problem, DEVINST device, DWORD flags);

// Holds the code set by the last failing call.
DWORD GetLastError();
void SetLastError(DWORD code);
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
UINT GetWindowsDirectoryA(char* buffer, UINT size);
BOOL CopyFileA(const char* existing, const char* target, BOOL fail_if_exists);
// Creates the folder with every missing parent; 0 on success, else a system error code.
int SHCreateDirectoryExA(HWND parent, const char* path, void* security);
HWND GetDesktopWindow();
BOOL ExitWindowsEx(UINT flags, DWORD reason);
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
HMODULE LoadLibraryA(const char* name);
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

}  // extern "C"

}  // namespace setupapi

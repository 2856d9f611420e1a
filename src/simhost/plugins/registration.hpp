// Registration records of plugins and visual controls in the registry store, and the class
// key that names the library of a class.
//
// A plugin is listed under HKEY_LOCAL_MACHINE "Software\Quillon\Plugins\<name>" with the
// values "GUID", "Name", "Version", "Description", "Vendor" (strings); a visual control under
// "Software\Quillon\VCs\<name>" with more values of its own. The class key
// "Software\Classes\CLSID\{guid}\InprocServer32" holds the library's absolute path as its
// default value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/registry_store.hpp"
#include "host/guid.hpp"

namespace simhost {

inline constexpr char kMachineRoot[] = "HKEY_LOCAL_MACHINE";
inline constexpr char kPluginListKey[] = "Software\\Quillon\\Plugins";
inline constexpr char kControlListKey[] = "Software\\Quillon\\VCs";

std::string ClassServerKey(const host::Guid& classId);

struct Registration {
  std::string key;       // the subkey name, e.g. "Benchor"
  std::string guidText;  // "GUID" as written (may be missing or malformed)
  std::string name;
  std::string version;
  std::string description;
  std::string vendor;
  // Further values as text (integers in decimal), e.g. a control's "Width" or "Bitmap".
  std::map<std::string, std::string> values;
  // The class key's library path; nullopt when the class key or its value is missing
  // (also when the GUID cannot be read).
  std::optional<std::string> libraryPath;

  std::string Label() const { return name.empty() ? key : name; }
};

// Every record below `listKey` (kPluginListKey or kControlListKey), in key order.
std::vector<Registration> ReadRegistrations(common::RegistryStore& store,
                                            const std::string& listKey);

}  // namespace simhost

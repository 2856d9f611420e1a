// Registration of a plugin or visual-control class in the registry store: the standard class
// keys (class identifier, in-process server path, threading model, programmatic identifier)
// and the record the host reads to find the class, under HKEY_LOCAL_MACHINE.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "common/registry_store.hpp"
#include "host/guid.hpp"

namespace pluginfw {

inline constexpr const char* kMachineRoot = "HKEY_LOCAL_MACHINE";
inline constexpr const char* kClassesKey = "Software\\Classes";

// One value of a registration record. Flags are stored as integers 1 / 0, the way the
// host reads them.
struct RegistryValue {
  std::string name;
  std::variant<std::string, std::int32_t> value;

  static RegistryValue Text(std::string name, std::string text) {
    return {std::move(name), std::move(text)};
  }
  static RegistryValue Integer(std::string name, std::int32_t number) {
    return {std::move(name), number};
  }
  static RegistryValue Flag(std::string name, bool on) { return {std::move(name), on ? 1 : 0}; }
};

struct ClassRegistration {
  host::Guid classId;
  std::string description;  // default value of the class key
  std::string progId;       // "<library>.<class>"
  std::string recordKey;    // e.g. "Software\Quillon\Plugins\Test"
  // Values of the record after "GUID" (always written first, the class identifier in brace
  // form), in the order given.
  std::vector<RegistryValue> record;
};

// "Software\Classes\CLSID\{…}"
std::string ClassKeyPath(const host::Guid& classId);

// Writes the class keys with `serverPath` as the in-process server, then the record. An
// existing record key is replaced as a whole, so no value of an older registration lingers.
void RegisterClass(common::RegistryStore& store, const ClassRegistration& registration,
                   const std::filesystem::path& serverPath);

// Deletes the class key, the programmatic-identifier key and the record key, each with
// everything below it. Keys that do not exist are no error.
void UnregisterClass(common::RegistryStore& store, const ClassRegistration& registration);

// The real path (symbolic links resolved) of the shared object that holds this code: the
// plugin library when the framework is linked into one.
std::filesystem::path ModuleLibraryPath();

}  // namespace pluginfw

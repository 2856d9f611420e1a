// Registry layout of an in-process class, written through the file-backed registry store.
#include "class_registration.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <stdexcept>

namespace pluginfw {
namespace {

// Opens the key with creation allowed; a null result becomes a RegistryError, so no caller ever
// writes into a key that failed to open. The key is returned by value.
common::RegistryKey CreateKey(common::RegistryStore& store, const std::string& path) {
  auto key = store.OpenKey(kMachineRoot, path, true);
  if (!key) throw common::RegistryError("Cannot create the registry key " + path);
  return *key;
}

// The variant has only the string and the int32 alternative, so when the string test fails,
// std::get always finds the integer.
void WriteValue(common::RegistryKey& key, const RegistryValue& v) {
  if (const auto* text = std::get_if<std::string>(&v.value)) {
    key.WriteString(v.name, *text);
  } else {
    key.WriteInteger(v.name, std::get<std::int32_t>(v.value));
  }
}

// For example, progId "TestLib.Plugin" gives "Software\Classes\TestLib.Plugin", the key that maps
// the identifier back to the class.
std::string ProgIdKeyPath(const ClassRegistration& r) {
  return std::string(kClassesKey) + "\\" + r.progId;
}

// Both register and unregister call this before touching any key, so an incomplete registration
// neither writes nor deletes anything.
void CheckComplete(const ClassRegistration& r) {
  if (r.progId.empty() || r.recordKey.empty()) {
    throw std::invalid_argument(
        "A class registration needs a programmatic identifier and a "
        "record key");
  }
}

}  // namespace

// The identifier comes from Guid::ToString, appended after "Software\Classes\CLSID\".
std::string ClassKeyPath(const host::Guid& classId) {
  return std::string(kClassesKey) + "\\CLSID\\" + classId.ToString();
}

void RegisterClass(common::RegistryStore& store, const ClassRegistration& r,
                   const std::filesystem::path& serverPath) {
  CheckComplete(r);
  const std::string guid = r.classId.ToString();
  const std::string classKey = ClassKeyPath(r.classId);

  // Each CreateKey throws on failure. Keys written before the failing one stay, because nothing
  // here rolls them back.
  CreateKey(store, classKey).WriteString("", r.description);
  auto server = CreateKey(store, classKey + "\\InprocServer32");
  server.WriteString("", serverPath.string());
  server.WriteString("ThreadingModel", "Apartment");
  CreateKey(store, classKey + "\\ProgID").WriteString("", r.progId);
  // The programmatic-identifier key and its Clsid subkey point back to the class identifier, so
  // the class can be found by either name.
  CreateKey(store, ProgIdKeyPath(r)).WriteString("", r.description);
  CreateKey(store, ProgIdKeyPath(r) + "\\Clsid").WriteString("", guid);

  // Deleted before it is recreated, so that only GUID and the given values remain. GUID is always
  // written first, then the record values in their given order.
  store.DeleteKey(kMachineRoot, r.recordKey);
  auto record = CreateKey(store, r.recordKey);
  record.WriteString("GUID", guid);
  for (const RegistryValue& v : r.record) WriteValue(record, v);
}

void UnregisterClass(common::RegistryStore& store, const ClassRegistration& r) {
  CheckComplete(r);
  // InprocServer32 and ProgID lie below the class key, so these three deletions remove everything
  // RegisterClass wrote.
  store.DeleteKey(kMachineRoot, ClassKeyPath(r.classId));
  store.DeleteKey(kMachineRoot, ProgIdKeyPath(r));
  store.DeleteKey(kMachineRoot, r.recordKey);
}

std::filesystem::path ModuleLibraryPath() {
  // dladdr maps the address of this function to the shared object that contains it; a zero result
  // or a null file name means no object was found.
  Dl_info info{};
  // Any symbol of this translation unit lies in the shared object the framework is linked into.
  if (dladdr(reinterpret_cast<void*>(&ModuleLibraryPath), &info) == 0 || !info.dli_fname) {
    throw std::runtime_error("Cannot find the library that holds the plugin code");
  }
  char resolved[PATH_MAX];
  // realpath resolves symbolic links and relative parts into the fixed PATH_MAX buffer, and a null
  // result throws with the unresolved name.
  if (realpath(info.dli_fname, resolved) == nullptr) {
    throw std::runtime_error(std::string("Cannot resolve the library path ") + info.dli_fname);
  }
  return resolved;
}

}  // namespace pluginfw

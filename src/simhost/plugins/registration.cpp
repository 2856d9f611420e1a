/*
 * Reads plugin and control records from the registry store. Each subkey under a list key becomes
 * one Registration holding all of its values as text. The record's GUID is then looked up under
 * its class key to find the library path. Records whose GUID cannot be parsed are still returned,
 * only without a path.
 */
#include "simhost/plugins/registration.hpp"

#include "host/host_error.hpp"

namespace simhost {

// The middle part is the class id as Guid::ToString writes it.
std::string ClassServerKey(const host::Guid& classId) {
  return "Software\\Classes\\CLSID\\" + classId.ToString() + "\\InprocServer32";
}

namespace {
// A missing value reads as an empty string, an integer as its decimal text, and any other kind
// through ReadString.
std::string ReadText(const common::RegistryKey& key, const std::string& name) {
  const auto kind = key.ValueKind(name);
  if (!kind) return "";
  if (*kind == common::RegistryValueKind::kInteger) return std::to_string(*key.ReadInteger(name));
  return *key.ReadString(name);
}
}  // namespace

std::vector<Registration> ReadRegistrations(common::RegistryStore& store,
                                            const std::string& listKey) {
  std::vector<Registration> out;
  auto list = store.OpenKey(kMachineRoot, listKey, false);
  // A missing list key gives an empty vector, not an error.
  if (!list) return out;
  for (const std::string& name : list->GetKeyNames()) {
    auto key = store.OpenKey(kMachineRoot, listKey + "\\" + name, false);
    if (!key) continue;  // removed meanwhile
    Registration r;
    r.key = name;
    for (const std::string& value : key->GetValueNames()) r.values[value] = ReadText(*key, value);
    r.guidText = ReadText(*key, "GUID");
    r.name = ReadText(*key, "Name");
    r.version = ReadText(*key, "Version");
    r.description = ReadText(*key, "Description");
    r.vendor = ReadText(*key, "Vendor");
    try {
      const host::Guid classId = host::Guid::Parse(r.guidText);
      if (auto server = store.OpenKey(kMachineRoot, ClassServerKey(classId), false)) {
        // Only a string default value is taken; any other kind leaves libraryPath as nullopt.
        if (server->ValueKind("") == common::RegistryValueKind::kString) {
          r.libraryPath = server->ReadString("");
        }
      }
    } catch (const host::HostError&) {
      // The loader reports the unreadable GUID.
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace simhost

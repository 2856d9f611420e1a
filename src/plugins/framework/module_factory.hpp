// The class factory of a plugin or visual-control library: it creates the library's one class
// (many instances), registers and unregisters it, and counts the live objects it handed out so
// that DllCanUnloadNow can answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "class_registration.hpp"
#include "common/registry_store.hpp"
#include "host/plugin.hpp"

namespace pluginfw {

// What a plugin states about itself. `name` and `version` make the error-report prefix
// ("Test(1.00) ") and the ini file name; `typeLibrary` makes the programmatic identifier
// "<typeLibrary>.Plugin"; `record` holds the registration values after "GUID".
struct PluginInfo {
  std::string name;
  std::string version;
  host::Guid classId;
  std::string typeLibrary;
  std::string registryKey;  // "Software\Quillon\Plugins\<key name>"
  std::vector<RegistryValue> record;
};

// What a visual control states about itself: its COM class name, the library it lives in, and
// the record under "Software\Quillon\VCs\<name>".
struct VCInfo {
  std::string name;       // record key name, e.g. "Gyrobal"
  std::string className;  // e.g. "TestGyrobalVC"
  std::string library;    // first part of the programmatic identifier
  host::Guid classId;
  std::vector<RegistryValue> record;
};

inline constexpr const char* kVCKeyPrefix = "Software\\Quillon\\VCs\\";

// Objects of this library that are still alive (created by any factory of the library).
int LiveObjectCount();

class ModuleFactory : public host::IClassFactory {
 public:
  using Creator = std::function<std::shared_ptr<host::IInterface>()>;

  ModuleFactory(ClassRegistration registration, Creator creator);

  const ClassRegistration& Registration() const { return registration_; }
  const host::Guid& ClassId() const { return registration_.classId; }

  // A failure gives a null object and kUnexpected; nothing escapes to the host.
  host::Result CreateInstance(std::shared_ptr<host::IInterface>& object) override;

  // Standard class (un)registration, then the record: in the store of $SUITE_REGISTRY_ROOT
  // (read anew on every call), or in the given store. Raises on failure.
  void UpdateRegistry(bool doRegister);
  void UpdateRegistry(bool doRegister, common::RegistryStore& store);

 private:
  ClassRegistration registration_;
  Creator creator_;
};

class TPluginObjectFactory : public ModuleFactory {
 public:
  TPluginObjectFactory(const PluginInfo& info, Creator creator);
};

class TVCObjectFactory : public ModuleFactory {
 public:
  TVCObjectFactory(const VCInfo& info, Creator creator);
};

// Creator for a class T: hands the object out through its first host interface `Primary`,
// from which the host reaches the others with dynamic_pointer_cast.
template <class T, class Primary>
ModuleFactory::Creator MakeCreator() {
  return [] {
    std::shared_ptr<Primary> object = std::make_shared<T>();
    return std::static_pointer_cast<host::IInterface>(object);
  };
}

}  // namespace pluginfw

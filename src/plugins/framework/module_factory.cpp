// Factories of the library's class and the count of live objects behind DllCanUnloadNow.
#include "module_factory.hpp"

#include <atomic>

namespace pluginfw {
namespace {

// A function-local static is initialized on first use, so the count works even when objects are
// created during static initialization of other translation units.
std::atomic<int>& Live() {
  static std::atomic<int> count{0};
  return count;
}

// Owns the created object; the host's reference shares this holder, so the count drops
// exactly when the host's last reference goes.
struct CountedObject {
  // Counts up when the holder is built and down in its destructor, so the count tracks the
  // holders' lifetimes.
  explicit CountedObject(std::shared_ptr<host::IInterface> o) : object(std::move(o)) { ++Live(); }
  ~CountedObject() { --Live(); }
  std::shared_ptr<host::IInterface> object;
};

// For example, name "Test" and typeLibrary "TestLib" give description "Test plugin" and progId
// "TestLib.Plugin". The record key is taken as given.
ClassRegistration PluginRegistration(const PluginInfo& info) {
  return {info.classId, info.name + " plugin", info.typeLibrary + ".Plugin", info.registryKey,
          info.record};
}

// For example, name "Gyrobal", className "TestGyrobalVC" and library "L" give progId
// "L.TestGyrobalVC" and record key "Software\Quillon\VCs\Gyrobal".
ClassRegistration VCRegistration(const VCInfo& info) {
  return {info.classId, info.className, info.library + "." + info.className,
          kVCKeyPrefix + info.name, info.record};
}

}  // namespace

int LiveObjectCount() { return Live().load(); }

ModuleFactory::ModuleFactory(ClassRegistration registration, Creator creator)
    : registration_(std::move(registration)), creator_(std::move(creator)) {}

host::Result ModuleFactory::CreateInstance(std::shared_ptr<host::IInterface>& object) {
  // Reset first, so every failure path below leaves the caller a null object.
  object.reset();
  try {
    auto created = creator_();
    if (!created) return host::kUnexpected;
    auto holder = std::make_shared<CountedObject>(std::move(created));
    // Aliasing constructor: the pointer shows the created object, but it owns the holder, so the
    // count falls only when the last copy handed out is gone.
    object = std::shared_ptr<host::IInterface>(holder, holder->object.get());
    return host::kOk;
  } catch (...) {
    return host::kUnexpected;
  }
}

void ModuleFactory::UpdateRegistry(bool doRegister) {
  // The store is opened anew on each call, so a changed SUITE_REGISTRY_ROOT takes effect.
  common::RegistryStore store(common::RegistryStore::DefaultFolder());
  UpdateRegistry(doRegister, store);
}

void ModuleFactory::UpdateRegistry(bool doRegister, common::RegistryStore& store) {
  if (doRegister) {
    // The server path is resolved now; a failure of ModuleLibraryPath throws before any key is
    // written.
    RegisterClass(store, registration_, ModuleLibraryPath());
  } else {
    UnregisterClass(store, registration_);
  }
}

TPluginObjectFactory::TPluginObjectFactory(const PluginInfo& info, Creator creator)
    : ModuleFactory(PluginRegistration(info), std::move(creator)) {}

TVCObjectFactory::TVCObjectFactory(const VCInfo& info, Creator creator)
    : ModuleFactory(VCRegistration(info), std::move(creator)) {}

}  // namespace pluginfw

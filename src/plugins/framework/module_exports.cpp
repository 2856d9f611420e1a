// Bodies of the module entry points: nothing may escape to the host, so every failure becomes
// a result code.
#include "module_exports.hpp"

#include <exception>
#include <iostream>

namespace pluginfw::module {
namespace {

// Shared by both register entry points. Every exception is caught here, because the entry points
// are noexcept and a throw would end the process. The progId in the message shows which class
// failed.
std::int32_t UpdateRegistry(ModuleFactory& factory, bool doRegister) noexcept {
  try {
    factory.UpdateRegistry(doRegister);
    return host::kOk;
  } catch (const std::exception& e) {
    std::cerr << factory.Registration().progId << (doRegister ? ": registering" : ": unregistering")
              << " failed: " << e.what() << '\n';
  } catch (...) {
    std::cerr << factory.Registration().progId << ": registry update failed\n";
  }
  return host::kFail;
}

}  // namespace

std::int32_t RegisterServer(ModuleFactory& factory) noexcept {
  return UpdateRegistry(factory, true);
}

std::int32_t UnregisterServer(ModuleFactory& factory) noexcept {
  return UpdateRegistry(factory, false);
}

std::int32_t GetClassObject(ModuleFactory& factory, const host::Guid* classId,
                            host::IClassFactory** out) noexcept {
  // A null out pointer gives kFail without any write. Otherwise out is cleared first, so every
  // later failure leaves a null factory.
  if (out == nullptr) return host::kFail;
  *out = nullptr;
  // Each factory serves exactly one class identifier; a null or different identifier gets
  // kClassNotAvailable.
  if (classId == nullptr || !(*classId == factory.ClassId())) return host::kClassNotAvailable;
  *out = &factory;
  return host::kOk;
}

// The count covers the objects of every factory in the library, not only the one passed to the
// other entry points.
std::int32_t CanUnloadNow() noexcept { return LiveObjectCount() == 0 ? host::kOk : host::kFalse; }

}  // namespace pluginfw::module

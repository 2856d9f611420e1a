// The four module entry points of a plugin or visual-control library. A library adds one
// line to one of its sources:
//
//   PLUGINFW_EXPORT_ENTRY_POINTS(MyFactory())
//
// where MyFactory() returns the library's ModuleFactory (a function-local static). The entry
// points get C linkage and default visibility; everything else of a library built with
// pluginfw_add_module stays hidden.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/plugin.hpp"
#include "module_factory.hpp"

namespace pluginfw::module {

// Register / unregister through the factory; a failure is written to stderr and gives kFail.
std::int32_t RegisterServer(ModuleFactory& factory) noexcept;
std::int32_t UnregisterServer(ModuleFactory& factory) noexcept;
// The factory for its own class; kClassNotAvailable (and a null factory) for any other.
std::int32_t GetClassObject(ModuleFactory& factory, const host::Guid* classId,
                            host::IClassFactory** out) noexcept;
// kOk when no object of the library is alive, else kFalse.
std::int32_t CanUnloadNow() noexcept;

}  // namespace pluginfw::module

#define PLUGINFW_EXPORT_ENTRY_POINTS(factory)                                            \
  extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() {   \
    return ::pluginfw::module::RegisterServer(factory);                                  \
  }                                                                                      \
  extern "C" __attribute__((visibility("default"))) std::int32_t DllUnregisterServer() { \
    return ::pluginfw::module::UnregisterServer(factory);                                \
  }                                                                                      \
  extern "C" __attribute__((visibility("default"))) std::int32_t DllGetClassObject(      \
      const host::Guid* classId, const host::Guid* /*iid*/, host::IClassFactory** out) { \
    return ::pluginfw::module::GetClassObject(factory, classId, out);                    \
  }                                                                                      \
  extern "C" __attribute__((visibility("default"))) std::int32_t DllCanUnloadNow() {     \
    return ::pluginfw::module::CanUnloadNow();                                           \
  }                                                                                      \
  static_assert(std::is_same_v<decltype(&DllRegisterServer), DllRegisterServerFn> &&     \
                std::is_same_v<decltype(&DllUnregisterServer), DllUnregisterServerFn> && \
                std::is_same_v<decltype(&DllGetClassObject), DllGetClassObjectFn> &&     \
                std::is_same_v<decltype(&DllCanUnloadNow), DllCanUnloadNowFn>)

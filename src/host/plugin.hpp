// The notification table a plugin serves to the host, in table order, and the module
// entry points of a plugin library.
//
// Callers: the host creates a plugin through its library's class factory, calls Initiate
// with its application object and then the notifications on its user-interface thread;
// plugins implement the table (their shared skeleton lives in plugins/framework).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/app.hpp"
#include "host/guid.hpp"
#include "host/interface.hpp"
#include "host/variant.hpp"

namespace host {

// Result codes of the plugin and visual-control operations (visible to the host).
using Result = std::int32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kFalse = 1;
inline constexpr Result kNotImplemented = static_cast<Result>(0x80004001u);
inline constexpr Result kNoInterface = static_cast<Result>(0x80004002u);
inline constexpr Result kFail = static_cast<Result>(0x80004005u);
inline constexpr Result kUnexpected = static_cast<Result>(0x8000FFFFu);
inline constexpr Result kClassNotAvailable = static_cast<Result>(0x80040111u);
inline constexpr bool Succeeded(Result r) { return r >= 0; }

// Value GetInterfaceVersion answers.
inline constexpr std::int32_t kPluginInterfaceVersion = 7;

inline const Guid kIidPlugin = Guid::Parse("{99EDF4C9-4784-4A66-A1CA-2E395EC319D6}");
inline const Guid kIidPluginBase = Guid::Parse("{B06829E7-7AFC-4921-B530-6ECBE286C905}");
inline const Guid kIidPluginEvent = Guid::Parse("{BEA4A4FB-010A-4D58-9140-729783ED0F99}");
inline const Guid kIidMasterClock = Guid::Parse("{254BF4B3-CF9C-49A3-8F75-7CE35EF01A5D}");

// Operations 1–39 of the table, in order. Every operation returns a result code; outputs
// are reference parameters. Operations a plugin does not need keep these defaults.
class IPlugin : public IInterface {
 public:
  virtual Result Initiate(const std::shared_ptr<IApp>& app) = 0;                      // 1
  virtual Result OnStartAcq() { return kOk; }                                         // 2
  virtual Result OnStopAcq() { return kOk; }                                          // 3
  virtual Result OnStartStoring() { return kOk; }                                     // 4
  virtual Result OnStopStoring() { return kOk; }                                      // 5
  virtual Result OnGetData() { return kOk; }                                          // 6
  virtual Result Reserved1(std::int32_t, std::int32_t) { return kOk; }                // 7
  virtual Result Reserved2() { return kOk; }                                          // 8
  virtual Result GetPluginGUID(std::string& guid) = 0;                                // 9
  virtual Result SaveSetup(SetupBlob& blob) = 0;                                      // 10
  virtual Result LoadSetup(const SetupBlob& blob) = 0;                                // 11
  virtual Result NewSetup() { return kOk; }                                           // 12
  virtual Result ClearChannelsInstance() { return kOk; }                              // 13
  virtual Result ShowFrame(WindowHandle parent, VariantBool& shown) = 0;              // 14
  virtual Result HideFrame() { return kOk; }                                          // 15
  virtual Result UpdateFrame() { return kOk; }                                        // 16
  virtual Result GetEnabled(VariantBool& enabled) = 0;                                // 17
  virtual Result SetEnabled(VariantBool) { return kOk; }                              // 18
  virtual Result OnOleMsg(std::int32_t, std::int32_t) { return kOk; }                 // 19
  virtual Result OnStartSetup() { return kOk; }                                       // 20
  virtual Result OnStopSetup() { return kOk; }                                        // 21
  virtual Result OnBeforeStartAcq(std::int32_t) { return kOk; }                       // 22
  virtual Result Reserved3() { return kOk; }                                          // 23
  virtual Result OnBeforeStopAcq(std::int32_t) { return kOk; }                        // 24
  virtual Result Reserved4() { return kOk; }                                          // 25
  virtual Result OnRepaintFrame() { return kOk; }                                     // 26
  virtual Result OnTrigger(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {  // 27
    return kOk;
  }
  virtual Result OnAfterCalcMath() { return kOk; }             // 28
  virtual Result GetInterfaceVersion(std::int32_t& version) {  // 29
    version = kPluginInterfaceVersion;
    return kOk;
  }
  virtual Result OnGetSetupData() { return kOk; }                             // 30
  virtual Result OnResizeFrame(std::int32_t, std::int32_t) { return kOk; }    // 31
  virtual Result GetProvidesClock(VariantBool&) { return kOk; }               // 32
  virtual Result GetClockValue(std::int32_t&, std::int32_t&) { return kOk; }  // 33
  virtual Result Reserved5(std::int32_t) { return kOk; }                      // 34
  virtual Result Reserved6(std::int32_t, std::int32_t) { return kOk; }        // 35
  virtual Result Reserved7(std::int32_t) { return kOk; }                      // 36
  virtual Result Reserved8() { return kOk; }                                  // 37
  virtual Result OnShowHWFrame(WindowHandle, VariantBool&) { return kOk; }    // 38
  virtual Result OnHideHWFrame() { return kOk; }                              // 39
};

// Second interface of a plugin object (not every plugin offers it).
class IPluginEvent : public IInterface {
 public:
  virtual Result OnEvent(std::int32_t code, const Variant& value, Variant& result) = 0;
};

// The class factory a plugin library hands out: many instances, apartment threading.
class IClassFactory : public IInterface {
 public:
  // Creates a new object of the library's class; null with a failure code when it cannot.
  virtual Result CreateInstance(std::shared_ptr<IInterface>& object) = 0;
};

}  // namespace host

// Module entry points every plugin and visual-control library exports with C linkage.
// DllGetClassObject hands a factory owned by the library (valid while it is loaded).
extern "C" {
using DllRegisterServerFn = std::int32_t (*)();
using DllUnregisterServerFn = std::int32_t (*)();
using DllGetClassObjectFn = std::int32_t (*)(const host::Guid* classId, const host::Guid* iid,
                                             host::IClassFactory** factory);
using DllCanUnloadNowFn = std::int32_t (*)();
}

// The ES4xx driver library, opened at run time from the plugin's own folder and bound by
// name. Either every function resolves and the binding is usable, or none is called.
#pragma once

#include <filesystem>
#include <string>

#include "platform/es400/es400_driver.h"

namespace zentap {

inline constexpr const char* kDriverFileName = "ES400Driver_cdecl.dll";
inline constexpr const char* kLibraryNotFound = "ES400Driver_cdecl.dll library not found";
inline constexpr const char* kFunctionNotFound = "Function in ES400Driver_cdecl.dll not found";
// Environment setting naming the folder the driver is opened from instead of the plugin's.
inline constexpr const char* kDriverFolderVariable = "ZENTAP_DRIVER_FOLDER";

#define ZENTAP_DRIVER_FUNCTIONS(X)                                                                 \
  X(ES4xx_FindHardware)                                                                            \
  X(ES4xx_GetChains)                                                                               \
  X(ES4xx_GetDevices) X(ES4xx_GetDeviceChain) X(ES4xx_GetDevicePosition) X(                        \
      ES4xx_GetDeviceChannels) X(ES4xx_GetChainIpAddress) X(ES4xx_GetChainStatus)                  \
      X(ES4xx_GetDeviceSerialNum) X(ES4xx_GetDeviceName) X(ES4xx_SetDeviceName) X(                 \
          ES4xx_GetDeviceType) X(ES4xx_GetDeviceVersions) X(ES4xx_SetChannelName)                  \
          X(ES4xx_GetChannelName) X(ES4xx_GetChannelIndex) X(ES411_GetMeasurementRange) X(         \
              ES411_SetMeasurementRange) X(ES411_GetLPFrequency) X(ES411_SetLPFrequency)           \
              X(ES411_GetSensorVoltage) X(ES411_SetSensorVoltage) X(ES411_GetEnableAAFilter) X(    \
                  ES411_SetEnableAAFilter) X(ES411_GetEnableFIRFilter) X(ES411_SetEnableFIRFilter) \
                  X(ES420_GetLPFrequency) X(ES420_SetLPFrequency) X(ES420_GetThermocoupleType) X(  \
                      ES420_SetThermocoupleType) X(ES4xx_ApplyChainConfig)                         \
                      X(ES4xx_GetDeviceMaxDAQLists) X(ES4xx_GetDeviceSamplePeriods) X(             \
                          ES4xx_CreateDAQList) X(ES4xx_GetDeviceDAQLists)                          \
                          X(ES4xx_DAQListAddChannel) X(ES4xx_DAQListSetSamplePeriod) X(            \
                              ES4xx_DeleteDAQList) X(ES4xx_DAQListRemoveChannel)                   \
                              X(ES4xx_DAQListGetChannels) X(ES4xx_DAQListGetSamplePeriod) X(       \
                                  ES4xx_StartDAQLists) X(ES4xx_StopChainDAQLists)                  \
                                  X(ES4xx_PauseDAQList) X(ES4xx_UnpauseDAQList) X(ES4xx_GetClock)  \
                                      X(ES4xx_DAQListSetBuffer) X(ES4xx_DAQListGetData)            \
                                          X(ES4xx_DAQListSetJumpPolicy) X(ES4xx_DAQListGetStatus)  \
                                              X(ES4xx_SetErrorCallback) X(ES4xx_SetEventCallback)  \
                                                  X(ES4xx_GetSupportedDeviceTypes)                 \
                                                      X(ES4xx_PointOutDevice)                      \
                                                          X(ES4xx_SendXcpCommand)                  \
                                                              X(ES4xx_GetDriverVersion)            \
                                                                  X(ES4xx_UninitialiseDriver)

// The resolved functions, each named as in the library.
struct DriverApi {
#define ZENTAP_DRIVER_MEMBER(name) decltype(&::name) name = nullptr;
  ZENTAP_DRIVER_FUNCTIONS(ZENTAP_DRIVER_MEMBER)
#undef ZENTAP_DRIVER_MEMBER
};

class DriverBinding {
 public:
  enum class State { kUnbound, kUsable, kLibraryMissing, kFunctionMissing };

  DriverBinding() = default;
  ~DriverBinding();
  DriverBinding(const DriverBinding&) = delete;
  DriverBinding& operator=(const DriverBinding&) = delete;

  // Opens kDriverFileName in `folder` and resolves every function. Failures show their
  // message through the runtime message service and leave the binding unusable.
  State Bind(const std::filesystem::path& folder);
  // Releases the library (after ES4xx_UninitialiseDriver when it was usable).
  void Release();

  bool Usable() const { return state_ == State::kUsable; }
  State GetState() const { return state_; }
  // Only valid while Usable().
  const DriverApi& Api() const { return api_; }

  // Where the driver is opened from: $ZENTAP_DRIVER_FOLDER when set, else the folder of the
  // library (or program) this code is part of.
  static std::filesystem::path DefaultFolder();

 private:
  void* library_ = nullptr;
  DriverApi api_;
  State state_ = State::kUnbound;
};

}  // namespace zentap

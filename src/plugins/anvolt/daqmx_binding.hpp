// Run-time binding of the NI-DAQmx C library ("NICAIU.DLL"). One binding per process, shared by
// every plugin object through a reference count: the first Acquire opens the library from the
// plugin's folder (or from $ANVOLT_DAQMX_FOLDER) and looks up every entry point, the last
// Release closes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "platform/daqmx/daqmx.h"

namespace anvolt {

using TaskHandle = DAQmxTaskHandle;  // 0 = no task

// The entry points this plugin calls. Every other name of the library's table is looked up too,
// so that an incomplete library is refused as a whole.
struct DaqmxApi {
  decltype(&::DAQmxGetSysDevNames) GetSysDevNames = nullptr;
  decltype(&::DAQmxGetDevProductType) GetDevProductType = nullptr;
  decltype(&::DAQmxResetDevice) ResetDevice = nullptr;
  decltype(&::DAQmxCreateTask) CreateTask = nullptr;
  decltype(&::DAQmxCreateAOVoltageChan) CreateAOVoltageChan = nullptr;
  decltype(&::DAQmxWriteAnalogF64) WriteAnalogF64 = nullptr;
  decltype(&::DAQmxStopTask) StopTask = nullptr;
  decltype(&::DAQmxClearTask) ClearTask = nullptr;
  decltype(&::DAQmxGetErrorString) GetErrorString = nullptr;
};

inline constexpr const char* kDaqmxFileName = "NICAIU.DLL";
inline constexpr const char* kDaqmxFolderVariable = "ANVOLT_DAQMX_FOLDER";

// An installed library that lacks an entry point.
class BindingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DaqmxBinding {
 public:
  // The bound functions, or null when the library cannot be opened (no card is found then).
  // Raises BindingError, leaving nothing loaded or counted, when an entry point is missing.
  static const DaqmxApi* Acquire();
  // Gives back one successful Acquire; the library is closed with the last one.
  static void Release();
  static int ReferenceCount();
  // $ANVOLT_DAQMX_FOLDER when set, else the folder of the library holding this code.
  static std::filesystem::path Folder();
};

}  // namespace anvolt

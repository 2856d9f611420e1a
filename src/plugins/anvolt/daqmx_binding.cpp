/*
 * Loads the NI-DAQmx library once per process and counts its users. The first Acquire opens the
 * library and checks every name of the entry table before it fills DaqmxApi; later calls only
 * count up. Release counts down, and at zero it empties the table and closes the library.
 */
#include "daqmx_binding.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "common/code_folder.hpp"
#include "platform/daqmx/daqmx_entry_names.hpp"

namespace anvolt {

namespace {

// count 0 means no library is open and every pointer in api is null.
struct Loaded {
  void* library = nullptr;
  int count = 0;
  DaqmxApi api;
};

Loaded& State() {
  static Loaded state;
  return state;
}

template <typename F>
void Take(void* library, const char* name, F& target) {
  target = reinterpret_cast<F>(::dlsym(library, name));
}

}  // namespace

std::filesystem::path DaqmxBinding::Folder() {
  // A variable that is set but empty counts as unset.
  if (const char* folder = std::getenv(kDaqmxFolderVariable); folder && *folder) {
    return std::filesystem::path(folder);
  }
  return common::FolderOfCode(reinterpret_cast<const void*>(&DaqmxBinding::Folder));
}

const DaqmxApi* DaqmxBinding::Acquire() {
  Loaded& state = State();
  if (state.count > 0) {
    ++state.count;
    return &state.api;
  }
  const std::filesystem::path file = Folder() / kDaqmxFileName;
  void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  // A failed open is not counted, so that call must not be given back with Release.
  if (!library) return nullptr;
  for (const char* name : daqmx::kEntryNames) {
    // All names are checked before anything is stored, so a missing one leaves the count at 0.
    if (!::dlsym(library, name)) {
      ::dlclose(library);
      throw BindingError(std::string("NI-DAQmx binding: ") + file.string() + " lacks " + name);
    }
  }
  DaqmxApi api;
  Take(library, "DAQmxGetSysDevNames", api.GetSysDevNames);
  Take(library, "DAQmxGetDevProductType", api.GetDevProductType);
  Take(library, "DAQmxResetDevice", api.ResetDevice);
  Take(library, "DAQmxCreateTask", api.CreateTask);
  Take(library, "DAQmxCreateAOVoltageChan", api.CreateAOVoltageChan);
  Take(library, "DAQmxWriteAnalogF64", api.WriteAnalogF64);
  Take(library, "DAQmxStopTask", api.StopTask);
  Take(library, "DAQmxClearTask", api.ClearTask);
  Take(library, "DAQmxGetErrorString", api.GetErrorString);
  state.library = library;
  state.api = api;
  state.count = 1;
  return &state.api;
}

void DaqmxBinding::Release() {
  Loaded& state = State();
  // A Release with nothing counted throws std::logic_error.
  if (state.count <= 0) throw std::logic_error("NI-DAQmx binding released more often than taken");
  if (--state.count == 0) {
    // The table is emptied before the library closes, so no pointer into the unloaded library
    // stays in it.
    state.api = DaqmxApi();
    ::dlclose(state.library);
    state.library = nullptr;
  }
}

int DaqmxBinding::ReferenceCount() { return State().count; }

}  // namespace anvolt

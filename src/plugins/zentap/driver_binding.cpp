/*
 * Loads the ES4xx driver library with dlopen and fills the DriverApi table by name with dlsym. A
 * missing library or function is reported through the runtime message service. The resulting state
 * decides whether Release, which the destructor also calls, uninitialises the driver before
 * closing the library.
 */
#include "driver_binding.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "common/code_folder.hpp"
#include "plugins/runtime/suite_runtime.hpp"

namespace zentap {

DriverBinding::~DriverBinding() { Release(); }

DriverBinding::State DriverBinding::Bind(const std::filesystem::path& folder) {
  // Binding again first drops the previous library, table and state.
  Release();
  const std::filesystem::path file = folder / kDriverFileName;
  library_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    state_ = State::kLibraryMissing;
    runtime::ShowMessage(common::MessageKind::kError, kLibraryNotFound);
    return state_;
  }
  bool complete = true;
#define ZENTAP_DRIVER_RESOLVE(name)                                            \
  api_.name = reinterpret_cast<decltype(api_.name)>(::dlsym(library_, #name)); \
  if (!api_.name) complete = false;
  // Each listed function is looked up, and one null result marks the set incomplete. The table is
  // then cleared so no partial pointers remain, while the library stays open until Release.
  ZENTAP_DRIVER_FUNCTIONS(ZENTAP_DRIVER_RESOLVE)
#undef ZENTAP_DRIVER_RESOLVE
  if (!complete) {
    api_ = DriverApi();
    state_ = State::kFunctionMissing;
    runtime::ShowMessage(common::MessageKind::kError, kFunctionNotFound);
    return state_;
  }
  state_ = State::kUsable;
  return state_;
}

void DriverBinding::Release() {
  if (state_ == State::kUsable && api_.ES4xx_UninitialiseDriver) api_.ES4xx_UninitialiseDriver();
  api_ = DriverApi();
  if (library_) ::dlclose(library_);
  library_ = nullptr;
  state_ = State::kUnbound;
}

std::filesystem::path DriverBinding::DefaultFolder() {
  // An empty variable counts as unset. Otherwise the path is the one common::FolderOfCode gives
  // for the address of this function.
  if (const char* folder = std::getenv(kDriverFolderVariable); folder && *folder) {
    return std::filesystem::path(folder);
  }
  return common::FolderOfCode(reinterpret_cast<const void*>(&DriverBinding::DefaultFolder));
}

}  // namespace zentap

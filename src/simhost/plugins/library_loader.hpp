// Loading plugin and control libraries: only from an absolute path, never unmapped (objects
// and factories handed out stay valid until the process ends).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "host/guid.hpp"
#include "host/plugin.hpp"

namespace simhost {

// The interface asked of DllGetClassObject: the class factory.
inline const host::Guid kIidClassFactory =
    host::Guid::Parse("{00000001-0000-0000-C000-000000000046}");

class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ServerLibrary {
  std::string path;
  void* handle = nullptr;
  DllRegisterServerFn registerServer = nullptr;
  DllUnregisterServerFn unregisterServer = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
};

// Maps the library at `path` (or returns the one already mapped from that path). Raises
// LoadError for a path that is not absolute, a file that is missing or cannot be loaded, and a
// library without DllGetClassObject.
const ServerLibrary& OpenServerLibrary(const std::string& path);

// Creates one object of `classId` through the library's class factory; raises LoadError
// naming the step that failed.
std::shared_ptr<host::IInterface> CreateServerObject(const ServerLibrary& library,
                                                     const host::Guid& classId);

std::string ResultText(host::Result result);

// Registers (or unregisters) a library through its DllRegisterServer (DllUnregisterServer),
// the way a setup program does: the path is made absolute first, since a library records
// the path it was loaded from. Returns that path; raises LoadError when the library cannot
// be opened, lacks the entry point or the entry point fails.
std::string CallServerRegistration(const std::string& libraryPath, bool unregister);

}  // namespace simhost

/*
 * Maps plugin libraries with dlopen into a process-wide table keyed by path and reaches their
 * entry points through dlsym. OpenServerLibrary is the only function that maps a library, and
 * CreateServerObject and CallServerRegistration both work on the ServerLibrary it returns.
 */
#include "simhost/plugins/library_loader.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

namespace simhost {

namespace {
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}
// Libraries by path; entries are never removed (and never unmapped).
std::map<std::string, ServerLibrary>& Libraries() {
  // Allocated once and never destroyed, so the references OpenServerLibrary returns stay valid
  // through static destruction; std::map keeps references to its elements stable as entries are
  // added.
  static auto* libraries = new std::map<std::string, ServerLibrary>();
  return *libraries;
}

template <class Fn>
Fn Entry(void* handle, const char* name) {
  // Yields null when the library has no symbol of that name, so callers test each pointer they
  // need.
  return reinterpret_cast<Fn>(dlsym(handle, name));
}
}  // namespace

// Formats the result as 0x and eight upper-case hex digits, going through unsigned so a negative
// result shows its full bit pattern; for example, 255 gives 0x000000FF.
std::string ResultText(host::Result result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

const ServerLibrary& OpenServerLibrary(const std::string& path) {
  const std::filesystem::path file(path);
  if (path.empty()) throw LoadError("no library path is registered");
  if (!file.is_absolute()) {
    throw LoadError("library path '" + path + "' is not absolute; only absolute paths are loaded");
  }
  // The lock covers the cache lookup, the load and the insertion, so two threads opening one path
  // map it once. A cached path returns before the file check, even if the file has since gone.
  std::lock_guard guard(LibraryLock());
  auto& libraries = Libraries();
  if (auto it = libraries.find(path); it != libraries.end()) return it->second;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw LoadError("library '" + path + "' does not exist");
  }
  // RTLD_NOW resolves every symbol at load, so an unresolved one fails here and not at a later
  // call; RTLD_LOCAL keeps this library's symbols from resolving symbols of libraries loaded
  // later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw LoadError("library '" + path + "' cannot be loaded: " + (why ? why : "unknown reason"));
  }
  ServerLibrary library;
  library.path = path;
  library.handle = handle;
  library.registerServer = Entry<DllRegisterServerFn>(handle, "DllRegisterServer");
  library.unregisterServer = Entry<DllUnregisterServerFn>(handle, "DllUnregisterServer");
  library.getClassObject = Entry<DllGetClassObjectFn>(handle, "DllGetClassObject");
  library.canUnloadNow = Entry<DllCanUnloadNowFn>(handle, "DllCanUnloadNow");
  // The entry is stored under a key that differs from the path, so a later open of the same path
  // misses the cache and goes through the whole load again.
  if (!library.getClassObject) {
    // Stays mapped like every other: what it ran at load time may have left state behind.
    libraries.emplace(path + "\n(no entry point)", library);
    throw LoadError("library '" + path + "' has no entry point DllGetClassObject");
  }
  return libraries.emplace(path, library).first->second;
}

std::shared_ptr<host::IInterface> CreateServerObject(const ServerLibrary& library,
                                                     const host::Guid& classId) {
  host::IClassFactory* factory = nullptr;
  const host::Result got = library.getClassObject(&classId, &kIidClassFactory, &factory);
  if (!host::Succeeded(got) || !factory) {
    throw LoadError("library '" + library.path + "' does not serve class " + classId.ToString() +
                    " (DllGetClassObject answered " + ResultText(got) + ")");
  }
  std::shared_ptr<host::IInterface> object;
  const host::Result made = factory->CreateInstance(object);
  if (!host::Succeeded(made) || !object) {
    throw LoadError("class " + classId.ToString() + " could not create an object (" +
                    ResultText(made) + ")");
  }
  return object;
}

std::string CallServerRegistration(const std::string& libraryPath, bool unregister) {
  std::error_code ec;
  // weakly_canonical resolves the existing part of the path, so different spellings of one file
  // reach the same cache entry; on error the merely absolute path is used.
  std::filesystem::path path =
      std::filesystem::weakly_canonical(std::filesystem::absolute(libraryPath), ec);
  if (ec) path = std::filesystem::absolute(libraryPath);
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const ServerLibrary& library = OpenServerLibrary(path.string());
  auto entry = unregister ? library.unregisterServer : library.registerServer;
  if (!entry) throw LoadError("library '" + path.string() + "' has no entry point " + entryName);
  const std::int32_t result = entry();
  if (!host::Succeeded(result)) {
    throw LoadError(std::string(entryName) + " of '" + path.string() + "' failed with " +
                    ResultText(result));
  }
  return path.string();
}

}  // namespace simhost

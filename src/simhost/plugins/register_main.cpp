// simhost-register: registers or unregisters plugin and visual-control libraries by calling
// their DllRegisterServer / DllUnregisterServer, the way a setup program would.
//
//   simhost-register [--unregister] [--registry FOLDER] LIBRARY...
//
// --registry names the registry store's folder (else $SUITE_REGISTRY_ROOT or the per-user
// default). A relative library path is made absolute first, since a library records the
// path it was loaded from and the host loads only absolute paths.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "simhost/plugins/library_loader.hpp"

int main(int argc, char** argv) {
  bool unregister = false;
  std::vector<std::string> libraries;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--unregister" || arg == "-u") {
      unregister = true;
    } else if (arg == "--registry" && i + 1 < argc) {
      ::setenv("SUITE_REGISTRY_ROOT", argv[++i], 1);
    } else if (arg == "--help" || arg == "-h" || (!arg.empty() && arg[0] == '-')) {
      std::fprintf(stderr,
                   "usage: simhost-register [--unregister] [--registry FOLDER] LIBRARY...\n");
      return arg == "--help" || arg == "-h" ? 0 : 2;
    } else {
      libraries.push_back(arg);
    }
  }
  if (libraries.empty()) {
    std::fprintf(stderr, "usage: simhost-register [--unregister] [--registry FOLDER] LIBRARY...\n");
    return 2;
  }
  int failures = 0;
  for (const std::string& given : libraries) {
    try {
      const std::string path = simhost::CallServerRegistration(given, unregister);
      std::printf("%s %s\n", unregister ? "unregistered" : "registered", path.c_str());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "simhost-register: %s\n", error.what());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

// The window program's command line and the folders it follows from:
//
//   simhost-window [--folder DIR] [--registry DIR] [--setup FILE] [--start]
//
// The host folder (plugin choices, "Addons/", "Setups/") is --folder, else $SUITE_HOST_FOLDER,
// else "measurement-suite/host" in the user's data folder. "Setups/last.qls" in it is the setup
// the program starts with when no --setup is given (when it exists) and the one it writes at
// exit.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace simhost::window {

class OptionsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProgramOptions {
  std::filesystem::path hostFolder;
  // The registry store's folder; nullopt: $SUITE_REGISTRY_ROOT or the per-user default.
  std::optional<std::filesystem::path> registryFolder;
  // The setup given on the command line (made absolute); nullopt when none was given.
  std::optional<std::filesystem::path> setup;
  // Start acquisition once the setup is loaded.
  bool start = false;

  // "Setups/last.qls" in the host folder: written at exit.
  std::filesystem::path LastSetupPath() const;
  // The setup to load at start: --setup, else LastSetupPath() when that file exists, else none
  // (the host's default setup).
  std::optional<std::filesystem::path> StartupSetup() const;
};

// $SUITE_HOST_FOLDER, else "measurement-suite/host" in $XDG_DATA_HOME (else ~/.local/share).
// Raises OptionsError when neither that variable nor a home folder is known.
std::filesystem::path DefaultHostFolder();

// Parses the arguments after the program name. Raises OptionsError naming the argument for an
// unknown option, an option without its value, an empty value, an option given twice, a bare
// argument, a --setup file that does not exist and a --folder or --registry that is a file.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);
std::string ProgramUsage();

}  // namespace simhost::window

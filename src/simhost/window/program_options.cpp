/*
 * Parses the window program's command line into ProgramOptions and works out the host folder and
 * the startup setup from it and the environment. Folder and setup values are made absolute and
 * checked while they are parsed. The host folder falls back to DefaultHostFolder only after the
 * loop, so its environment lookup and its error happen only when --folder is absent.
 */
#include "simhost/window/program_options.hpp"

#include <cstdlib>
#include <system_error>

namespace simhost::window {
namespace fs = std::filesystem;

namespace {

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so SUITE_HOST_FOLDER= falls through to the data folder.
  return value != nullptr && *value != '\0' ? value : nullptr;
}

fs::path Absolute(const std::string& given) {
  std::error_code ec;
  fs::path path = fs::absolute(given, ec);
  // If the path cannot be made absolute, the given text is kept unchanged; otherwise
  // lexically_normal turns "a/./b/../c" into "a/c".
  return ec ? fs::path(given) : path.lexically_normal();
}

// A folder option may name a folder not made yet, but not an existing file.
fs::path FolderValue(const std::string& option, const std::string& value) {
  fs::path path = Absolute(value);
  std::error_code ec;
  // A status error is treated as a folder not made yet, not as a file.
  if (fs::exists(path, ec) && !fs::is_directory(path, ec)) {
    throw OptionsError(option + " '" + value + "' is a file, not a folder");
  }
  return path;
}

}  // namespace

fs::path ProgramOptions::LastSetupPath() const { return hostFolder / "Setups" / "last.qls"; }

std::optional<fs::path> ProgramOptions::StartupSetup() const {
  // An explicit --setup wins; last.qls is used only when it is a regular file at the time of the
  // call.
  if (setup) return setup;
  std::error_code ec;
  const fs::path last = LastSetupPath();
  if (fs::is_regular_file(last, ec)) return last;
  return std::nullopt;
}

fs::path DefaultHostFolder() {
  if (const char* folder = NonEmptyEnv("SUITE_HOST_FOLDER")) return folder;
  fs::path data;
  if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME")) {
    data = xdg;
  } else if (const char* home = NonEmptyEnv("HOME")) {
    data = fs::path(home) / ".local" / "share";
  } else {
    throw OptionsError("Neither SUITE_HOST_FOLDER nor a user data folder is available");
  }
  return data / "measurement-suite" / "host";
}

std::string ProgramUsage() {
  return "usage: simhost-window [--folder DIR] [--registry DIR] [--setup FILE] [--start]";
}

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  std::optional<fs::path> folder;
  bool startSeen = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--start") {
      if (startSeen) throw OptionsError("--start is given twice");
      startSeen = true;
      options.start = true;
      continue;
    }
    // Anything else that starts with '-' is an unknown option; any other text is a bare argument.
    if (arg != "--folder" && arg != "--registry" && arg != "--setup") {
      if (!arg.empty() && arg[0] == '-') throw OptionsError("unknown option '" + arg + "'");
      throw OptionsError("unexpected argument '" + arg + "'");
    }
    if (i + 1 >= arguments.size()) throw OptionsError(arg + " needs a value");
    const std::string& value = arguments[++i];
    if (value.empty()) throw OptionsError(arg + " needs a value, not an empty text");
    // A value that looks like an option is refused, so "--folder --start" reports the missing
    // value instead of taking "--start" as a folder.
    if (value.rfind("--", 0) == 0)
      throw OptionsError(arg + " needs a value before '" + value + "'");
    if (arg == "--folder") {
      if (folder) throw OptionsError("--folder is given twice");
      folder = FolderValue(arg, value);
    } else if (arg == "--registry") {
      if (options.registryFolder) throw OptionsError("--registry is given twice");
      options.registryFolder = FolderValue(arg, value);
    } else {
      if (options.setup) throw OptionsError("--setup is given twice");
      fs::path path = Absolute(value);
      std::error_code ec;
      // The setup file must already exist as a regular file; a folder or a missing path fails
      // here.
      if (!fs::is_regular_file(path, ec)) {
        throw OptionsError("--setup '" + value + "': no such setup file");
      }
      options.setup = path;
    }
  }
  options.hostFolder = folder ? *folder : DefaultHostFolder();
  return options;
}

}  // namespace simhost::window

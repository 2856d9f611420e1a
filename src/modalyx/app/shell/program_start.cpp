/*
 * Turns the argument list into StartOptions, supplies the usage text for --help, and creates the
 * subfolders the program keeps below its folder.
 */
#include "modalyx/app/shell/program_start.hpp"

#include "modalyx/app/shell/help_actions.hpp"

namespace appshell {

StartOptions ParseCommandLine(const std::vector<std::string>& arguments) {
  StartOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // value consumes the next argument by advancing i, so the loop does not see it again; a
    // missing or empty next argument raises UsageError. Example: {"--host-setup", "a.qls"} sets
    // hostSetup to "a.qls" in one pass.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        throw UsageError(a + " needs a value");
      }
      return arguments[++i];
    };
    if (a == "--host-setup") {
      options.hostSetup = value();
    } else if (a == "--program-folder") {
      options.programFolder = value();
    } else if (a == "--quit-after-first-paint") {
      options.quitAfterFirstPaint = true;
    } else if (a == "--help" || a == "-h") {
      options.help = true;
    } else {
      // Positional arguments are refused as well, and parsing stops at the first bad argument.
      throw UsageError("unknown argument '" + a + "'");
    }
  }
  return options;
}

std::string Usage() {
  return "Usage: modalyx [--host-setup <file>] [--program-folder <folder>]\n"
         "  --host-setup <file>        the replacement host starts with this setup\n"
         "  --program-folder <folder>  where setup.ini, ErrorLog.txt, Manual, data and setups\n"
         "                             live (default: the folder of the program)\n"
         "  --quit-after-first-paint   print \"first-paint\" when the first page is painted\n"
         "                             and end (start-up benchmark)\n";
}

void CreateProgramFolders(const std::filesystem::path& programFolder) {
  // create_directories leaves existing folders as they are and throws on failure, so folders after
  // a failing one are not attempted.
  for (const char* sub : {kManualFolder, "data", "setups"}) {
    std::filesystem::create_directories(programFolder / sub);
  }
}

}  // namespace appshell
